#include <gtest/gtest.h>

#include "core/CodePage.h"
#include "core/OSUtils.h"
#include "core/TokenArray.h"
#include "core/WmiQuery.h"

namespace {

// What "wmic <alias> get <property>" prints for the first row: the tool
// writes UTF-16 with a byte-order mark into a pipe.
std::string WmicValue(const std::string& alias, const std::string& property) {
    std::string raw;
    if (OSExecCommand(WinGetSystemDirectory(true) + "wbem\\wmic.exe", alias + " get " + property, raw, true, false) != 0)
        return "<wmic failed>";
    size_t start = raw.size() >= 2 && static_cast<uint8_t>(raw[0]) == 0xFF && static_cast<uint8_t>(raw[1]) == 0xFE ? 2 : 0;
    std::wstring wide;
    for (size_t i = start; i + 1 < raw.size(); i += 2)
        wide += static_cast<wchar_t>(static_cast<uint8_t>(raw[i]) | (static_cast<uint8_t>(raw[i + 1]) << 8));
    CTokenArray lines;
    lines.Split(WideToAnsi(wide), "\r\n");
    std::string value = lines.GetItem(1);  // after the header line
    while (!value.empty() && value.back() == ' ') value.pop_back();
    return value;
}

TEST(WmiQuery, BiosAndProcessorMatchWmic) {
    const struct {
        const char* cls;
        const char* alias;
        const char* property;
    } cases[] = {
        {"Win32_BIOS", "bios", "Manufacturer"},
        {"Win32_BIOS", "bios", "SMBIOSBIOSVersion"},
        {"Win32_Processor", "cpu", "Name"},
        {"Win32_Processor", "cpu", "NumberOfCores"},
        {"Win32_Processor", "cpu", "MaxClockSpeed"},
    };
    for (const auto& c : cases) {
        const std::string ours = WmiQueryText(std::string("SELECT * FROM ") + c.cls, "root\\cimv2", "|", "\n",
                                              {c.property}, 30, false);
        EXPECT_FALSE(ours.empty()) << c.cls << "." << c.property;
        EXPECT_EQ(ours, WmicValue(c.alias, c.property)) << c.cls << "." << c.property;
    }
}

TEST(WmiQuery, CellsKeepTheirPlacesAndRowsFollowTheFlag) {
    CWmiQuery q("root\\cimv2", "SELECT * FROM Win32_Processor", 30, true);
    q.m_Properties = {"Name", "NoSuchProperty", "NumberOfCores"};
    ASSERT_TRUE(q.Execute());
    ASSERT_GE(q.GetRowCount(), 1);
    EXPECT_FALSE(q.GetCell(0, 0).empty());
    EXPECT_EQ(q.GetCell(0, 1), "");
    EXPECT_FALSE(q.GetCell(0, 2).empty());
    EXPECT_EQ(q.m_Cells.size(), 3u * static_cast<size_t>(q.GetRowCount()));
    EXPECT_FALSE(q.TimedOut());

    // Several rows: the row separator goes between them only.
    const std::string all = WmiQueryText("SELECT * FROM Win32_DiskDrive", "root\\cimv2", "|", "#",
                                         {"Model", "Index"}, 30, true);
    const std::string first = WmiQueryText("SELECT * FROM Win32_DiskDrive", "root\\cimv2", "|", "#",
                                           {"Model", "Index"}, 30, false);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.find('#'), std::string::npos);
    EXPECT_EQ(all.compare(0, first.size(), first), 0);
}

TEST(WmiQuery, NoRowsNoText) {
    CWmiQuery q("root\\cimv2", "SELECT * FROM Win32_Processor WHERE Name = 'no such cpu'", 30, true);
    q.m_Properties = {"Name"};
    EXPECT_FALSE(q.Execute());
    EXPECT_EQ(q.GetRowCount(), 0);
    EXPECT_EQ(q.Outcome(), EWmiOutcome::kNoRows);
    // A namespace that does not exist is a failure, not an empty answer. (Wine
    // answers a class that does not exist with no rows; Windows refuses it.)
    CWmiQuery bad("root\\nowhere", "SELECT * FROM Win32_BIOS", 30, true);
    bad.m_Properties = {"Name"};
    EXPECT_FALSE(bad.Execute());
    EXPECT_EQ(bad.Outcome(), EWmiOutcome::kFailed);
    EXPECT_EQ(WmiQueryText("SELECT * FROM Win32_Processor WHERE Name = 'no such cpu'", "root\\cimv2", "|", "\n",
                           {"Name"}, 30, true),
              "");
    // A namespace that does not exist fails to connect.
    EXPECT_EQ(WmiQueryText("SELECT * FROM Win32_BIOS", "root\\nowhere", "|", "\n", {"Manufacturer"}, 30, true), "");
}

}  // namespace
