// Writer output checked by the system's own tools: gzip -t, file, xmllint.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <wx/log.h>
#include <wx/wfstream.h>

#include "core/BasicXmlWriter.h"
#include "core/GZipFileInputStream.h"
#include "core/GZipFileOutputStream.h"
#include "support/TestSupport.h"

namespace {

// Every kind of call the scanner makes, in the shapes that gave trouble.
void WriteScanLikeDocument(CBasicXmlWriter& w) {
    // Writes a declaration and a root scan element holding hardware items, a mixed-content
    // element, 50 folders with a file each, and stored contents.
    w.WriteDeclaration();
    w.StartElement("scan");
    w.AddAttribute("version", std::string("1.0"));
    w.StartElement("hardwaredata");
    w.StartElement("item");
    // The caption holds all five characters XML needs escaped in an attribute value.
    w.AddAttribute("caption", std::string("Processor <1> & \"fast\" 'one'"));
    w.AddAttribute("id", int64_t{0x9FF001});
    // The text carries CR LF, a lone CR, LF, two control bytes, a tab and high bytes. xmllint must
    // accept whatever the writer makes of them.
    w.AddText("Intel\r\nCore\ri7\n\x01\x1F tab\there caf\xE9 \x80\x9D");
    w.CloseElement();
    w.StartElement("empty");
    w.CloseElement();
    w.StartElement("mixed");
    w.AddText("before ");
    // The test later expects "<mixed>before after</mixed>", so neither this empty child nor the
    // late attribute may show up in the output.
    w.StartElement("dropped");
    w.CloseElement();
    w.AddText("after");
    w.AddAttribute("late", std::string("x"));
    w.CloseElement();
    w.CloseElement();
    w.StartElement("filedata");
    for (int i = 0; i < 50; ++i) {
        w.StartElement("dir");
        w.AddAttribute("name", "C:\\Program Files\\App " + std::to_string(i));
        w.StartElement("file");
        w.AddAttribute("name", std::string("a&b.exe"));
        w.AddAttribute("size", std::to_string(i * 1234));
        // The named closes pass the name of the element they close, file first, then dir.
        w.CloseNamedElement("file");
        w.CloseNamedElement("dir");
    }
    w.CloseElement();
    w.StartElement("storedfiles");
    // The bytes are i * 13 modulo 256. Because 13 is odd, the first 256 entries hold every byte
    // value once.
    std::vector<uint8_t> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13);
    w.StartElement("contents");
    w.AddData(false, bytes.data(), bytes.size());
    w.CloseElement();
    w.StartElement("contents");
    // 20 is the exact length of the literal: 8 for "line one", 2 for CR LF and 10 for "line
    // <two>".
    w.AddData(true, "line one\r\nline <two>", 20);
    w.CloseElement();
    w.CloseElement();
    w.CloseElement();
}

// Stops at the first tool not found and reports its name through missing. It returns true only
// when all the tools are present.
bool HaveTools(std::initializer_list<const char*> tools, std::string* missing) {
    for (const char* tool : tools)
        if (!tmtest::HaveTool(tool)) {
            *missing = tool;
            return false;
        }
    return true;
}

