/*
 * Tests CParameters and CHwIndex. CParameters is a typed value (hex, integer, float, enumeration,
 * date, string, bitmap) with text and numeric conversions. CHwIndex is an index whose levels are
 * numbered from 1, and it supports prefix tests, assignment, a lexicographic maximum and
 * incrementing.
 */
#include <gtest/gtest.h>

#include "core/HwIndex.h"
#include "core/Parameters.h"

namespace {

// Hex is written after "$" in upper-case digits: eight digits, or sixteen once the value passes 32
// bits, with negatives as 64-bit two's complement. Floats show six decimals, a text-id enumeration
// shows the id in decimal (0x600002 is 6291458), and an empty value shows nothing.
TEST(ParametersTest, TextForms) {
    struct Case {
        CParameters value;
        const char* text;
    };
    CParameters hexSmall, hexLarge, hexNegative, integer, negative, real, textId, str;
    hexSmall.SetHex(0x1F);
    hexLarge.SetHex(0x100000000LL);
    hexNegative.SetHex(-2);
    integer.SetInt(1234567890123LL);
    negative.SetInt(-5);
    real.SetFloat(2.5);
    textId.SetEnumTextId(3, 0x600002);
    str.SetString("abc");
    const Case cases[] = {
        {CParameters(), ""},
        {hexSmall, "$0000001F"},
        {hexLarge, "$0000000100000000"},
        {hexNegative, "$FFFFFFFFFFFFFFFE"},
        {integer, "1234567890123"},
        {negative, "-5"},
        {real, "2.500000"},
        {textId, "6291458"},
        {str, "abc"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value.ToString(), c.text) << c.text;
}

TEST(ParametersTest, NoDateHasNoText) {
    CParameters date, stamp;
    date.SetDate(CParameters::kNoDate);
    stamp.SetDateTime(CParameters::kNoDate);
    EXPECT_EQ(date.ToString(), "");
    EXPECT_EQ(stamp.ToString(), "");
    EXPECT_EQ(CParameters(CParameters::kDate).ToString(), "");
}

// YYYY-MM-DD text parses to milliseconds and gives -1 on failure. Adding (13*3600+14*60+15)*1000
// ms shows back as 13:14:15. A non-string value also gives -1.
TEST(ParametersTest, DatesReadAndShowInLocalTime) {
    CParameters text;
    text.SetString("2012-02-29");
    int64_t ms = text.GetDate();
    ASSERT_NE(ms, -1);
    CParameters date, stamp;
    date.SetDate(ms);
    stamp.SetDateTime(ms + (13 * 3600 + 14 * 60 + 15) * 1000LL);
    EXPECT_EQ(date.ToString(), "2012-02-29");
    EXPECT_EQ(stamp.ToString(), "2012-02-29 13:14:15");
    for (const char* bad : {"2012-13-01", "2011-02-29", "2012-00-10", "12/01/2012", ""}) {
        text.SetString(bad);
        EXPECT_EQ(text.GetDate(), -1) << bad;
    }
    CParameters integer;
    integer.SetInt(5);
    EXPECT_EQ(integer.GetDate(), -1);
}

// Floats go down to the integer below: -1.5 gives -2 and 2.7 gives 2. Strings skip leading blanks
// and stop at the first non-digit. GetInt keeps the low 32 bits of 0x123456789, and SetEnumFromInt
// takes 7 from 0x100000007. SetBitmapFromInt keeps all 64 bits and changes the type.
TEST(ParametersTest, NumericGettersByType) {
    CParameters f;
    f.SetFloat(-1.5);
    EXPECT_EQ(f.GetInt64(), -2);
    EXPECT_EQ(f.GetInt(), -2);
    f.SetFloat(2.7);
    EXPECT_EQ(f.GetInt64(), 2);
    CParameters s;
    s.SetString("  42abc");
    EXPECT_EQ(s.GetInt64(), 42);
    s.SetString("99999999999");
    EXPECT_EQ(s.GetInt(), INT32_MAX);  // 32-bit C conversion
    CParameters big;
    big.SetInt(0x123456789LL);
    EXPECT_EQ(big.GetInt64(), 0x123456789LL);
    EXPECT_EQ(big.GetInt(), 0x23456789);
    EXPECT_DOUBLE_EQ(big.GetFloat(), 4886718345.0);
    CParameters e;
    e.SetEnum(4, "four");
    EXPECT_EQ(e.GetEnum(), 4);
    EXPECT_EQ(e.GetInt64(), 0);  // an enumeration made by SetEnum keeps 0 in the integer
    CParameters fromStore;
    fromStore.SetInt(0x100000007LL);
    fromStore.SetEnumFromInt(CParameters::kEnum);
    EXPECT_EQ(fromStore.GetEnum(), 7);
    CParameters bits;
    bits.SetInt(0x300000000LL);
    bits.SetBitmapFromInt();
    EXPECT_EQ(bits.GetBitmap(), 0x300000000LL);
    EXPECT_EQ(bits.GetType(), CParameters::kBitmap);
}

// A child index made from nullptr has one level holding -1, and one made from a parent adds a
// level. StartsWith holds for nullptr or an empty prefix. Assign refuses a different level count.
TEST(HwIndexTest, ConstructionAndComparison) {
    CHwIndex child(nullptr, true);
    ASSERT_EQ(child.GetLevelCount(), 1);
    EXPECT_EQ(child.GetAt(1), -1);
    CHwIndex one = CHwIndex::Single(1);
    CHwIndex deeper(&one, true);
    EXPECT_EQ(deeper.GetLevelCount(), 2);
    deeper.SetAt(2, 4);
    CHwIndex two = CHwIndex::Single(2);
    EXPECT_TRUE(deeper.StartsWith(&one));
    EXPECT_FALSE(deeper.StartsWith(&two));
    EXPECT_TRUE(deeper.StartsWith(nullptr));
    CHwIndex empty;
    EXPECT_TRUE(deeper.StartsWith(&empty));
    EXPECT_FALSE(one == deeper);
    EXPECT_FALSE(one.Assign(deeper));
    EXPECT_TRUE(one.Assign(two));
    EXPECT_EQ(one.GetAt(1), 2);
    CHwIndex copy(static_cast<const CHwIndex*>(nullptr));
    EXPECT_EQ(copy.GetLevelCount(), 0);
}

// m takes a's value only when a is greater, with level 1 compared first: (3,0) beats (2,9), (1,5)
// loses to (2,0), and a tie leaves m as it is.
TEST(HwIndexTest, UpdateMaxIsLexicographic) {
    struct Case {
        int32_t a1, a2, m1, m2, r1, r2;
    };
    const Case cases[] = {
        {1, 5, 2, 0, 2, 0},
        {2, 3, 2, 0, 2, 3},
        {2, 0, 2, 0, 2, 0},
        {3, 0, 2, 9, 3, 0},
    };
    for (const Case& c : cases) {
        CHwIndex a(2), m(2);
        a.SetAt(1, c.a1);
        a.SetAt(2, c.a2);
        m.SetAt(1, c.m1);
        m.SetAt(2, c.m2);
        a.UpdateMax(m);
        EXPECT_EQ(m.GetAt(1), c.r1);
        EXPECT_EQ(m.GetAt(2), c.r2);
    }
}

// Increment(2) raises level 2 and zeroes level 3. IncrementLast then raises level 3 from 0 and
// returns 1.
TEST(HwIndexTest, IncrementResetsDeeperLevels) {
    CHwIndex index(3);
    index.SetAt(1, 1);
    index.SetAt(2, 2);
    index.SetAt(3, 3);
    index.Increment(2);
    EXPECT_EQ(index.GetAt(1), 1);
    EXPECT_EQ(index.GetAt(2), 3);
    EXPECT_EQ(index.GetAt(3), 0);
    EXPECT_EQ(index.IncrementLast(), 1);
}

}  // namespace
