#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "detect/software/XmlTree.h"
#include "support/TestSupport.h"

namespace {

TEST(XmlTree, ElementsAttributesAndFirstText) {
    SXmlElement root;
    ASSERT_TRUE(ParseXmlTree("<?xml version=\"1.0\"?>\n<r a=\"1\" b=\"x &amp; y\">\n  <c>first<d/>second</c>"
                             "<c><!-- note -->after comment</c><e>  </e><f><![CDATA[<raw>]]>tail</f>"
                             "<g>&#x41;&lt;&#66;</g></r>",
                             root));
    EXPECT_EQ(root.name, "r");
    ASSERT_NE(root.Attribute("b"), nullptr);
    EXPECT_EQ(*root.Attribute("b"), "x & y");
    EXPECT_EQ(root.Attribute("missing"), nullptr);
    ASSERT_EQ(root.children.size(), 5u);
    EXPECT_EQ(root.text, "");  // blanks between elements are no text
    struct Case { size_t child; const char* name; const char* text; } cases[] = {
        {0, "c", "first"}, {1, "c", "after comment"}, {2, "e", ""}, {3, "f", "<raw>"}, {4, "g", "A<B"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(root.children[c.child]->name, c.name);
        EXPECT_EQ(root.children[c.child]->text, c.text) << c.child;
    }
    EXPECT_EQ(root.Child("c"), root.children[0].get());
    EXPECT_EQ(root.Child("d"), nullptr);  // not a direct child
}

TEST(XmlTree, RefusedDocuments) {
    std::string deep;
    for (size_t i = 0; i <= kMaxXmlDepth; ++i) deep += "<a>";
    for (size_t i = 0; i <= kMaxXmlDepth; ++i) deep += "</a>";
    std::string wide = "<r>";
    for (size_t i = 0; i < kMaxXmlElements; ++i) wide += "<a/>";
    wide += "</r>";
    struct Case { const char* what; std::string xml; } cases[] = {
        {"empty", ""},
        {"not closed", "<a><b></a>"},
        {"two roots", "<a/><b/>"},
        {"internal entity", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>"},
        {"external entity", "<!DOCTYPE a [<!ENTITY e SYSTEM \"/etc/passwd\">]><a>&e;</a>"},
        {"parameter entity", "<!DOCTYPE a [<!ENTITY % p \"x\">]><a/>"},
        {"undeclared entity", "<a>&nope;</a>"},
        {"too deep", deep},
        {"too many elements", wide},
    };
    for (const Case& c : cases) {
        SXmlElement root;
        std::string why;
        EXPECT_FALSE(ParseXmlTree(c.xml, root, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
    SXmlElement root;
    std::string limit;
    for (size_t i = 0; i < kMaxXmlDepth; ++i) limit += "<a>";
    for (size_t i = 0; i < kMaxXmlDepth; ++i) limit += "</a>";
    EXPECT_TRUE(ParseXmlTree(limit, root));
    EXPECT_TRUE(ParseXmlTree("<!DOCTYPE a SYSTEM \"http://127.0.0.1:1/none.dtd\"><a>x</a>", root));  // never fetched
    EXPECT_EQ(root.text, "x");
}

// Neither kind of file has a use for an internal DTD subset, and attribute
// defaults declared in one cost the parser time that grows about fourfold
// per doubling (200,000 of them once took 7 s): refused as soon as the
// subset opens, whatever it holds.
TEST(XmlTree, InternalDtdSubsetsAreRefused) {
    std::string defaults = "<!DOCTYPE e [";
    defaults.reserve(6u << 20);
    for (int i = 0; i < 200000; ++i) defaults += "<!ATTLIST e a" + std::to_string(i) + " CDATA \"v\">";
    defaults += "]><e/>";
    struct Case { const char* what; std::string xml; } cases[] = {
        {"attribute defaults", defaults},
        {"empty subset", "<!DOCTYPE a []><a/>"},
        {"element declaration", "<?xml version=\"1.0\"?><!DOCTYPE a [<!ELEMENT a ANY>]><a>x</a>"},
        {"comment only", "<!DOCTYPE a SYSTEM \"a.dtd\" [<!-- c -->]><a/>"},
    };
    for (const Case& c : cases) {
        SXmlElement root;
        std::string why;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(ParseXmlTree(c.xml, root, &why)) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.what;
        EXPECT_EQ(why, "an internal DTD subset is declared") << c.what;
    }
}

// The first child node as the framework's loader keeps it: runs of blanks
// are no nodes; comments, CDATA sections and processing instructions are.
TEST(XmlTree, FirstNodeText) {
    struct Case { const char* xml; const char* first; const char* text; } cases[] = {
        {"<a>text<b/>more</a>", "text", "text"},
        {"<a><b>inner</b>tail</a>", "", "tail"},
        {"<a>  <!--note-->after</a>", "note", "after"},
        {"<a><![CDATA[ ]]>x</a>", " ", "x"},
        {"<a><![CDATA[<raw>]]>tail</a>", "<raw>", "<raw>"},
        {"<a><?target data here?>x</a>", "data here", "x"},
        {"<a>A &amp; B &#65;</a>", "A & B A", "A & B A"},
        {"<a>  spaced  </a>", "  spaced  ", "  spaced  "},
        {"<a>\n  <b/></a>", "", ""},
        {"<a/>", "", ""},
    };
    for (const Case& c : cases) {
        SXmlElement root;
        ASSERT_TRUE(ParseXmlTree(c.xml, root)) << c.xml;
        EXPECT_EQ(root.firstNodeText, c.first) << c.xml;
        EXPECT_EQ(root.text, c.text) << c.xml;
    }
}

// A tag file's shape: the wanted names at several depths, a text node and a
// comment that share names with nothing.
TEST(XmlTree, SearchesByName) {
    SXmlElement root;
    ASSERT_TRUE(ParseXmlTree("<root><a>first<x>in-a</x></a><!--b--><b><c><x>deep</x></c></b>"
                             "<x>top-level</x><x>second</x><empty/><n><!--note-->after</n></root>",
                             root));
    EXPECT_EQ(FindXmlElement("root", &root), &root);
    const SXmlElement* x = FindXmlElement("x", &root);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->text, "top-level");                    // not a's or c's nested x
    EXPECT_EQ(FindXmlElement("c", &root), nullptr);     // grandchildren are not searched
    EXPECT_EQ(FindXmlElement("x", nullptr), nullptr);

    struct Case { const char* name; bool found; const char* text; } cases[] = {
        {"x", true, "in-a"},   // inside the first child before later siblings
        {"c", true, ""},       // the first child of c is an element
        {"a", true, "first"},  // the first child node's text only
        {"root", true, ""},
        {"empty", true, ""},
        {"n", true, "note"},   // a comment is a node
        {"missing", false, "kept"},
    };
    for (const Case& c : cases) {
        std::string text = "kept";
        EXPECT_EQ(FindXmlElementText(c.name, &root, text), c.found) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
    std::string text = "kept";
    EXPECT_FALSE(FindXmlElementText("x", nullptr, text));
}

// Attributes are bounded like elements: over the whole document in the
// tree, and within one start tag by what the parser may hold while it
// gathers them (a 10 MB file of one start tag once cost 326 MB).
TEST(XmlTree, AttributesAreBounded) {
    std::string two = "<r>";
    for (size_t i = 0; i < kMaxXmlAttributes / 2; ++i) two += "<a x='' y=''/>";
    std::string past = two + "<a z=''/></r>";
    two += "</r>";
    SXmlElement root;
    std::string why;
    EXPECT_TRUE(ParseXmlTree(two, root, &why)) << why;
    EXPECT_FALSE(ParseXmlTree(past, root, &why));
    EXPECT_EQ(why, "too many attributes");
    // Refused in an empty-element root tag, which the parser still ends.
    std::string one = "<r";
    for (size_t i = 0; i <= kMaxXmlAttributes; ++i) one += " a" + std::to_string(i) + "=''";
    EXPECT_FALSE(ParseXmlTree(one + "/>", root, &why));
    EXPECT_EQ(why, "too many attributes");

    // Where pointers are small the parser holds such a tag within its
    // bound, and the count refuses it.
    std::string wide = "<r";
    for (size_t i = 0; wide.size() < 10 * 1024 * 1024 - 16; ++i) wide += " a" + std::to_string(i) + "=''";
    wide += "/>";
    EXPECT_FALSE(ParseXmlTree(wide, root, &why));
    EXPECT_TRUE(why == "the parser needs too much memory" || why == "too many attributes") << why;
    // The parser's own bound, whatever the document's shape.
    EXPECT_FALSE(ParseXmlTree("<r><!--" + std::string(kMaxXmlParserBytes / 2, 'c') + "--></r>", root, &why));
    EXPECT_EQ(why, "the parser needs too much memory");

    // A document as large that is one value or one comment is the parser's
    // ordinary work.
    const std::string big(9 * 1024 * 1024, 'v');
    for (const std::string& xml : {"<r x='" + big + "'/>", "<r><!--" + big + "--></r>"}) {
        EXPECT_TRUE(ParseXmlTree(xml, root, &why)) << why;
        EXPECT_EQ(root.name, "r");
    }
}

TEST(XmlTree, FilesAreReadUpToTheLimit) {
    tmtest::TempDir dir;
    const std::string path = dir.File("f.xml");
    tmtest::WriteFileText(path, std::string(70000, 'x'));  // more than one read's worth
    std::string bytes = "stale";
    EXPECT_TRUE(ReadFileCapped(path, 70000, bytes));
    EXPECT_EQ(bytes, std::string(70000, 'x'));
    // Sized to the file, not to the limit: tag files are read by the thousand.
    std::string small;
    EXPECT_TRUE(ReadFileCapped(path, 10 * 1024 * 1024, small));
    EXPECT_LT(small.capacity(), 1024u * 1024u);
    EXPECT_FALSE(ReadFileCapped(path, 69999, bytes));
    EXPECT_FALSE(ReadFileCapped(dir.File("missing.xml"), 100, bytes));
    tmtest::WriteFileText(path, "");
    EXPECT_TRUE(ReadFileCapped(path, 0, bytes));
    EXPECT_TRUE(bytes.empty());
}

}  // namespace
