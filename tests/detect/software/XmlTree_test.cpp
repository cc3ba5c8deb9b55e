#include <gtest/gtest.h>

#include <string>

#include "detect/software/XmlTree.h"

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
        EXPECT_FALSE(ParseXmlTree(c.xml, root)) << c.what;
    }
    SXmlElement root;
    std::string limit;
    for (size_t i = 0; i < kMaxXmlDepth; ++i) limit += "<a>";
    for (size_t i = 0; i < kMaxXmlDepth; ++i) limit += "</a>";
    EXPECT_TRUE(ParseXmlTree(limit, root));
    EXPECT_TRUE(ParseXmlTree("<!DOCTYPE a SYSTEM \"http://127.0.0.1:1/none.dtd\"><a>x</a>", root));  // never fetched
    EXPECT_EQ(root.text, "x");
}

}  // namespace
