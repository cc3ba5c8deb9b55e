#include <gtest/gtest.h>

#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include <string>

#include "core/XmlSearch.h"

namespace {

// A tag file's shape: the wanted names at several depths, a text node and a
// comment that share names with nothing.
const char kDoc[] =
    "<root><a>first<x>in-a</x></a><!--b--><b><c><x>deep</x></c></b>"
    "<x>top-level</x><x>second</x><empty/></root>";

class XmlSearch : public ::testing::Test {
protected:
    void SetUp() override {
        wxMemoryInputStream in(kDoc, sizeof kDoc - 1);
        ASSERT_TRUE(m_Doc.Load(in));
        m_Root = m_Doc.GetRoot();
    }
    wxXmlDocument m_Doc;
    wxXmlNode* m_Root = nullptr;
};

TEST_F(XmlSearch, ElementIsTheNodeItselfOrItsFirstDirectChild) {
    EXPECT_EQ(FindXmlElement("root", m_Root), m_Root);
    wxXmlNode* x = FindXmlElement("x", m_Root);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->GetNodeContent(), "top-level");  // not a's or c's nested x
    EXPECT_EQ(FindXmlElement("c", m_Root), nullptr);  // grandchildren are not searched
    EXPECT_EQ(FindXmlElement("x", nullptr), nullptr);
}

TEST_F(XmlSearch, TextSearchGoesDepthFirst) {
    struct Case { const char* name; bool found; const char* text; } cases[] = {
        {"x", true, "in-a"},        // inside the first child before later siblings
        {"c", true, ""},            // the first child of c is an element: its content is empty
        {"a", true, "first"},       // the first child node's text only
        {"empty", true, ""},
        {"missing", false, "kept"},
    };
    for (const Case& c : cases) {
        std::string text = "kept";
        EXPECT_EQ(FindXmlElementText(c.name, m_Root, text), c.found) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
}

}  // namespace
