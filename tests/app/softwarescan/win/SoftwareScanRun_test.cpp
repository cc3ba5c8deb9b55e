// The software-detection stage of a real run: tallymond.exe walks the folders
// that "-paths:" names and logs what it found.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/GZipFileOutputStream.h"
#include "support/TestSupport.h"

namespace {

// The embedded configuration with the command-line override allowed, every
// file kept and archives listed.
void WriteWalkConfiguration(const std::string& path) {
    std::string text = tmtest::ReadFileText(std::string(TM_SOURCE_DIR) + "/scanner/app/data/default-config.xml");
    const std::pair<const char*, const char*> swaps[] = {
        {"<cfgAllowCmdLineOverride type=\"enum\" value=\"0\" enumlist=\"0xC00001\">No",
         "<cfgAllowCmdLineOverride type=\"enum\" value=\"1\" enumlist=\"0xC00001\">Yes"},
        {"<cfgStoreByDefault type=\"enum\" value=\"0\" enumlist=\"0xC00001\">No",
         "<cfgStoreByDefault type=\"enum\" value=\"1\" enumlist=\"0xC00001\">Yes"},
        {"value=\"0x6A410080\" enumlist=\"0xC00104\">", "value=\"0xEA410004\" enumlist=\"0xC00104\">"},
    };
    for (const auto& [from, to] : swaps) {
        size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, std::string(from).size(), to);
    }
    CGZipFileOutputStream out(path, "walk.xml");
    out.Write(text.data(), text.size());
    ASSERT_TRUE(out.Close());
}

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
    WriteWalkConfiguration(config);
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
