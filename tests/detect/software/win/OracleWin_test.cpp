// Oracle homes seeded in this Wine prefix (registry pointer in both views,
// inventory files on drive C:) through the detector's sub-step.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/HwIndex.h"
#include "detect/detector/FakeDetectorHost.h"
#include "detect/detector/win/HWWin32.h"
#include "detect/software/OraInventory.h"
#include "detect/software/PackageInfo.h"
#include "detect/software/win/OracleWin.h"
#include "../OraFixture.h"

namespace {

const char kRoot[] = "C:\\tmtest-oracle";

// Creates or opens HKLM\Software\Oracle in the given registry view and writes inst_loc there. If
// the key cannot be created, the ASSERT fails the test and returns from this helper before
// anything is written.
void SetInstLoc(REGSAM view, const std::string& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Oracle", 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    // The size counts one byte past the text, so the stored REG_SZ keeps its terminating null.
    RegSetValueExA(key, "inst_loc", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
}

void DeleteOracleKey() {
    // The key is removed from both views because either one may hold a value from an earlier run.
    // The results are ignored, since the key is often absent.
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) RegDeleteKeyExA(HKEY_LOCAL_MACHINE, "Software\\Oracle", view, 0);
}

void WriteFile(const std::string& path, const std::string& text) {
    // Creates each missing parent folder first, so the deep inventory paths below can be written
    // in one call.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    tmtest::WriteFileText(path, text);
}

// A host that keeps a package index, as the application's does.
class CPackageHost : public CFakeDetectorHost {
public:
    // Hands the detector this host's own index, so the test can count the package files it
    // records.
    CPackageInfo* GetPackageInfo() override { return &m_Packages; }
    CPackageInfo m_Packages;
};

class OracleWin : public OraTest {
protected:
    // Both registry views and the file tree are cleared before each test as well as after it, so a
    // run that stopped early leaves nothing behind.
    void SetUp() override {
        OraTest::SetUp();
        DeleteOracleKey();
        std::filesystem::remove_all(kRoot);
    }
    void TearDown() override {
        DeleteOracleKey();
        std::filesystem::remove_all(kRoot);
    }
};

// With no key the result is empty. A 32-bit value alone is returned, and once the 64-bit view is
// set, its value is the one returned.
TEST_F(OracleWin, InstLocFromThe64BitViewElseThe32BitView) {
    EXPECT_EQ(ReadOracleInstLoc("HKEY_LOCAL_MACHINE\\Software\\Oracle"), "");
    SetInstLoc(KEY_WOW64_32KEY, "C:\\inv32");
    EXPECT_EQ(ReadOracleInstLoc("HKEY_LOCAL_MACHINE\\Software\\Oracle"), "C:\\inv32");
    SetInstLoc(KEY_WOW64_64KEY, "C:\\inv64");
    EXPECT_EQ(ReadOracleInstLoc("HKEY_LOCAL_MACHINE\\Software\\Oracle"), "C:\\inv64");
}

TEST_F(OracleWin, SeededHomeBecomesInstalledApplicationsAndPackageFiles) {
    const std::string root = kRoot;
    // The 64-bit view last: a 32-bit Windows has one view, which it then holds.
    SetInstLoc(KEY_WOW64_32KEY, root + "\\oraInventory32");
    SetInstLoc(KEY_WOW64_64KEY, root + "\\oraInventory");
    WriteFile(root + "\\oraInventory\\ContentsXML\\inventory.xml",
              "<INVENTORY><HOME_LIST><HOME NAME=\"OraDb11g_home1\" LOC=\"" + root + "\\db\"/></HOME_LIST></INVENTORY>");
    // This inventory points at db32, which is created below as an empty folder with no inventory
    // files.
    WriteFile(root + "\\oraInventory32\\ContentsXML\\inventory.xml",
              "<INVENTORY><HOME_LIST><HOME LOC=\"" + root + "\\db32\"/></HOME_LIST></INVENTORY>");
    WriteFile(root + "\\db\\inventory\\ContentsXML\\comps.xml", kCompsXml);
    WriteFile(root + "\\db\\inventory\\Components21\\oracle.server\\11.2.0.1.0\\fastCopyLog.xml",
              "<FILES><D><F>%ORACLE_HOME%//bin/oracle.exe</F></D></FILES>");
    std::filesystem::create_directories(root + "\\db32");

    CPackageHost host;
    CHWWin32 detector(m_Store, nullptr, host);
    // The index starts at 2, and the check below expects it to end 7 records later, at 2 + 7 = 9.
    // The records read afterwards lie in that range.
    CHwIndex index = CHwIndex::Single(2);
    CAppInfoHash apps;
    detector.DetectOracleProducts(index, apps);
    EXPECT_EQ(index.GetAt(1), 2 + 7);  // two top-level and five installed components
    EXPECT_EQ(Text(appid::kName, 2), "Oracle Database 11g (TL)");
    EXPECT_EQ(Text(appid::kDescription, 2), "EE");
    EXPECT_EQ(Text(appid::kName, 4), "Oracle Database 11g");
    EXPECT_EQ(Text(appid::kPackageType, 4), "Oracle App");
    EXPECT_EQ(Text(appid::kPublisher, 4), "Oracle");
    EXPECT_EQ(Text(appid::kDescription, 5), "EE");  // the patch
    EXPECT_EQ(host.m_Packages.GetCount(), 1);
    // The fastCopyLog entry %ORACLE_HOME%//bin/oracle.exe is expected to resolve to
    // root\db\bin\oracle.exe and to map to record 4, the installed home.
    EXPECT_EQ(host.m_Packages.GetPackageIndex(root + "\\db\\bin\\oracle.exe", false), 4);

    // The file lists are not read when their test is off.
    CHwRoot store;
    CPackageHost quiet;
    quiet.m_CmdLine.SetBit(52);
    CHWWin32 second(store, nullptr, quiet);
    // A fresh store and an index starting at 0 must end at 0 + 7, so the same seven records are
    // found even without the file lists.
    CHwIndex again = CHwIndex::Single(0);
    second.DetectOracleProducts(again, apps);
    EXPECT_EQ(again.GetAt(1), 7);
    EXPECT_EQ(quiet.m_Packages.GetCount(), 0);
}

}  // namespace
