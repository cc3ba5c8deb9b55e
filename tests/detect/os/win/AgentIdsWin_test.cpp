// Other agents' identifiers seeded in this Wine prefix (registry values in
// both views, ini and id files on drive C:) through the detector.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwRoot.h"
#include "detect/detector/FakeDetectorHost.h"
#include "detect/detector/win/HWWin32.h"
#include "detect/os/AgentIds.h"
#include "support/TestSupport.h"

namespace {

// Key paths under HKEY_LOCAL_MACHINE; the two LANDesk keys are read in turn, as the registry test
// shows.
const char kSmsKey[] = "Software\\Microsoft\\SMS\\Client\\Configuration\\Client Properties";
const char kLanDeskKey[] = "Software\\LANDesk\\Common Api";
const char kIntelKey[] = "Software\\Intel\\LANDesk\\Common Api";

// Creates the key in the given view (KEY_WOW64_64KEY or KEY_WOW64_32KEY); a failed ASSERT only
// leaves this helper, and the write's result is not checked.
void SetValue(REGSAM view, const char* path, const char* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
}

void SetText(REGSAM view, const char* path, const char* name, const std::string& text) {
    // The size counts the terminating NUL.
    SetValue(view, path, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

// For each view and root, the subtree is emptied through an open handle and then the root key
// itself is removed in that view; roots that don't exist are skipped.
void DeleteSeeds() {
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        for (const char* path : {"Software\\Microsoft\\SMS", "Software\\LANDesk", "Software\\Intel\\LANDesk"}) {
            HKEY key = nullptr;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS) continue;
            RegDeleteTreeA(key, nullptr);
            RegCloseKey(key);
            RegDeleteKeyExA(HKEY_LOCAL_MACHINE, path, view, 0);
        }
    }
}

std::string WindowsFile(const char* name) {
    char dir[MAX_PATH] = {};
    GetWindowsDirectoryA(dir, MAX_PATH);
    return std::string(dir) + "\\" + name;
}

class AgentIdsWin : public ::testing::Test {
protected:
    void SetUp() override {
        // The definitions are global and load once per process, on the first test that finds them
        // empty.
        if (g_HwDefinitions.GetAll().GetCount() == 0) {
            ASSERT_TRUE(CDataFile().ReadHwDefinitions(std::string(TM_SOURCE_DIR) + "/scanner/core/data/vscandef.txt"));
        }
        Clean();
    }
    void TearDown() override { Clean(); }
    // Runs before and after each test, so seeds from one test can't feed the next.
    void Clean() {
        DeleteSeeds();
        std::filesystem::remove(kSmsIniPath);
        std::filesystem::remove(WindowsFile("smscfg.ini"));
        // A null value deletes the variable.
        SetEnvironmentVariableA("LDMS_LOCAL_DIR", nullptr);
    }
    std::string Text(int32_t id) const { return m_Store.GetValueText(id, nullptr); }
    // A value counts as present when it has at least one instance.
    bool Has(int32_t id) const { return m_Store.GetInstanceCount(id) > 0; }

    CHwRoot m_Store;
    CFakeDetectorHost m_Host;
};

TEST_F(AgentIdsWin, SmsIdsFromIniFilesWithoutRegistry) {
    // The root ini gives the first ID and the MIF path, the Windows-folder ini gives the second
    // ID.
    tmtest::WriteFileText(kSmsIniPath, "[SMS]\r\nSMS Unique ID=GUID:AAAA-1111\r\nMachineISVMIFPath=C:\\sms\\mif\r\n");
    tmtest::WriteFileText(WindowsFile("smscfg.ini"),
                          "[Configuration - Client Properties]\r\nSMS Unique Identifier=GUID:BBBB-2222\r\n");
    CHWWin32 detector(m_Store, nullptr, m_Host);
    detector.DetectSmsIdentifiers();
    EXPECT_EQ(Text(agentid::kSMSID1), "GUID:AAAA-1111");
    EXPECT_EQ(Text(agentid::kSMSID2), "GUID:BBBB-2222");
    EXPECT_EQ(Text(agentid::kMIFPath), "C:\\sms\\mif");
    EXPECT_FALSE(Has(agentid::kSMSSystemRole));  // no CCM namespace under Wine
}

TEST_F(AgentIdsWin, SmsRegistryValuesInEitherView) {
    SetText(KEY_WOW64_32KEY, kSmsKey, "SMS Unique Identifier", "GUID:REG-32");
    SetText(KEY_WOW64_64KEY, kSmsKey, "NOIDMIF Directory", "D:\\noidmif");
    tmtest::WriteFileText(WindowsFile("smscfg.ini"),
                          "[Configuration - Client Properties]\r\nSMS Unique Identifier=GUID:NOT-READ\r\n");
    CHWWin32 detector(m_Store, nullptr, m_Host);
    detector.DetectSmsIdentifiers();
    // The 32-bit view's value is read, and the smscfg.ini value is then not used.
    EXPECT_EQ(Text(agentid::kSMSID2), "GUID:REG-32");
    EXPECT_EQ(Text(agentid::kMIFPath), "D:\\noidmif");
    // No root ini was written, so the first ID stays empty.
    EXPECT_FALSE(Has(agentid::kSMSID1));
}

TEST_F(AgentIdsWin, LanDeskIdFromTheAgentFolderFile) {
    tmtest::TempDir dir;
    // Only the Device ID line's value is kept; the line after it is ignored.
    tmtest::WriteFileText(dir.File("LDISCAN.CFG"), "Device ID={7A1B2C3D-0000-1111-2222-333344445555}\r\n{second}\r\n");
    SetEnvironmentVariableA("LDMS_LOCAL_DIR", dir.Path().string().c_str());
    const uint8_t bytes[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    // A valid registry value is seeded too, yet the file's ID wins.
    SetValue(KEY_WOW64_64KEY, kLanDeskKey, "UniqueID", REG_BINARY, bytes, sizeof bytes);
    CHWWin32 detector(m_Store, nullptr, m_Host);
    detector.DetectLanDeskId();
    EXPECT_EQ(Text(agentid::kLANDeskGUID), "{7A1B2C3D-0000-1111-2222-333344445555}");
}

TEST_F(AgentIdsWin, LanDeskIdFromTheRegistry) {
    const uint8_t bytes[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const uint8_t shorter[15] = {};
    // 15 bytes are too short, so the 32-bit Intel key's 16 bytes are used.
    SetValue(KEY_WOW64_64KEY, kLanDeskKey, "UniqueID", REG_BINARY, shorter, sizeof shorter);
    SetValue(KEY_WOW64_32KEY, kIntelKey, "UniqueID", REG_BINARY, bytes, sizeof bytes);
    CHWWin32 detector(m_Store, nullptr, m_Host);
    detector.DetectLanDeskId();
    // The bytes are printed in stored order in lowercase hex, grouped 4-2-2-2-6 in braces.
    EXPECT_EQ(Text(agentid::kLANDeskGUID), "{00010203-0405-0607-0809-0a0b0c0d0e0f}");
}

TEST_F(AgentIdsWin, NothingSeededStoresNothing) {
    CHWWin32 detector(m_Store, nullptr, m_Host);
    detector.DetectSmsIdentifiers();
    detector.DetectLanDeskId();
    for (int32_t id : {agentid::kSMSID1, agentid::kSMSID2, agentid::kMIFPath, agentid::kSMSSystemRole,
                       agentid::kSMSSystemType, agentid::kLANDeskGUID})
        EXPECT_FALSE(Has(id)) << std::hex << id;
}

}  // namespace
