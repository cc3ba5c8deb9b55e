/*
 * Checks how computed definitions derive values from a CHwRoot store: groups that fill a format
 * from their components, sequences that take the first acceptable component, counts and
 * categories. It also checks tree links, enum lists and walks over self-referring definitions.
 * Each fixture loads the small inline definitions plus one extra item into a private HwModel,
 * builds a store over them and seeds CPU 0 with a name, a speed and a build. Groups and sequences
 * are then registered under fresh ids during the test. Their format or exclusion text goes into
 * the model's own string repository first, so the test passes the text's id rather than the text.
 */
#include <gtest/gtest.h>

#include "HwFixture.h"
#include "core/HwAttribute.h"
#include "core/HwBaseDefinition.h"
#include "core/HwCategory.h"
#include "core/HwEnumList.h"
#include "core/HwGroup.h"
#include "core/HwIndex.h"
#include "core/HwItemEnumerator.h"
#include "core/HwSequence.h"
#include "core/IdCollection.h"
#include "core/Parameters.h"

namespace {

// Hex ids as they appear in the fixture's definitions text, e.g. 0x1001 is hwCPUName with parent
// 1000.
constexpr int32_t kCPU = 0x1000, kCPUName = 0x1001, kCPUSpeed = 0x1002, kCore = 0x1003, kCoreSpeed = 0x1004;
constexpr int32_t kCPUBuild = 0x1006, kSystem = 0x1010, kSysName = 0x1011;

// Adds id 0x1008 under the CPU, which is never given a value, so format cases can name a component
// that is defined but empty.
const char* kExtraDefinitions = "5,1008,1000,\"hwCPUMissing\",\"Missing\",0,\"int\"\n";

class HwDefinitionsTest : public ::testing::Test {
protected:
    // Members start in declaration order, so the model is loaded before m_Store is built over its
    // definitions.
    tmtest::HwModel m_Model{std::string(tmtest::kSmallDefinitions) + kExtraDefinitions};
    CHwRoot m_Store{m_Model.defs};
    CHwIndex m_Cpu0 = CHwIndex::Single(0);

    // Stops the test when the text failed to load; the three CPU 0 values are what every format
    // and sequence case reads.
    void SetUp() override {
        ASSERT_TRUE(m_Model.loaded);
        m_Store.AddString(kCPUName, &m_Cpu0, "Xeon");
        m_Store.AddInt(kCPUSpeed, &m_Cpu0, 2400);
        m_Store.AddInt(kCPUBuild, &m_Cpu0, 7);
    }

