// The software-detection stage of a real run: tallymond.exe walks the folders
// that "-paths:" names and logs what it found.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/softwarescan/win/WalkConfiguration.h"
#include "support/TestSupport.h"

namespace {

TEST(SoftwareScanRun, PathsOptionWalksTheNamedFoldersOnly) {
    tmtest::TempDir dir;
    const auto tree = dir.Path() / "tree";
    std::filesystem::create_directories(tree / "sub" / "deeper");
    std::filesystem::create_directories(dir.Path() / "outside");
    tmtest::WriteFileText((tree / "a.txt").string(), "a");
    tmtest::WriteFileText((tree / "sub" / "b.txt").string(), "bb");
    tmtest::WriteFileText((tree / "sub" / "deeper" / "c.txt").string(), "ccc");
    tmtest::WriteFileText((dir.Path() / "outside" / "not.txt").string(), "no");
    const std::string config = dir.File("walk.cxz");
    tmtest::WriteWalkConfiguration(config);
    if (HasFatalFailure()) return;

    const std::string base = dir.File("scan");
    // At the default level the walk's folder lines reach the console only.
    ASSERT_EQ(tmtest::RunScanner("-log:debug -cfg:\"" + config + "\" -paths:\"" + tree.string() + "\" -l:\"" + base +
                                 "\""),
              0u);
    const std::string log = tmtest::ReadFileText(base + ".log");
    EXPECT_NE(log.find("Scanning these volumes ( Command Line ):"), std::string::npos) << log;
    EXPECT_NE(log.find("total scanned files: 3\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" - software scan complete"), std::string::npos) << log;
    EXPECT_NE(log.find((tree / "sub" / "deeper").string() + "\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("outside"), std::string::npos) << log;
    EXPECT_EQ(log.find("Warning"), std::string::npos) << log;
}

}  // namespace
