/*
 * Tests CBasicXmlWriter by running a sequence of calls against an in-memory wx stream and
 * comparing the bytes written with an exact expected string. WriteWith puts a RecordingWriter on a
 * fresh wxMemoryOutputStream, runs the calls, then copies out both the stream's bytes and the
 * error messages the writer reported. The cases pin down the layout: CRLF line ends, two-space
 * indentation, self-closing elements and dropped empty elements. They also cover escaping and
 * character conversion, hex and text data, and the exact message for each misuse, after which the
 * writer still goes on writing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <wx/mstream.h>

#include "core/BasicXmlWriter.h"

namespace {

// Keeps reported usage errors instead of logging them.
class RecordingWriter : public CBasicXmlWriter {
public:
    using CBasicXmlWriter::CBasicXmlWriter;
    // Messages in the order they were reported; the tests compare the whole vector, so both the
    // count and the order matter.
    std::vector<std::string> errors;

protected:
    // Each reported error is appended here instead of going to the log, so a test can assert on
    // the exact text.
    void ReportError(const std::string& text) override { errors.push_back(text); }
};

struct Output {
    std::string text;
    std::vector<std::string> errors;
};

// Each call gets its own sink and writer, so no open element or toplevel state carries over
// between cases.
Output WriteWith(const std::function<void(CBasicXmlWriter&)>& calls) {
    wxMemoryOutputStream sink;
    RecordingWriter writer(sink);
    calls(writer);
    Output out;
    // The size is taken after all calls have run, so the text holds everything the writer emitted
    // up to then.
    out.text.resize(sink.GetSize());
    sink.CopyTo(out.text.data(), out.text.size());
    out.errors = writer.errors;
    return out;
}

struct Case {
    const char* what;
    std::function<void(CBasicXmlWriter&)> calls;
    std::string expected;
};

TEST(BasicXmlWriterTest, Layout) {
    const std::vector<Case> cases = {
        {"empty child dropped",
         [](CBasicXmlWriter& w) {
             // b gets neither attributes nor content, so it is dropped, while a is still written
             // as a separate open and close line.
             w.StartElement("a");
             w.StartElement("b");
             w.CloseNamedElement("b");
             w.CloseNamedElement("a");
         },
         "<a>\r\n</a>\r\n"},
        {"attribute only",
         [](CBasicXmlWriter& w) {
             w.StartElement("a");
             // With only an attribute and no content, the element is closed with "/>" on the same
             // line.
             w.AddAttribute("x", std::string("1"));
             w.CloseElement();
         },
         "<a x=\"1\"/>\r\n"},
        {"text on one line",
         [](CBasicXmlWriter& w) {
             w.StartElement("a");
             w.AddText("t");
             w.CloseElement();
         },
         "<a>t</a>\r\n"},
        {"nested with indentation",
         [](CBasicXmlWriter& w) {
             w.StartElement("a");
             w.StartElement("b");
             w.AddText("t");
             w.CloseElement();
             w.CloseElement();
         },
         "<a>\r\n  <b>t</b>\r\n</a>\r\n"},
        {"declaration and deeper levels",
         [](CBasicXmlWriter& w) {
             // The declaration is followed by an empty line before the root element.
             w.WriteDeclaration();
             w.StartElement("r");
             w.StartElement("s");
             w.StartElement("t");
             w.AddAttribute("caption", std::string("Name"));
             // An int64_t attribute is accepted after caption and is printed signed, so -12
             // appears as "-12".
             w.AddAttribute("id", int64_t{-12});
             w.CloseElement();
             w.CloseElement();
             w.CloseElement();
         },
         "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n\r\n<r>\r\n  <s>\r\n    <t caption=\"Name\" id=\"-12\"/>\r\n  </s>\r\n</r>\r\n"},
        {"a lone numeric attribute leaves the element empty",
         [](CBasicXmlWriter& w) {
             // b has only a numeric id without a caption, so it counts as empty and is dropped
             // with no error; compare the error case where another attribute follows the id.
             w.StartElement("a");
             w.AddAttribute("k", std::string("v"));
             w.StartElement("b");
             w.AddAttribute("id", int64_t{5});
             w.CloseElement();
             w.CloseElement();
         },
         "<a k=\"v\">\r\n</a>\r\n"},
        {"hex data in 40-byte lines",
         [](CBasicXmlWriter& w) {
             // For i from 96 the value passes 0xFF and wraps in the uint8_t cast; 99 + 0xA0 =
             // 0x103 is stored as 0x03, matching the & 0xFF in the expected hex.
             std::vector<uint8_t> bytes(100);
             for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i + 0xA0);
             w.StartElement("r");
             w.StartElement("d");
             w.AddData(false, bytes.data(), bytes.size());
             w.CloseElement();
             w.CloseElement();
         },
         [] {
             std::string hex;
             for (int i = 0; i < 100; ++i) {
                 char two[3];
                 snprintf(two, sizeof two, "%02X", (i + 0xA0) & 0xFF);
                 hex += two;
             }
             // 100 bytes give 200 hex digits, split 80, 80 and 40, i.e. 40 bytes per line; the
             // first line follows the open tag and the continuation lines are indented four
             // spaces, one level deeper than d.
             return "<r>\r\n  <d encoding=\"hex\">" + hex.substr(0, 80) + "\r\n    " + hex.substr(80, 80) +
                    "\r\n    " + hex.substr(160) + "\r\n  </d>\r\n</r>\r\n";
         }()},
        {"text data stops at NUL and at the length",
         [](CBasicXmlWriter& w) {
             w.StartElement("r");
             w.StartElement("c");
             // The length 5 covers "cd", but the output stops at the embedded NUL after "ab".
             w.AddData(true, "ab\0cd", 5);
             w.CloseElement();
             w.StartElement("c");
             // Here the length 2 ends the text before the "z".
             w.AddData(true, "xyz", 2);
             w.CloseElement();
             w.CloseElement();
         },
         "<r>\r\n  <c encoding=\"text\">ab</c>\r\n  <c encoding=\"text\">xy</c>\r\n</r>\r\n"},
        {"empty hex data",
         [](CBasicXmlWriter& w) {
             w.StartElement("d");
             // A null pointer with length zero still writes the encoding attribute and self-closes
             // the element.
             w.AddData(false, nullptr, 0);
             w.CloseElement();
         },
         "<d encoding=\"hex\"/>\r\n"},
    };
    // Every layout case must also leave the error list empty; the first message is printed to show
    // what went wrong.
    for (const Case& c : cases) {
        const Output out = WriteWith(c.calls);
        EXPECT_EQ(out.text, c.expected) << c.what;
        EXPECT_TRUE(out.errors.empty()) << c.what << ": " << (out.errors.empty() ? "" : out.errors[0]);
    }
}

TEST(BasicXmlWriterTest, Escaping) {
    struct TextCase {
        std::string in;
        std::string out;
    };
    const std::vector<TextCase> cases = {
        {"x<y & 'z'", "x&lt;y &amp; &apos;z&apos;"},
        {"\"q\" > p", "&quot;q&quot; &gt; p"},
        {"a\r\n\r\nb", "a\r\nb"},
        {"a\n\rb", "a\r\nb"},
        {"a\rb\nc", "a\r\nb\r\nc"},
        {std::string("a\x01" "b\tc\x1F", 6), "ab\tc"},
        {"plain text", "plain text"},
        // Windows-1252 outside Windows: e-acute and the euro sign.
        {"caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"},
    };
    for (const TextCase& c : cases) {
        const Output out = WriteWith([&](CBasicXmlWriter& w) {
            w.StartElement("a");
            w.AddText(c.in);
            w.CloseElement();
        });
        EXPECT_EQ(out.text, "<a>" + c.out + "</a>\r\n") << c.in;
    }
    // Attribute values get the same five entity replacements as text.
    const Output attr = WriteWith([](CBasicXmlWriter& w) {
        w.StartElement("a");
        w.AddAttribute("v", std::string("<\"&'>"));
        w.CloseElement();
    });
    EXPECT_EQ(attr.text, "<a v=\"&lt;&quot;&amp;&apos;&gt;\"/>\r\n");
}

TEST(BasicXmlWriterTest, UsageErrorsAreReported) {
    struct ErrorCase {
        const char* what;
        std::function<void(CBasicXmlWriter&)> calls;
        std::string expected;
        std::vector<std::string> errors;
    };
    // Each misuse is reported with its exact message, and the writer still emits whatever it can.
    const std::vector<ErrorCase> cases = {
        {"second root still written",
         [](CBasicXmlWriter& w) {
             w.StartElement("a");
             w.AddText("1");
             w.CloseElement();
             // A second root element is reported but still written after the first.
             w.StartElement("b");
             w.AddText("2");
             w.CloseElement();
         },
         "<a>1</a>\r\n<b>2</b>\r\n",
         {"CBasicXmlWriter::StartElement: Only one toplevel element allowed"}},
        {"wrong name for a pending element",
         [](CBasicXmlWriter& w) {
             // a has only an attribute and is still pending, so the wrong name is reported and a
             // is closed anyway as self-closing.
             w.StartElement("a");
             w.AddAttribute("x", std::string("1"));
             w.CloseNamedElement("b");
         },
         "<a x=\"1\"/>\r\n",
         {"CBasicXmlWriter::CloseNamedElement: Tried to close element \"b\" before closing element \"a\""}},
        {"wrong name for an open element",
         [](CBasicXmlWriter& w) {
             w.StartElement("dir");
             w.AddText("t");
             w.CloseNamedElement("file");
         },
         "<dir>t</dir>\r\n",
         {"CBasicXmlWriter::CloseNamedElement: Tried to close element \"file\" before closing element \"dirs\""}},
        {"numeric attribute without caption",
         [](CBasicXmlWriter& w) {
             w.StartElement("a");
             // A numeric attribute before any caption is reported only when another attribute
             // follows, and both are still written.
             w.AddAttribute("id", int64_t{3});
             w.AddAttribute("x", std::string("y"));
             w.CloseElement();
         },
         "<a id=\"3\" x=\"y\"/>\r\n",
         {"CBasicXmlWriter::AddAttribute: field Id value can only be added after field caption"}},
        {"attribute and text outside any element",
         [](CBasicXmlWriter& w) {
             // With no element open, both calls are rejected and nothing is written.
             w.AddAttribute("x", std::string("1"));
             w.AddText("t");
         },
         "",
         {"CBasicXmlWriter::AddAttribute: Attributes can only be added to elements",
          "CBasicXmlWriter::AddText: Text can only added inside elements"}},
        {"attribute after content is not written into the content",
         [](CBasicXmlWriter& w) {
             w.StartElement("a");
             w.AddText("t");
             // An attribute after text is rejected instead of being written into the open tag or
             // the content.
             w.AddAttribute("x", std::string("1"));
             w.CloseElement();
         },
         "<a>t</a>\r\n",
         {"CBasicXmlWriter::AddAttribute: Attributes can only be added to elements"}},
        {"closing with nothing open",
         [](CBasicXmlWriter& w) { w.CloseElement(); },
         "",
         {"CBasicXmlWriter::CloseNamedElement: No open element to close"}},
        {"empty names",
         [](CBasicXmlWriter& w) {
             // Empty names are reported but written as they are, leaving "<" followed by a space.
             w.StartElement("");
             w.AddAttribute("", std::string("v"));
             w.CloseElement();
         },
         "< =\"v\"/>\r\n",
         {"CBasicXmlWriter::StartElement: Elements must have a tag.",
          "CBasicXmlWriter::AddAttribute: Attributes must have a tag."}},
    };
    for (const ErrorCase& c : cases) {
        const Output out = WriteWith(c.calls);
        EXPECT_EQ(out.text, c.expected) << c.what;
        EXPECT_EQ(out.errors, c.errors) << c.what;
    }
}

// Text followed by a child that is then dropped must keep the text.
TEST(BasicXmlWriterTest, DroppedChildAfterTextKeepsTheText) {
    // The empty b is dropped between the two texts, so "t" and "u" join, and c follows the text on
    // the same line.
    const Output out = WriteWith([](CBasicXmlWriter& w) {
        w.StartElement("a");
        w.AddText("t");
        w.StartElement("b");
        w.CloseElement();
        w.AddText("u");
        w.StartElement("c");
        w.AddAttribute("k", std::string("v"));
        w.CloseElement();
        w.CloseElement();
    });
    EXPECT_EQ(out.text, "<a>tu<c k=\"v\"/>\r\n</a>\r\n");
    EXPECT_TRUE(out.errors.empty());
}

}  // namespace
