/*
 * Checks the growth and search rules of the id collections and the id ranges of the string
 * repository, one behaviour per test.
 */
#include <gtest/gtest.h>

#include <climits>

#include "core/IdCollection.h"
#include "core/SortedIdCollection.h"
#include "core/StringRepository.h"

namespace {

// A full collection of 4 grows to 4 + 4/4 + 1 = 6 on insert. SetCapacity(0) shrinks only to the
// count of 5, and a copy keeps that capacity.
TEST(IdCollectionTest, InsertIntoFullCollectionGrowsByAQuarterPlusOne) {
    CIdCollection ids(4);
    for (int32_t i = 0; i < 4; ++i) ids.Add(i * 10);
    ids.InsertAt(1, 5);
    EXPECT_EQ(ids.GetCapacity(), 6u);
    ASSERT_EQ(ids.GetCount(), 5);
    const int32_t expected[] = {0, 5, 10, 20, 30};
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(ids.GetAt(i), expected[i]);
    EXPECT_EQ(ids.Find(20), 3);
    EXPECT_EQ(ids.Find(7), -1);
    ids.SetCapacity(0);
    EXPECT_EQ(ids.GetCapacity(), 5u);
    CIdCollection copy(ids);
    EXPECT_EQ(copy.GetCapacity(), 5u);
    EXPECT_EQ(copy.GetAt(4), 30);
}

TEST(IdCollectionTest, EmptyCollectionGrowsFromZero) {
    CIdCollection ids;
    // Add returns the new count; GetAt past the end gives -1.
    EXPECT_EQ(ids.Add(7), 1);
    EXPECT_EQ(ids.Add(8), 2);
    EXPECT_EQ(ids.GetAt(1), 8);
    EXPECT_EQ(ids.GetAt(2), -1);
}

TEST(SortedIdCollectionTest, KeepsOrderAndRefusesDuplicates) {
    CSortedIdCollection ids;
    // Add returns the insert position: 1 goes in front of 5, 9 lands at 2, and a duplicate returns
    // -1.
    EXPECT_EQ(ids.Add(5), 0);
    EXPECT_EQ(ids.Add(1), 0);
    EXPECT_EQ(ids.Add(9), 2);
    EXPECT_EQ(ids.Add(5), -1);
    EXPECT_EQ(ids.GetCount(), 3);
    EXPECT_EQ(ids.Find(9), 2);
    EXPECT_EQ(ids.Find(4), -1);
}

// A subtracting search overflows for ids far apart and files them in the wrong place.
TEST(SortedIdCollectionTest, ExtremeIdsSortAndAreFound) {
    CSortedIdCollection ids;
    const int32_t values[] = {INT32_MAX, INT32_MIN, 0, -1, INT32_MAX - 1, INT32_MIN + 1};
    for (int32_t v : values) ids.Add(v);
    const int32_t sorted[] = {INT32_MIN, INT32_MIN + 1, -1, 0, INT32_MAX - 1, INT32_MAX};
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(ids.GetAt(i), sorted[i]);
        EXPECT_EQ(ids.Find(sorted[i]), i);
    }
    EXPECT_EQ(ids.Add(INT32_MIN), -1);
}

TEST(StringRepositoryTest, RangesBehaveByKind) {
    CStringRepository strings;
    // Dynamic ranges hand out ascending ids and store each text once.
    int32_t a = strings.AddString(CStringRepository::kRangeEnumTexts, "Other");
    int32_t b = strings.AddString(CStringRepository::kRangeEnumTexts, "Unknown");
    // Each dynamic range starts at its own base: enum texts at 0x600000, formats at 0x700000,
    // asset texts at 0x200000. The same text in another range gets a new id.
    EXPECT_EQ(a, 0x600000);
    EXPECT_EQ(b, 0x600001);
    EXPECT_EQ(strings.AddString(CStringRepository::kRangeEnumTexts, "Other"), a);
    EXPECT_EQ(strings.AddString(CStringRepository::kRangeFormats, "Other"), 0x700000);
    EXPECT_EQ(strings.AddString(CStringRepository::kRangeAssetTexts, "x"), 0x200000);
    EXPECT_EQ(strings.GetString(a), "Other");
    // Constant ranges refuse AddString and keep the first text of an id.
    EXPECT_EQ(strings.AddString(CStringRepository::kRangeCaptions, "CPU"), -1);
    EXPECT_TRUE(strings.SetString(0x1000, "CPU"));
    EXPECT_FALSE(strings.SetString(0x1000, "Processor"));
    EXPECT_EQ(strings.GetString(0x1000), "CPU");
    // The name id of 0x1000 is read back at 0xA00000.
    EXPECT_TRUE(strings.SetString(NameIdOf(0x1000), "hwCPU"));
    EXPECT_EQ(strings.GetString(0xA00000), "hwCPU");
    // Dynamic ranges refuse SetString.
    EXPECT_FALSE(strings.SetString(0x600005, "x"));
    // Absent texts.
    EXPECT_EQ(strings.GetString(-1), "");
    // 0x1001 was never set, and 0x10 and 0x7FFFFFFF lie in no range, so they can be neither set
    // nor read.
    EXPECT_EQ(strings.GetString(0x1001), "");
    EXPECT_EQ(strings.GetString(0x10), "");
    EXPECT_FALSE(strings.SetString(0x10, "x"));
    EXPECT_FALSE(strings.SetString(0x7FFFFFFF, "x"));
    EXPECT_EQ(strings.GetString(0x7FFFFFFF), "");
}

TEST(StringRepositoryTest, TextsCompareExactly) {
    CStringRepository strings;
    int32_t lower = strings.AddString(CStringRepository::kRangeEnumTexts, "usb");
    int32_t upper = strings.AddString(CStringRepository::kRangeEnumTexts, "USB");
    EXPECT_NE(lower, upper);
    // Texts differing only in case get separate ids, and FindId matches case exactly.
    EXPECT_EQ(strings.FindId(CStringRepository::kRangeEnumTexts, "USB"), upper);
}

}  // namespace
