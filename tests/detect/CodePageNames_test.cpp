// Folder and program names in a double-byte code page read by characters in
// the detection: 表 (95 5C) and ソ (83 5C) under code page 932 end in the
// byte of "\", which is then no separator and no backslash to escape.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "detect/devices/Printers.h"
#include "detect/network/NetworkText.h"
#include "detect/os/CommandLine.h"
#include "detect/os/DriverFileDetection.h"
#include "detect/os/OsValues.h"
#include "detect/os/UserProfileRules.h"
#include "detect/software/PackageInfo.h"
#include "detect/software/SoftwareIdTags.h"
#include "support/DoubleByteCodePage.h"

namespace {

const std::string kHyo = "\x95\x5C";                     // 表
const std::string kSofuto = "\x83\x5C\x83\x74\x83\x67";  // ソフト
const std::string kA = "\x83\x41";                       // ア: a second byte that is "A"

class CodePageNames : public ::testing::Test {
protected:
    tmtest::ScopedLeadBytes m_LeadBytes{tmtest::IsLeadByte932};
};

// The folder of a file association's program, and which folders are taken.
std::string SameText(const std::string& text) { return text; }
bool IsFakeDirectory(const std::string& path) {
    return path == "C:\\Program Files\\" + kSofuto || path == "C:\\" + kHyo || path == kHyo + "x";
}

TEST_F(CodePageNames, AssociatedProgramFolders) {
    const SAssociationServices services{SameText, IsFakeDirectory, SameText};
    const struct {
        std::string command, directory;
    } cases[] = {
        {"\"C:\\Program Files\\" + kSofuto + "\\" + kHyo + ".exe\" \"%1\"", "C:\\Program Files\\" + kSofuto},
        {"C:\\" + kHyo + "\\run.exe %1", "C:\\" + kHyo},
        {kHyo + "x\\run.exe", kHyo + "x"},
    };
    for (const auto& c : cases) EXPECT_EQ(GetCommandDirectory(c.command, services), c.directory) << c.command;
    // The last is relative: its second byte only looks like "\".
    std::vector<std::string> dirs;
    for (const auto& c : cases) AddAssociatedDirectory(c.command, dirs, services);
    EXPECT_EQ(dirs, (std::vector<std::string>{"C:\\Program Files\\" + kSofuto, "C:\\" + kHyo}));
}

TEST_F(CodePageNames, CommandLinesSplitAsPlainOnes) {
    SCommandLineHost host;
    const struct {
        std::string text, program, arguments;
    } cases[] = {
        {"C:\\x\\a bc", "C:\\x\\a", "bc"},
        {"C:\\x\\a b" + kHyo, "C:\\x\\a", "b" + kHyo},
        {"C:\\" + kSofuto + "\\" + kHyo + ".exe /s", "C:\\" + kSofuto + "\\" + kHyo + ".exe", "/s"},
    };
    for (const auto& c : cases) {
        std::string arguments;
        EXPECT_EQ(SplitCommandLineText(c.text, arguments, host), c.program) << c.text;
        EXPECT_EQ(arguments, c.arguments) << c.text;
    }
}

TEST_F(CodePageNames, DriverFolderJoins) {
    EXPECT_EQ(CDeviceDriverFileDetection::JoinPath("C:\\Windows\\" + kHyo, "x.sys"),
              "C:\\Windows\\" + kHyo + "\\x.sys");
    EXPECT_EQ(CDeviceDriverFileDetection::JoinPath("C:\\Windows\\", "\\x.sys"), "C:\\Windows\\x.sys");
}

TEST_F(CodePageNames, PackageFolders) {
    CPackageInfo packages;
    packages.AddFileInPackage("c:\\" + kSofuto + "\\" + kHyo, 1);
    packages.AddFileInPackage("c:\\" + kHyo + "\\a.dll", 2);
    std::vector<std::string> dirs;
    packages.GetDirectories(dirs);
    std::sort(dirs.begin(), dirs.end());
    std::vector<std::string> expected = {"c:\\" + kSofuto, "c:\\" + kHyo};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dirs, expected);
}

// ア (83 41) and ヂ (83 61) differ only in a second byte that a byte-wise
// fold reads as a letter: two files, two printers.
TEST_F(CodePageNames, NamesWhoseSecondBytesFoldAlikeStayApart) {
    const std::string kDi = "\x83\x61";  // ヂ
    CPackageInfo packages;
    packages.AddFileInPackage("C:\\" + kA + "\\x.dll", 1);
    EXPECT_EQ(packages.GetPackageIndex("c:\\" + kDi + "\\X.DLL", false), -1);
    EXPECT_EQ(packages.GetPackageIndex("c:\\" + kA + "\\X.DLL", false), 1);

    SPrinterRecord printer;
    printer.name = kA + " Jet";
    EXPECT_FALSE(IsDefaultPrinter(printer, kDi + " JET"));
    EXPECT_TRUE(IsDefaultPrinter(printer, kA + " JET"));
}

TEST_F(CodePageNames, TagFolderSpellingsFoldByCharacters) {
    const struct {
        std::string spelling, folded;
    } cases[] = {
        {"C:\\" + kHyo + "\\App", "c:\\" + kHyo + "\\app"},
        {"C:\\" + kHyo + "\\", "c:\\" + kHyo},
        {"C:\\" + kA + "\\B", "c:\\" + kA + "\\b"},  // the second byte is no letter
        {"\\\\Srv\\" + kSofuto + "\\X", "\\\\srv\\" + kSofuto + "\\x"},
    };
    for (const auto& c : cases) EXPECT_EQ(FoldedFolderSpelling(c.spelling), c.folded) << c.spelling;
    // A folder ending in 表 and one where 表 continues with "x" stay apart.
    EXPECT_NE(FoldedFolderSpelling("C:\\" + kHyo + "\\x"), FoldedFolderSpelling("C:\\" + kHyo + "x"));
}

TEST_F(CodePageNames, QueryLiteralsEscapeOnlyWholeCharacters) {
    EXPECT_EQ(EscapeWqlString(kHyo + "'" + kSofuto + "\\"), kHyo + "\\'" + kSofuto + "\\\\");
    EXPECT_EQ(GroupUserQuery("PC1", kHyo),
              "SELECT * FROM Win32_GroupUser WHERE ( GroupComponent = "
              "\"Win32_Account.Domain='PC1',Name='" + kHyo + "'\" )");
}

}  // namespace