    // Components keep the given order, so %1 names the first id passed, %2 the second, and so on.
    // The format is stored in the formats range and only its id goes to AddGroup, with the CPU as
    // parent.
    const CHwGroup* MakeGroup(int32_t id, const std::string& format, std::initializer_list<int32_t> components) {
        CIdCollection ids;
        for (int32_t c : components) ids.Add(c);
        int32_t formatId = m_Model.strings.AddString(CStringRepository::kRangeFormats, format);
        return m_Model.defs.AddGroup(id, kCPU, formatId, &ids);
    }
};

// Worked case: "%1.%2%3.#3 build %1" gives "Xeon.24007.007 build Xeon", so tokens may repeat and
// sit back to back, and #3 pads the build 7 to three digits. "$1$4$2" gives "Xeon 2400 ", so the
// valueless $4 adds nothing. A false result comes when no token yields text: only the empty %4,
// the undefined #5, no token at all, out-of-range %0 and %9, or an empty format.
TEST_F(HwDefinitionsTest, GroupFormatTokens) {
    struct Case {
        const char* format;
        bool has;
        const char* text;
    };
    // Components: 1 name "Xeon", 2 speed 2400, 3 build 7, 4 no value, 5 unknown id.
    const Case cases[] = {
        {"%1 %2 MHz", true, "Xeon 2400 MHz"},
        {"%1.%2%3.#3 build %1", true, "Xeon.24007.007 build Xeon"},
        {"v#3", true, "v007"},
        {"#2", true, "2400"},
        {"$1$4$2", true, "Xeon 2400 "},
        {"#4", true, "000"},          // a component without a value still counts for "#"
        {"%4", false, ""},
        {"#5", false, ""},            // an unknown component does not
        {"%x %1", true, "%x Xeon"},   // a marker without digits stays
        {"%%1", true, "%Xeon"},
        {"100% of %", false, ""},
        {"%0 %9", false, ""},
        {"%1%2", true, "Xeon2400"},
        {"", false, ""},
    };
    // AddGroup registers into the model for the rest of the test, so each case needs its own id.
    int32_t id = 0x1100;
    for (const Case& c : cases) {
        // Components 1 to 5 are name, speed, build, the valueless 0x1008 and the undefined 0x9999,
        // matching the comment above the cases.
        const CHwGroup* group = MakeGroup(id++, c.format, {kCPUName, kCPUSpeed, kCPUBuild, 0x1008, 0x9999});
        CParameters p;
        // Streaming the format names the failing case in the test output.
        EXPECT_EQ(group->VGetValue(m_Store, &m_Cpu0, p), c.has) << c.format;
        if (c.has) {
            EXPECT_EQ(p.GetType(), CParameters::kString);
            EXPECT_EQ(p.GetText(), c.text) << c.format;
        }
    }
}

// A group over the depth-2 core speed takes depth 2 and repeats. A group over CPU name does not
// repeat, and reports one instance from the single CPU 0 name. A group without components has
// depth 0.
TEST_F(HwDefinitionsTest, GroupShape) {
    const CHwGroup* group = MakeGroup(0x1100, "%1", {kCoreSpeed});
    EXPECT_EQ(group->VGetIndexDepth(), 2);
    EXPECT_TRUE(group->VIsRepeating());
    EXPECT_EQ(group->VGetDataType(), 1);
    const CHwGroup* flat = MakeGroup(0x1101, "%1", {kCPUName});
    EXPECT_FALSE(flat->VIsRepeating());
    EXPECT_EQ(flat->VGetInstanceCount(m_Store), 1);
    const CHwGroup* none = MakeGroup(0x1102, "%1", {});
    EXPECT_EQ(none->VGetIndexDepth(), 0);
}

// This separate store has build 0 and speed 10 for CPU 0, so the first component 0x1008 has no
// value and the pick falls between build 0 and speed 10.
TEST_F(HwDefinitionsTest, SequenceTakesFirstAcceptableComponent) {
    CHwRoot store(m_Model.defs);
    store.AddInt(kCPUBuild, &m_Cpu0, 0);
    store.AddInt(kCPUSpeed, &m_Cpu0, 10);
    struct Case {
        const char* excluded;  // null: no list
        int32_t minimum;
        bool has;
        const char* text;
    };
    // Traces: "0" rejects build 0, giving 10. "10;0" rejects both, so no value. "00;10" does not
    // contain the entry "0", so build 0 wins. No list and an empty list both accept build 0. A
    // minimum of 2 with no list skips build 0 and gives 10.
    const Case cases[] = {
        {"0", 0, true, "10"},
        {"10;0", 0, false, ""},  // "0" is an entry although it first occurs inside "10"
        {"00;10", 0, true, "0"},
        {nullptr, 0, true, "0"},
        {nullptr, 2, true, "10"},
        {"", 0, true, "0"},
    };
    int32_t id = 0x1200;
    for (const Case& c : cases) {
        CIdCollection ids;
        for (int32_t comp : {0x1008, kCPUBuild, kCPUSpeed}) ids.Add(comp);
        // -1 stands for no exclusion list; otherwise the list text's id in the formats range is
        // passed.
        int32_t excluded = c.excluded ? m_Model.strings.AddString(CStringRepository::kRangeFormats, c.excluded) : -1;
        const CHwSequence* seq = m_Model.defs.AddSequence(id++, kCPU, excluded, c.minimum, &ids);
        CParameters p;
        EXPECT_EQ(seq->VGetValue(store, &m_Cpu0, p), c.has) << (c.excluded ? c.excluded : "none");
        if (c.has) {
            EXPECT_EQ(p.ToString(), c.text);
        }
    }
}

// CPU 1 gets a speed of 0 and a build but no name, so the shipped count at 0x1030 still sees only
// one CPU name instance.
TEST_F(HwDefinitionsTest, ShippedSequenceAndSummary) {
    CHwIndex cpu1 = CHwIndex::Single(1);
    m_Store.AddInt(kCPUSpeed, &cpu1, 0);
    m_Store.AddInt(kCPUBuild, &cpu1, 3333);
    // The group counts the instances of its first member that has any.
    EXPECT_EQ(m_Store.GetValueText(0x1030, nullptr), "1");
    m_Store.AddString(kCPUName, &cpu1, "Opteron");
    // 0x1040 is the shipped best-speed sequence over speed, core speed and build with list "0;00"
    // and minimum 1. CPU 0 yields its speed 2400. For CPU 1 the speed 0 is rejected and no core
    // speed exists, so the build 3333 is taken.
    EXPECT_EQ(m_Store.GetValueText(0x1040, &m_Cpu0), "2400");
    EXPECT_EQ(m_Store.GetValueText(0x1040, &cpu1), "3333");
    // With a name for CPU 1 the first member now has two instances.
    EXPECT_EQ(m_Store.GetValueText(0x1030, nullptr), "2");
    // The shipped text group "%1 %2 MHz #3" pads the build 7 to "007".
    EXPECT_EQ(m_Store.GetValueText(0x1020, &m_Cpu0), "Xeon 2400 MHz 007");
    CHwRoot empty(m_Model.defs);
    CParameters p;
    // On an empty store the count still yields a value of 0, while its max index is -1.
    EXPECT_TRUE(empty.GetValue(0x1030, nullptr, p));
    EXPECT_EQ(p.ToString(), "0");
    EXPECT_EQ(m_Model.defs.FindDefinition(0x1030)->VGetMaxIndex(empty, nullptr), -1);
}

TEST_F(HwDefinitionsTest, ShellValuesShowPresence) {
    // p starts as a string, so the kNone check shows that GetValue reset the type.
    CParameters p(CParameters::kString);
    EXPECT_TRUE(m_Store.GetValue(kCPU, &m_Cpu0, p));
    EXPECT_EQ(p.GetType(), CParameters::kNone);
    CHwIndex cpu3 = CHwIndex::Single(3);
    // No CPU 3 has any record, so the shell reports no value.
    EXPECT_FALSE(m_Store.GetValue(kCPU, &cpu3, p));
    m_Store.AddString(kSysName, nullptr, "box");
    EXPECT_FALSE(m_Store.GetValue(kSystem, nullptr, p));  // not repeating
    CHwIndex core00(2);
    m_Store.AddInt(kCoreSpeed, &core00, 1);
    // The core speed record sits at (0,0); the comment records the expected reason for false.
    EXPECT_FALSE(m_Store.GetValue(kCore, &core00, p));  // no child of depth 1
    EXPECT_EQ(m_Store.GetInstanceCount(kCPU), 1);
    EXPECT_EQ(m_Store.GetInstanceCount(kSystem), 1);
    EXPECT_TRUE(m_Store.HasData(kCPU));
    // HasData on a group answers from the data of its components.
    EXPECT_TRUE(m_Store.HasData(0x1020));  // a group with data in its components
    EXPECT_FALSE(m_Store.HasData(0x7777));
}

// Components are Add-ed as system name, then CPU name, yet numbering follows id order. CPU names 0
// and 1 come first, then the one system name, so the max index is 2 and index 3 is past the end.
TEST_F(HwDefinitionsTest, CategoryNumbersInstancesAcrossComponents) {
    CHwIndex cpu1 = CHwIndex::Single(1);
    m_Store.AddString(kCPUName, &cpu1, "Opteron");
    m_Store.AddString(kSysName, nullptr, "box");
    CIdCollection ids;
    ids.Add(kSysName);
    ids.Add(kCPUName);
    const CHwCategory* category = m_Model.defs.AddCategory(0x1300, 0, &ids);
    EXPECT_EQ(category->VGetMaxIndex(m_Store, nullptr), 2);
    const char* expected[] = {"Xeon", "Opteron", "box"};  // components in id order
    for (int32_t n = 0; n < 3; ++n) {
        CHwIndex index = CHwIndex::Single(n);
        EXPECT_EQ(m_Store.GetValueText(category, &index), expected[n]);
    }
    CHwIndex past = CHwIndex::Single(3);
    CParameters p;
    EXPECT_FALSE(category->VGetValue(m_Store, &past, p));

    // CHwIndex(2) is a depth-2 index used as (0,0); SetAt(level, n) changes one level, giving
    // (0,1) and (1,0).
    CHwIndex c00(2), c01(2), c10(2);
    c01.SetAt(2, 1);
    c10.SetAt(1, 1);
    m_Store.AddInt(kCoreSpeed, &c00, 100);
    m_Store.AddInt(kCoreSpeed, &c01, 101);
    m_Store.AddInt(kCoreSpeed, &c10, 110);
    CIdCollection deep;
    deep.Add(kCoreSpeed);
    const CHwCategory* cores = m_Model.defs.AddCategory(0x1301, 0, &deep);
    CHwIndex two = CHwIndex::Single(2);
    // Across parents the core records number (0,0)=0, (0,1)=1, (1,0)=2, so instance 2 is the 110
    // of CPU 1.
    EXPECT_EQ(m_Store.GetValueText(cores, &two), "110");
}

TEST_F(HwDefinitionsTest, TreeLinksAndNames) {
    const CHwBaseDefinition* core = m_Model.defs.FindDefinition(kCoreSpeed);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->VGetName(), "hwCPUCoreSpeed");
    EXPECT_EQ(core->GetCaption(), "Core speed");
    EXPECT_EQ(core->VGetIndexDepth(), 2);
    EXPECT_EQ(core->GetParent()->GetId(), kCore);
    EXPECT_EQ(m_Model.defs.FindDefinition(kSystem)->VGetIndexDepth(), 0);
    // Parents 0 and FFFFFFFF are top level, as is an unknown parent.
    const CHwBaseDefinition* orphan = m_Model.defs.AddAttribute(0x1400, 0x4242, false, 1);
    EXPECT_EQ(orphan->GetParent(), nullptr);
    const CHwDefinitionList& top = m_Model.defs.GetTopLevel();
    // Exactly three top-level entries: CPU with parent FFFFFFFF, System with parent 0, and the
    // orphan with its unknown parent 0x4242.
    ASSERT_EQ(top.GetCount(), 3);
    EXPECT_EQ(top.GetAt(0)->GetId(), kCPU);
    EXPECT_EQ(top.GetAt(1)->GetId(), kSystem);
    EXPECT_EQ(top.GetAt(2)->GetId(), 0x1400);
    // Children are kept in id order.
    const CHwDefinitionList* children = m_Model.defs.FindDefinition(kCPU)->VGetChildren();
    // Starting at 1 compares each child with the one before it; with fewer than two children
    // nothing is checked.
    for (int32_t i = 1; i < children->GetCount(); ++i)
        EXPECT_LT(children->GetAt(i - 1)->GetId(), children->GetAt(i)->GetId());
}

