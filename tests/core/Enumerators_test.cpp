/*
 * Builds a CHwRoot store over the small definition set, adds values at chosen indexes and checks
 * what each enumerator yields. Walk drives an enumerator through First and Next and renders each
 * position as its index and parameter text, so one vector comparison checks order, indexes and
 * values together. Item enumerators can be narrowed by a partial or full index, the all-items
 * enumerator follows the order values were added, and the tree enumerator lists definitions,
 * optionally only those the store has marked in use.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HwFixture.h"
#include "core/AllItemsEnumerator.h"
#include "core/HwBaseDefinition.h"
#include "core/HwDataItemEnumerator.h"
#include "core/HwIndex.h"
#include "core/HwItemEnumerator.h"
#include "core/HwShellEnumerator.h"
#include "core/HwTreeEnumerator.h"
#include "core/IdCollection.h"
#include "core/Parameters.h"

namespace {

// kCPUName takes a one-level index, while kCore and kCoreSpeed take two levels, as the tests below
// use them.
constexpr int32_t kCPU = 0x1000, kCPUName = 0x1001, kCore = 0x1003, kCoreSpeed = 0x1004, kSysBus = 0x1012;

// Levels are numbered from 1, so a two-level index renders as [a,b] and an index with no levels as
// [].
std::string Text(const CHwIndex& index) {
    std::string s = "[";
    for (int32_t level = 1; level <= index.GetLevelCount(); ++level)
        s += (level > 1 ? "," : "") + std::to_string(index.GetAt(level));
    return s + "]";
}

CHwIndex Index2(int32_t a, int32_t b) {
    CHwIndex index(2);
    index.SetAt(1, a);
    index.SetAt(2, b);
    return index;
}

// Drives an enumerator the way the scan-file writer does: index=value pairs.
std::vector<std::string> Walk(CHwEnumerator& e) {
    std::vector<std::string> out;
    for (bool more = e.First(); more; more = e.Next()) {
        CParameters p;
        std::unique_ptr<CHwIndex> index = e.GetCurrentIndex(p);
        // A missing index ends the walk early rather than rendering a position without one.
        if (!index) break;
        out.push_back(Text(*index) + "=" + p.ToString());
    }
    return out;
}

class EnumeratorsTest : public ::testing::Test {
protected:
    // m_Model is declared before m_Store, so its definitions are built before the store that is
    // constructed from them.
    tmtest::HwModel m_Model{tmtest::kSmallDefinitions};
    CHwRoot m_Store{m_Model.defs};
    void SetUp() override { ASSERT_TRUE(m_Model.loaded); }
};

// Names are stored only at 0, 1 and 5, yet the shell yields every index up to the highest, [2] to
// [4] included, while the name item yields only the indexes holding values.
TEST_F(EnumeratorsTest, ShellVisitsEveryNumberUpToTheHighest) {
    for (int32_t n : {0, 1, 5}) {
        CHwIndex index = CHwIndex::Single(n);
        m_Store.AddString(kCPUName, &index, "cpu" + std::to_string(n));
    }
    CHwItemEnumerator shells(m_Store, kCPU, nullptr);
    EXPECT_EQ(Walk(shells), (std::vector<std::string>{"[0]=", "[1]=", "[2]=", "[3]=", "[4]=", "[5]="}));
    CHwItemEnumerator names(m_Store, kCPUName, nullptr);
    EXPECT_EQ(Walk(names), (std::vector<std::string>{"[0]=cpu0", "[1]=cpu1", "[5]=cpu5"}));
    CParameters p;
    CHwIndex three = CHwIndex::Single(3);
    // Index 3 is visited as a shell but has no stored name.
    EXPECT_FALSE(m_Store.GetValue(kCPUName, &three, p));
}

TEST_F(EnumeratorsTest, DataItemsUnderAParentInStoredOrder) {
    // Values are added out of index order, and each value encodes its index, 1,0 giving 10.
    for (auto index : {Index2(0, 0), Index2(1, 0), Index2(1, 1), Index2(0, 1)})
        m_Store.AddInt(kCoreSpeed, &index, index.GetAt(1) * 10 + index.GetAt(2));
    CHwIndex cpu1 = CHwIndex::Single(1);
    // A one-level index narrows the walk to that processor's items in index order; a full index
    // yields that item alone, and an unmatched one yields nothing.
    CHwItemEnumerator under1(m_Store, kCoreSpeed, &cpu1);
    EXPECT_EQ(Walk(under1), (std::vector<std::string>{"[1,0]=10", "[1,1]=11"}));
    CHwIndex full = Index2(0, 1);
    CHwItemEnumerator exact(m_Store, kCoreSpeed, &full);
    EXPECT_EQ(Walk(exact), (std::vector<std::string>{"[0,1]=1"}));
    CHwIndex absent = Index2(2, 0);
    CHwItemEnumerator none(m_Store, kCoreSpeed, &absent);
    EXPECT_TRUE(Walk(none).empty());
    // Unlike the item enumerator, this one keeps the order in which the values were added.
    CAllItemsEnumerator all(m_Store, kCoreSpeed);
    EXPECT_EQ(Walk(all), (std::vector<std::string>{"[0,0]=0", "[1,0]=10", "[1,1]=11", "[0,1]=1"}));
    // Nested shells: the cores of every processor in index order.
    CHwItemEnumerator cores(m_Store, kCore, nullptr);
    EXPECT_EQ(Walk(cores), (std::vector<std::string>{"[0,0]=", "[0,1]=", "[1,0]=", "[1,1]="}));
}

TEST_F(EnumeratorsTest, ValuesComeWithTheirTexts) {
    // A null index stores the item at the top level; the walk renders its enum value as its list
    // text.
    m_Store.AddEnum(kSysBus, nullptr, 1);
    CHwItemEnumerator bus(m_Store, kSysBus, nullptr);
    EXPECT_EQ(Walk(bus), (std::vector<std::string>{"[]=PCI"}));
    CAllItemsEnumerator all(m_Store, kSysBus);
    ASSERT_TRUE(all.First());
    EXPECT_EQ(all.GetCurrentText(), "PCI");
    EXPECT_FALSE(all.Next());
}

TEST_F(EnumeratorsTest, DerivedItemsGiveTheirFullIndex) {
    CIdCollection ids;
    ids.Add(kCoreSpeed);
    int32_t format = m_Model.strings.AddString(CStringRepository::kRangeFormats, "%1 MHz");
    // The group formats kCoreSpeed through "%1 MHz" and sits under kCore, so its positions take
    // the two-level index of the stored speeds.
    m_Model.defs.AddGroup(0x1100, kCore, format, &ids);
    m_Store.AddInt(kCoreSpeed, nullptr, 0);  // wrong depth: refused
    // Each speed is 900 plus its level-2 index, so [1,0] also gives 900.
    for (auto index : {Index2(0, 0), Index2(0, 1), Index2(1, 0)}) m_Store.AddInt(kCoreSpeed, &index, 900 + index.GetAt(2));
    CHwItemEnumerator group(m_Store, 0x1100, nullptr);
    EXPECT_EQ(Walk(group), (std::vector<std::string>{"[0,0]=900 MHz", "[0,1]=901 MHz", "[1,0]=900 MHz"}));
    CAllItemsEnumerator all(m_Store, 0x1100);
    EXPECT_EQ(Walk(all).size(), 3u);
    CHwIndex cpu1 = CHwIndex::Single(1);
    CHwItemEnumerator under(m_Store, 0x1100, &cpu1);
    EXPECT_EQ(Walk(under), (std::vector<std::string>{"[1,0]=900 MHz"}));
}

// An unknown id yields nothing from either enumerator, a name with no stored values yields nothing
// from CAllItemsEnumerator, and a shell with nothing stored below it yields no positions.
TEST_F(EnumeratorsTest, UnknownAndEmptyDefinitions) {
    CHwItemEnumerator unknown(m_Store, 0x7777, nullptr);
    EXPECT_FALSE(unknown.First());
    CAllItemsEnumerator none(m_Store, 0x7777);
    EXPECT_FALSE(none.First());
    CAllItemsEnumerator noData(m_Store, kCPUName);
    EXPECT_FALSE(noData.First());
    CHwItemEnumerator noShell(m_Store, kCPU, nullptr);
    EXPECT_TRUE(Walk(noShell).empty());
}

TEST_F(EnumeratorsTest, TreeEnumeratorFiltersByUse) {
    CHwIndex zero = CHwIndex::Single(0);
    m_Store.AddString(kCPUName, &zero, "x");
    auto ids = [](CHwDefinitionsEnumerator& e) {
        std::vector<int32_t> out;
        for (bool more = e.First(); more; more = e.Next()) out.push_back(e.GetCurrentId());
        return out;
    };
    // With true first, every top-level definition is listed; with false, only those in use, which
    // stays empty until MarkDefinitionsInUse runs, even though a name is already stored.
    CHwTreeEnumerator allTop(true, false, nullptr, m_Model.defs);
    EXPECT_EQ(ids(allTop), (std::vector<int32_t>{0x1000, 0x1010}));
    CHwTreeEnumerator usedTop(false, false, nullptr, m_Model.defs);
    EXPECT_TRUE(ids(usedTop).empty());
    m_Store.MarkDefinitionsInUse(true);
    ASSERT_TRUE(usedTop.First());
    EXPECT_EQ(usedTop.GetCurrentId(), kCPU);
    EXPECT_TRUE(usedTop.HasChildren());
    std::unique_ptr<CHwDefinitionsEnumerator> children = usedTop.CreateChildEnumerator();
    // In use under hwCPU: the name and the group built on it.
    EXPECT_EQ(ids(*children), (std::vector<int32_t>{0x1001, 0x1020}));
    // hwSystem holds the count of processors.
    ASSERT_TRUE(usedTop.Next());
    EXPECT_EQ(usedTop.GetCurrentId(), 0x1010);
    EXPECT_FALSE(usedTop.Next());
    // Once the enumerator has run past its end, GetCurrentId returns -1.
    EXPECT_EQ(usedTop.GetCurrentId(), -1);
    // Given definition 0x1020 as parent, a true second argument lists its component ids, while
    // false lists nothing for it.
    CHwTreeEnumerator components(true, true, m_Model.defs.FindDefinition(0x1020), m_Model.defs);
    EXPECT_EQ(ids(components), (std::vector<int32_t>{0x1001, 0x1002, 0x1006}));
    CHwTreeEnumerator noComponents(true, false, m_Model.defs.FindDefinition(0x1020), m_Model.defs);
    EXPECT_FALSE(noComponents.First());
}

}  // namespace