TEST(XmlGzipToolsTest, ScanFileIsGoodGzipAndWellFormedXml) {
    std::string missing;
    if (!HaveTools({"gzip", "file", "xmllint"}, &missing)) GTEST_SKIP() << missing << " is not installed";
    wxLogNull quiet;  // the document has a deliberate late attribute
    tmtest::TempDir dir;
    const std::string path = dir.File("PC1.xsf");
    {
        // The second argument is the inner file name; the file tool later reports it as was
        // "PC1.xml".
        CGZipFileOutputStream out(path, "PC1.xml");
        CBasicXmlWriter writer(out);
        WriteScanLikeDocument(writer);
        // Close must succeed inside the scope, before the gzip and xmllint runs read the file.
        ASSERT_TRUE(out.Close());
    }
    std::string output;
    EXPECT_EQ(tmtest::RunCommand("gzip -t " + path + " 2>&1", &output), 0) << output;
    output.clear();
    tmtest::RunCommand("file " + path, &output);
    EXPECT_NE(output.find("was \"PC1.xml\""), std::string::npos) << output;
    output.clear();
    EXPECT_EQ(tmtest::RunCommand("gzip -dc " + path + " | xmllint --noout - 2>&1", &output), 0) << output;

    // Our own reader gives the same text as gzip.
    std::string ours;
    {
        CGZipFileInputStream in(path);
        char buffer[4096];
        // Each pass appends only LastRead bytes, so a short last read adds just what arrived. The
        // loop ends once the stream stops being ok.
        while (in.IsOk()) {
            in.Read(buffer, sizeof buffer);
            ours.append(buffer, in.LastRead());
        }
    }
    std::string theirs;
    tmtest::RunCommand("gzip -dc " + path, &theirs);
    EXPECT_EQ(ours, theirs);
    EXPECT_NE(theirs.find("<mixed>before after</mixed>"), std::string::npos);
    // This checks for specific byte sequences that the writer must produce from the high bytes
    // given to AddText.
    EXPECT_NE(theirs.find("caf\xC3\xA9 \xE2\x82\xAC"), std::string::npos);
}

// Random call sequences of the kinds the scanner makes (one root, named
// elements) must always give well-formed XML.
TEST(XmlGzipToolsTest, RandomCallSequencesAreWellFormed) {
    if (!tmtest::HaveTool("xmllint")) GTEST_SKIP() << "xmllint is not installed";
    wxLogNull quiet;
    tmtest::TempDir dir;
    // The seed is fixed, so a failing round repeats the same calls on every run.
    std::mt19937 rng(2024);
    // The texts cover empty, markup characters, both quote kinds, CR LF, control bytes, high bytes
    // and whitespace alone.
    const std::vector<std::string> texts = {"", "plain", "a<b>&c", "q\"'", "x\r\ny", "\x01\x02", "\xE9\xFF\x81",
                                            "\n", " ", "\t"};
    for (int round = 0; round < 40; ++round) {
        const std::string path = dir.File("r" + std::to_string(round) + ".xml");
        {
            wxFileOutputStream out(path);
            CBasicXmlWriter w(out);
            if (round % 2) w.WriteDeclaration();
            w.StartElement("root");
            int depth = 1;
            // Depth never drops below 1 inside the loop, so it always runs all 300 steps. The root
            // is closed only by the loop after it.
            for (int step = 0; step < 300 && depth > 0; ++step) {
                // A text is drawn at every step, even when the case does not use it, so the random
                // sequence does not depend on which branch ran.
                const std::string& text = texts[rng() % texts.size()];
                switch (rng() % 8) {
                    case 0:
                    case 1:
                        w.StartElement("e" + std::to_string(rng() % 4));
                        ++depth;
                        break;
                    case 2:
                        // Attribute names carry the step number, so no name repeats. They may
                        // still arrive after text or child elements were written.
                        w.AddAttribute("a" + std::to_string(step), text);
                        if (rng() % 2) w.AddAttribute("id" + std::to_string(step), int64_t{step});
                        break;
                    case 3:
                    case 4:
                        w.AddText(text);
                        break;
                    case 5:
                        // The first AddData argument is chosen at random, so both forms are
                        // exercised with every text.
                        w.AddData(rng() % 2 == 0, text.data(), text.size());
                        break;
                    default:
                        // Cases 6 and 7 close an element, but never the root.
                        if (depth > 1) {
                            w.CloseElement();
                            --depth;
                        }
                        break;
                }
            }
            while (depth-- > 0) w.CloseElement();
        }
        std::string output;
        // On failure the message shows the round, xmllint's complaint and the whole written file.
        ASSERT_EQ(tmtest::RunCommand("xmllint --noout " + path + " 2>&1", &output), 0)
            << "round " << round << ": " << output << "\n" << tmtest::ReadFileText(path);
    }
}

}  // namespace