TEST_F(HwDefinitionsTest, EnumTextIdsAndNativeConversions) {
    const CHwBaseDefinition* bus = m_Model.defs.FindDefinition(0x1012);
    // The bus item points at the shared list C00003, which has three entries.
    ASSERT_NE(bus->VGetEnumTextIds(), nullptr);
    EXPECT_EQ(bus->VGetEnumTextIds()->GetCount(), 3);
    // The features item carries its own inline list; a plain string item has none.
    EXPECT_NE(m_Model.defs.FindDefinition(0x1005)->VGetEnumTextIds(), nullptr);
    EXPECT_EQ(m_Model.defs.FindDefinition(kCPUName)->VGetEnumTextIds(), nullptr);
    CParameters p;
    // Only the leading number of "2 (USB)" is expected to reach the enum value.
    EXPECT_TRUE(bus->VNativeDataFromString("2 (USB)", p));
    EXPECT_EQ(p.GetType(), CParameters::kEnum);
    EXPECT_EQ(p.GetEnum(), 2);
    EXPECT_EQ(CHwAttribute::TypeFromName("datetime"), 9);
    EXPECT_EQ(CHwAttribute::TypeFromName("Int"), 0);
}

// The list receives the two texts and the two values in the same order; -1 precedes 0x1407 in the
// sorted values.
TEST(HwEnumListTest, ResolveByPositionOrValue) {
    CStringRepository strings;
    auto texts = std::make_unique<CIdCollection>();
    texts->Add(strings.AddString(CStringRepository::kRangeEnumTexts, "minus"));
    texts->Add(strings.AddString(CStringRepository::kRangeEnumTexts, "big"));
    auto values = std::make_unique<CSortedIdCollection>();
    values->Add(-1);
    values->Add(0x1407);
    // The unique_ptrs are moved in, so the list owns both collections after construction.
    CHwEnumList list(strings, 0xC00001, std::move(texts), std::move(values), 6);
    CParameters p(CParameters::kEnum);
    // Looking up 0x1407 finds it at position 1, and the kEnum parameter receives that position's
    // text "big".
    EXPECT_TRUE(list.ResolveValue(0x1407, p));
    EXPECT_EQ(p.GetText(), "big");
    CParameters byId(CParameters::kEnumTextId);
    // With a kEnumTextId parameter the result is the text id, 0x600000, the first id handed out in
    // the enum-text range, which belongs to "minus".
    EXPECT_TRUE(list.ResolveValue(-1, byId));
    EXPECT_EQ(byId.GetType(), CParameters::kEnumTextId);
    EXPECT_EQ(byId.GetInteger(), 0x600000);
    // 0 is not among the values, so the lookup fails.
    EXPECT_FALSE(list.ResolveValue(0, p));
    EXPECT_EQ(list.GetValueAt(1), 0x1407);
    // Position 5 lies past the two stored values, and the expected result is 5 itself.
    EXPECT_EQ(list.GetValueAt(5), 5);
}

}  // namespace

