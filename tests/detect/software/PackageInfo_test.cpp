/*
 * Tests CPackageInfo, an index from file paths to package numbers. Paths are added with a package
 * index. Lookups match regardless of ASCII letter case, and a consuming lookup removes its entry.
 * The fixture logs at trace level so that each test can search for the message a refusal produces.
 */
#include "detect/software/PackageInfo.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/ScanLogger.h"

namespace {

class PackageInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLogLevel(kScanLogTrace);
        m_Logger = StartLogging(false);
    }
    void TearDown() override {
        StopLogging();
        SetLogLevel(kScanLogOff);
    }
    std::string Log() const { return m_Logger->BufferedText(); }
    CScanLogger* m_Logger = nullptr;
    CPackageInfo m_Index;
};

}  // namespace

// Each accepted add returns the new count, first 1 and then 2, and a refusal returns -1. A
// same-path add differing only in case is refused as a duplicate, and the first package stays. An
// empty name is refused before the index is checked, so no negative-index message appears.
TEST_F(PackageInfoTest, AddingRefusesEmptyNegativeAndDuplicates) {
    EXPECT_FALSE(m_Index.IsLoaded());
    EXPECT_EQ(m_Index.AddFileInPackage("C:\\Dir\\A.dll", 3), 1);
    EXPECT_NE(Log().find("CPackageInfo::AddFileInPackage: File c:\\dir\\a.dll added to package 3"), std::string::npos);
    EXPECT_EQ(m_Index.AddFileInPackage("c:\\dir\\a.DLL", 5), -1);
    EXPECT_NE(Log().find("Can not insert duplicated file c:\\dir\\a.DLL into hash table, ignored."), std::string::npos);
    EXPECT_EQ(m_Index.GetPackageIndex("c:\\dir\\a.dll", false), 3);

    EXPECT_EQ(m_Index.AddFileInPackage("", -1), -1);
    EXPECT_NE(Log().find("Empty file name is invalid, ignored."), std::string::npos);
    EXPECT_EQ(Log().find("must not be less than 0"), std::string::npos);
    EXPECT_EQ(m_Index.AddFileInPackage("c:\\x.dll", -1), -1);
    EXPECT_NE(Log().find("package index must not be less than 0. ignored."), std::string::npos);
    EXPECT_EQ(m_Index.AddFileInPackage("c:\\x.dll", 0), 2);
    EXPECT_EQ(m_Index.GetCount(), 2);
}

// A lookup with true removes its entry, so the second such lookup returns -1. Forward slashes and
// a trailing space do not match, and only ASCII letters are folded.
TEST_F(PackageInfoTest, LookupsConsumeEntriesAndCompareOnlyCase) {
    m_Index.AddFileInPackage("c:\\dir\\a.dll", 7);
    m_Index.AddFileInPackage("c:\\dir\\\xC4.dll", 8);
    EXPECT_EQ(m_Index.GetPackageIndex("C:\\DIR\\A.DLL", false), 7);
    EXPECT_EQ(m_Index.GetPackageIndex("c:/dir/a.dll", true), -1);
    EXPECT_EQ(m_Index.GetPackageIndex("c:\\dir\\a.dll ", true), -1);
    // Bytes above 7Fh are not folded.
    EXPECT_EQ(m_Index.GetPackageIndex("c:\\dir\\\xE4.dll", true), -1);
    EXPECT_EQ(m_Index.GetPackageIndex("C:\\DIR\\A.DLL", true), 7);
    EXPECT_EQ(m_Index.GetPackageIndex("C:\\DIR\\A.DLL", true), -1);
    EXPECT_EQ(m_Index.GetCount(), 1);
    m_Index.SortList();
    EXPECT_TRUE(m_Index.IsLoaded());
}

// Results are appended after "kept", and each folder appears once. Only backslashes separate, and
// the names without a folder part yield at most the single empty entry.
TEST_F(PackageInfoTest, DirectoriesAreDistinctAndAppended) {
    for (const char* f : {"c:\\x\\a.dll", "c:\\x\\b.dll", "c:\\y\\z\\c.exe", "bare.dll", "\\lead.dll", "C:/u/v.dll"})
        m_Index.AddFileInPackage(f, 1);
    std::vector<std::string> dirs = {"kept"};
    m_Index.GetDirectories(dirs);
    ASSERT_FALSE(dirs.empty());
    EXPECT_EQ(dirs.front(), "kept");
    std::sort(dirs.begin() + 1, dirs.end());
    EXPECT_EQ(dirs, (std::vector<std::string>{"kept", "", "c:\\x", "c:\\y\\z"}));
}
