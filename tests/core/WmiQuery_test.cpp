/*
 * Tests WmiScalarText, which turns a variant type code, a CIM type and an integer, double or
 * wide-string payload into text; non-ASCII text must come out in the active code page. Also tests
 * that CWmiQuery::GetCell returns "" for cells outside its rows or properties.
 */
#include <gtest/gtest.h>

#include "core/CodePage.h"
#include "core/WmiQuery.h"

namespace {

// CIM type 19 prints the signed integer as unsigned, so -1 gives 4294967295. Doubles print ten
// wide with four decimals. Type 17 prints 5 and 0x1F as hex but 'A' as the character. Empty, null,
// date and array types give "".
TEST(WmiScalarText, FormatsByVariantType) {
    const struct {
        uint16_t vt;
        int32_t cim;
        int64_t i;
        double d;
        const wchar_t* s;
        const char* text;
    } cases[] = {
        {2, 2, -1, 0, L"", "65535"},
        {3, 3, -1, 0, L"", "-1"},
        {3, 19, -1, 0, L"", "4294967295"},                  // uint32 comes as a signed integer
        {3, 19, 3000000000LL, 0, L"", "3000000000"},
        {3, 3, 2147483647, 0, L"", "2147483647"},
        {5, 5, 0, 2.5, L"", "    2.5000"},
        {4, 4, 0, -1.25, L"", "   -1.2500"},
        {8, 8, 0, 0, L"Intel(R) Core", "Intel(R) Core"},
        {11, 11, 1, 0, L"", "true"},
        {11, 11, 0, 0, L"", "false"},
        {17, 17, 5, 0, L"", "0x5"},
        {17, 17, 0x1F, 0, L"", "0x1F"},
        {17, 17, 'A', 0, L"", "A"},
        {0, 0, 0, 0, L"", ""},      // empty
        {1, 0, 0, 0, L"", ""},      // null
        {7, 101, 0, 0, L"", ""},    // date
        {0x2008, 8, 0, 0, L"", ""},  // array of strings
    };
    for (const auto& c : cases)
        EXPECT_EQ(WmiScalarText(c.vt, c.cim, c.i, c.d, c.s), c.text) << "vt " << c.vt << " cim " << c.cim;
}

TEST(WmiScalarText, NonAsciiStringsSurvive) {
    ASSERT_EQ(PlatformActiveCodePage(), 1252u) << "the Wine runners set a locale of code page 1252";
    EXPECT_EQ(WmiScalarText(8, 8, 0, 0, L"Caf\x00E9 \x20AC"), "Caf\xE9 \x80");
}

TEST(CWmiQuery, CellsOutsideTheResultAreEmpty) {
    CWmiQuery q("root\\cimv2", "SELECT Name FROM Win32_Nothing", 5, true);
    q.m_Properties = {"A", "B"};
    // Cells are stored row by row, one per property, so row 1, column 0 is index 2.
    q.m_Cells = {"a0", "b0", "a1", "b1"};
    EXPECT_EQ(q.GetCell(1, 0), "a1");
    EXPECT_EQ(q.GetCell(0, 1), "b0");
    EXPECT_EQ(q.GetCell(2, 0), "");
    EXPECT_EQ(q.GetCell(0, 2), "");
    EXPECT_EQ(q.GetCell(-1, 0), "");
}

}  // namespace
