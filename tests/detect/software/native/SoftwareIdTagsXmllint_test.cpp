// The tag reader's values against what xmllint's XPath finds in the same
// made-up tags: the first child of the root's element, the first element of
// a name in document order below an owner element.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../os/OsStoreFixture.h"
#include "detect/software/SoftwareIdTags.h"
#include "support/TestSupport.h"

namespace {

struct SValue {
    int32_t id;
    const char* owner;  // null: a child of the root read by its first node
    const char* name;
};
const SValue kValues[] = {
    {0x1830, nullptr, "swid:entitlement_required_indicator"},
    {0x1831, nullptr, "swid:product_title"},
    {0x1832, "swid:product_version", "swid:name"},
    {0x1834, "swid:software_creator", "swid:name"},
    {0x1835, "swid:software_creator", "swid:regid"},
    {0x1836, "swid:software_licensor", "swid:name"},
    {0x1837, "swid:software_licensor", "swid:regid"},
    {0x1839, "swid:software_id", "swid:unique_id"},
    {0x1838, "swid:software_id", "swid:tag_creator_regid"},
    {0x183A, "swid:tag_creator", "swid:name"},
    {0x183B, "swid:tag_creator", "swid:regid"},
};

std::string Node(const SValue& v) {
    const std::string child = std::string("/*/*[name()='") + (v.owner ? v.owner : v.name) + "'][1]";
    if (!v.owner) return child;
    return "(" + child + "/descendant-or-self::*[name()='" + v.name + "'])[1]";
}

// "count:text" per value, one line each.
std::string XPathOf(const SValue& v) {
    const std::string node = Node(v);
    return "concat(count(" + node + "), ':', string(" + node + "/node()[1]), '\n')";
}

const char kHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<swid:software_identification_tag xmlns:swid=\"http://standards.iso.org/iso/19770/-2/2009/schema.xsd\"\n"
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
    " xsi:schemaLocation=\"http://standards.iso.org/iso/19770/-2/2009/schema.xsd x.xsd\">\n";
const char kTail[] = "</swid:software_identification_tag>\n";

const char* const kBodies[] = {
    // Plain values.
    "<swid:entitlement_required_indicator>false</swid:entitlement_required_indicator>"
    "<swid:product_title>Plain</swid:product_title>"
    "<swid:product_version><swid:name>One</swid:name></swid:product_version>"
    "<swid:software_creator><swid:name>Maker</swid:name><swid:regid>regid.1999-01.example</swid:regid>"
    "</swid:software_creator>"
    "<swid:software_id><swid:unique_id>U-1</swid:unique_id><swid:tag_creator_regid>regid.x</swid:tag_creator_regid>"
    "</swid:software_id>",
    // CDATA, character references and a comment as the first child.
    "<swid:product_title><![CDATA[Cd <data> & more]]></swid:product_title>"
    "<swid:software_creator><swid:name>A &amp; B &#65;</swid:name><swid:regid><!--first-->regid.c</swid:regid>"
    "</swid:software_creator>",
    // A deeper name before the direct one, and repeated elements.
    "<swid:product_title>First</swid:product_title><swid:product_title>Second</swid:product_title>"
    "<swid:software_licensor><swid:extra><swid:name>Deeper</swid:name></swid:extra><swid:name>Direct</swid:name>"
    "</swid:software_licensor>"
    "<swid:tag_creator><swid:regid/><swid:name>  spaced  </swid:name></swid:tag_creator>",
    // Owners without the element, an element without text.
    "<swid:entitlement_required_indicator/><swid:software_id/><swid:tag_creator><swid:other>x</swid:other>"
    "</swid:tag_creator><swid:product_version><swid:major>1</swid:major></swid:product_version>",
};

class SoftwareIdTagsXmllint : public OsStoreTest {};

TEST_F(SoftwareIdTagsXmllint, ValuesMatchXPath) {
    if (!tmtest::HaveTool("xmllint")) GTEST_SKIP() << "xmllint is not installed";
    tmtest::TempDir dir;
    int n = 0;
    for (const char* body : kBodies) {
        const std::string text = std::string(kHead) + body + kTail;
        const std::string file = dir.File("tag" + std::to_string(n++) + ".swidtag");
        tmtest::WriteFileText(file, text);

        std::string expression = "concat(''";
        for (const SValue& v : kValues) expression += ", " + XPathOf(v);
        expression += ")";
        std::string output;
        ASSERT_EQ(tmtest::RunCommand("xmllint --xpath \"" + expression + "\" '" + file + "'", &output), 0) << body;
        if (!output.empty() && output.back() == '\n') output.pop_back();  // xmllint ends its answer with one

        CHwRoot store;
        CHwIndex index = CHwIndex::Single(0);
        ASSERT_TRUE(ParseSoftwareIdentificationTags(store, index, file)) << body;
        const CHwIndex first = CHwIndex::Single(0);
        std::string ours;
        for (const SValue& v : kValues) {
            CParameters p;
            const bool found = store.GetValue(v.id, &first, p);
            ours += (found ? "1:" : "0:") + (found ? store.GetValueText(v.id, &first) : std::string()) + "\n";
        }
        EXPECT_EQ(ours, output) << body;
    }
}

}  // namespace
