// The Oracle inventory readers against xmllint's XPath answers on the same files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "detect/software/OraInventory.h"
#include "../OraFixture.h"

namespace {

// Each test starts from the OraTest set-up and is skipped, not failed, when xmllint cannot be
// found, so the comparisons below run only where the tool exists.
class OraXmllint : public OraTest {
protected:
    void SetUp() override {
        OraTest::SetUp();
        if (!tmtest::HaveTool("xmllint")) GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    }
    // The expression and the path are wrapped in single quotes for the shell, so neither may
    // contain one; --nonet keeps xmllint off the network, and a nonzero exit fails the test but
    // still returns whatever was printed.
    static std::string XPath(const std::string& file, const std::string& expression) {
        std::string out;
        const int rc = tmtest::RunCommand("xmllint --nonet --xpath '" + expression + "' '" + file + "' 2>/dev/null", &out);
        EXPECT_EQ(rc, 0) << expression;
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
};

TEST_F(OraXmllint, ComponentsMatchXPath) {
    // The extra COMP goes just before the closing COMP_LIST tag, making it the last installed
    // component, which the final check reads as installed.back().
    std::string comps = kCompsXml;
    // Character and predefined entity references in names and texts.
    comps.insert(comps.find("</COMP_LIST>"),
                 "<COMP NAME=\"x&amp;y\" VER=\"&#49;.0\" INST_LOC=\"C:&#x5C;a b\"><EXT_NAME>A &amp; B &#x41;&lt;"
                 "</EXT_NAME><INST_TYPE_LIST><!-- c --><INST_TYPE NAME_ID=\"T&quot;1\"/></INST_TYPE_LIST></COMP>\n");
    const std::string home = Folder("db");
    const std::string file = Write("db/inventory/ContentsXML/comps.xml", comps);
    // Of the three HOME entries only two carry LOC, and the second of those points at a folder
    // that is never created, so the finder should return two homes while detection keeps one.
    Write("inv/ContentsXML/inventory.xml",
          "<INVENTORY><HOME_LIST><HOME LOC=\"" + home + "\"/><HOME/><HOME LOC=\"" + home + "-gone\"/></HOME_LIST></INVENTORY>");
    const std::string inventory = (m_Dir.Path() / "inv").string();
    // The lambda ignores its argument and always answers with the test's inventory folder.
    COraPathFinder finder([inventory](const std::string&) { return inventory; });

    const std::string inventoryFile = inventory + "/ContentsXML/inventory.xml";
    const std::vector<std::string> homes = finder.FindOracleHomes();
    // Counts are compared as text because xmllint prints the XPath number as a string.
    ASSERT_EQ(std::to_string(homes.size()), XPath(inventoryFile, "count(/*/HOME_LIST/*[@LOC])"));
    for (size_t i = 0; i < homes.size(); ++i)
        EXPECT_EQ(homes[i], XPath(inventoryFile, "string(/*/HOME_LIST/*[@LOC][" + std::to_string(i + 1) + "]/@LOC)"));

    COraDetect detect(finder);
    detect.DetectApplications();
    ASSERT_EQ(detect.GetHomes().size(), 1u);
    const SOraHome& h = detect.GetHomes()[0];
    struct List { const char* element; const std::vector<SOraComponent>* components; } lists[] = {
        {"TL_LIST", &h.topLevel}, {"COMP_LIST", &h.installed}};
    for (const List& list : lists) {
        const std::string base = std::string("/*/") + list.element + "/*";
        ASSERT_EQ(std::to_string(list.components->size()), XPath(file, "count(" + base + ")")) << list.element;
        for (size_t i = 0; i < list.components->size(); ++i) {
            const SOraComponent& c = (*list.components)[i];
            const std::string at = base + "[" + std::to_string(i + 1) + "]";
            EXPECT_EQ(c.name, XPath(file, "string(" + at + "/@NAME)"));
            EXPECT_EQ(c.version, XPath(file, "string(" + at + "/@VER)"));
            EXPECT_EQ(c.instLoc, XPath(file, "string(" + at + "/@INST_LOC)"));
            EXPECT_EQ(c.extName, XPath(file, "string(" + at + "/EXT_NAME[1])"));
            if (std::string(list.element) == "TL_LIST") {  // installed components take their type by rule
                EXPECT_EQ(c.instType, XPath(file, "string(" + at + "/INST_TYPE_LIST[1]/*[1]/@NAME_ID)"));
            }
        }
    }
    // The expected value shows the references decoded: &amp; to &, &#x41; to A, &lt; to <.
    EXPECT_EQ(h.installed.back().extName, "A & B A<");
}

}  // namespace
