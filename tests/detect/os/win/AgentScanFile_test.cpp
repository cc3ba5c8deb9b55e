// tallymond.exe with every hardware test on, after seeding another agent's
// files and values and an Oracle home in this prefix: the scan file holds them.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

#include "support/TestSupport.h"

namespace {

// A folder on drive C that Cleanup deletes along with all it holds.
const char kOracleRoot[] = "C:\\tmtest-scan-oracle";

void SetText(REGSAM view, const char* path, const char* name, const std::string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size counts the terminating NUL.
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
}

// Removes the SMS and Oracle keys in both views, the root SMS ini and the Oracle folder, ignoring
// any that are missing.
void Cleanup() {
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        for (const char* path : {"Software\\Microsoft\\SMS", "Software\\Oracle"}) {
            HKEY key = nullptr;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS) continue;
            RegDeleteTreeA(key, nullptr);
            RegCloseKey(key);
            RegDeleteKeyExA(HKEY_LOCAL_MACHINE, path, view, 0);
        }
    }
    std::filesystem::remove("c:\\sms.ini");
    std::filesystem::remove_all(kOracleRoot);
}

// Parent folders are created first, as the inventory paths nest several levels deep.
void Write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    tmtest::WriteFileText(path, text);
}

// The text of the first element of that name.
std::string ElementText(const std::string& xml, const std::string& name) {
    // The name must be followed by a space, so only an element with attributes is found; for
    // <hwOSSMSID1 a="1">X</hwOSSMSID1> the result is "X", and a missing element gives "".
    const size_t start = xml.find("<" + name + " ");
    if (start == std::string::npos) return {};
    const size_t open = xml.find('>', start);
    const size_t close = xml.find('<', open);
    return open == std::string::npos || close == std::string::npos ? std::string() : xml.substr(open + 1, close - open - 1);
}

TEST(AgentScanFile, SeededAgentIdsAndOracleHomeReachTheScanFile) {
    Cleanup();
    const std::string root = kOracleRoot;
    // Both views hold the same values, so either view the scanner reads finds them.
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        SetText(view, "Software\\Microsoft\\SMS\\Client\\Configuration\\Client Properties", "SMS Unique Identifier",
                "GUID:SCAN-REG");
        SetText(view, "Software\\Oracle", "inst_loc", root + "\\oraInventory");
    }
    Write("c:\\sms.ini", "[SMS]\r\nSMS Unique ID=GUID:SCAN-INI\r\n");
    // The central inventory points to a single home, root\db, whose comps.xml lists one top-level
    // component.
    Write(root + "\\oraInventory\\ContentsXML\\inventory.xml",
          "<INVENTORY><HOME_LIST><HOME LOC=\"" + root + "\\db\"/></HOME_LIST></INVENTORY>");
    Write(root + "\\db\\inventory\\ContentsXML\\comps.xml",
          "<PRD_LIST><TL_LIST><COMP NAME=\"oracle.client\" VER=\"19.0.0.0.0\"><EXT_NAME>Oracle Client 19c</EXT_NAME>"
          "</COMP></TL_LIST><COMP_LIST/></PRD_LIST>");

    tmtest::TempDir dir;
    const std::string base = dir.File("scan");
    const uint32_t rc = tmtest::RunScanner("-log:debug \"-l:" + base + "\"", 300000);
    // Seeds are removed before the result is checked, so a failed run leaves nothing behind.
    Cleanup();
    ASSERT_EQ(rc, 0u);
    const std::string xml = tmtest::ReadGzipText(base + ".xsf");
    ASSERT_FALSE(xml.empty());
    // The operating-system step calls these sub-steps: its own values must be there.
    ASSERT_NE(xml.find("<hwOSBaseDir"), std::string::npos) << "no operating-system values in the scan file";
    // The first ID comes from the root ini and the second from the registry.
    EXPECT_EQ(ElementText(xml, "hwOSSMSID1"), "GUID:SCAN-INI");
    EXPECT_EQ(ElementText(xml, "hwOSSMSID2"), "GUID:SCAN-REG");
    // The component's display name is followed by " (TL)", matching the TL_LIST it sits in.
    EXPECT_NE(xml.find(">Oracle Client 19c (TL)<"), std::string::npos);
}

}  // namespace
