#include <gtest/gtest.h>

#include <string>

#include "detect/cpu/MemoryLayout.h"

namespace {

using namespace std::string_literals;

TEST(MemoryLayout, TotalMegabytes) {
    // Each pair is an input and the result TotalMemoryMB must return for it, including zero and
    // very small inputs.
    const uint64_t cases[][2] = {
        {4194304, 4096}, {1048000, 1024}, {17000, 18}, {16384, 16}, {15000, 15}, {2, 0}, {3, 1}, {0, 0},
        {24682148, 24104},
    };
    for (const auto& c : cases) EXPECT_EQ(TotalMemoryMB(c[0]), c[1]) << c[0];
}

TEST(MemoryLayout, PageFileEntries) {
    // The s suffix keeps the embedded NULs; a plain string literal would stop at the first one.
    // The first entry's name ends at its first space, so the two sizes are not part of the name.
    const std::string paging = "C:\\pagefile.sys 1024 2048\0D:\\pagefile.sys\0\0"s;
    const std::string existing = "\\??\\C:\\pagefile.sys\0"s;
    // The cases show that an index past the end, a negative index or an empty list gives an empty
    // name, and that the last entry is still read without a closing NUL.
    const struct {
        std::string list;
        int32_t index;
        std::string name;
    } cases[] = {
        {paging, 0, "C:\\pagefile.sys"},
        {paging, 1, "D:\\pagefile.sys"},
        {paging, 2, ""},
        {paging, 7, ""},
        {existing, 0, "C:\\pagefile.sys"},
        {existing, 1, ""},
        {"", 0, ""},
        {"C:\\p.sys"s, 0, "C:\\p.sys"},   // no closing NUL
        {"C:\\p.sys"s, 1, ""},
        {"\0D:\\hidden.sys\0"s, 1, ""},   // an empty entry ends the list
        {paging, -1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PageFileNameAt(c.list, c.index), c.name) << c.index;
}

}  // namespace