namespace {

// A derived item whose component is its own parent: every computation that
// walks members comes back to where it started.
TEST(HwDefinitionsCycleTest, SelfContainingDefinitionsDoNotRecurseForEver) {
    // 1000 is a container, 1001 an int child, 1002 a sequence over 1000 and 1001, 1003 a group
    // that lists itself, and 1004 counts 1000. The test succeeds by returning at all: every call
    // below must finish, and most results are discarded.
    tmtest::HwModel m("4,1000,0,\"hwA\",\"A\",1\n"
                      "5,1001,1000,\"hwB\",\"B\",0,\"int\"\n"
                      "11,1002,1000,\"hwSeq\",\"Seq\",0,1000|1001,\"\"\n"
                      "8,1003,1000,\"hwGroup\",\"Group\",1000|1003|1001,\"%1 %3\"\n"
                      "10,1004,1000,\"hwCount\",\"Count\",\"%c\",1000\n");
    ASSERT_TRUE(m.loaded);
    CHwRoot store(m.defs);
    CHwIndex zero = CHwIndex::Single(0);
    store.AddInt(0x1001, &zero, 5);
    for (int32_t id : {0x1000, 0x1002, 0x1003, 0x1004}) {
        EXPECT_TRUE(store.HasData(id)) << id;
        CParameters p;
        store.GetValue(id, &zero, p);
        store.GetInstanceCount(id);
        CHwItemEnumerator items(store, id, nullptr);
        for (bool more = items.First(); more; more = items.Next()) {
            CParameters v;
            // Leaving the loop on a failed index read ends the walk as soon as an index cannot be
            // read.
            if (!items.GetCurrentIndex(v)) break;
        }
    }
    // The sequence passes over its container member and yields the int child's 5.
    EXPECT_EQ(store.GetValueText(0x1002, &zero), "5");
    // Marking also walks the definitions that hold data, so it is run here over the cyclic ones
    // too.
    store.MarkDefinitionsInUse(true);
}

}  // namespace
