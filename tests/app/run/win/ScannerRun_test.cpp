// Runs the real tallymond.exe as a child process under Wine.
#include <gtest/gtest.h>

#include <windows.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/TestSupport.h"

namespace {

bool IsStampedLine(const std::string& line) {
    const std::string shape = "[dddd-dd-dd dd:dd:dd] ";
    if (line.size() < shape.size()) return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        bool ok = shape[i] == 'd' ? isdigit(static_cast<unsigned char>(line[i])) != 0 : line[i] == shape[i];
        if (!ok) return false;
    }
    return true;
}

TEST(ScannerRun, PlainRunExitsZeroWithStampedCrLfLog) {
    tmtest::TempDir dir;
    std::string base = dir.File("scan");
    ASSERT_EQ(tmtest::RunScanner("-l:\"" + base + "\""), 0u);
    std::string log = tmtest::ReadFileText(base + ".log");
    ASSERT_FALSE(log.empty());
    ASSERT_EQ(log.substr(log.size() - 2), "\r\n");
    std::istringstream lines(log);
    std::string line;
    int count = 0;
    while (std::getline(lines, line, '\n')) {
        ++count;
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\r') << line;
        EXPECT_TRUE(IsStampedLine(line)) << line;
    }
    EXPECT_GT(count, 5);
    EXPECT_NE(log.find("Logging started\r\n"), std::string::npos);
    EXPECT_NE(log.find("Logging ended\r\n"), std::string::npos);
    EXPECT_NE(log.find("] end of scan\r\n"), std::string::npos);
    EXPECT_NE(log.find("] exit: rc = 0 (SUCCESS)\r\n"), std::string::npos) << log;
    // Without "-v" the local scan file is hidden, system and read-only.
    const DWORD attributes = GetFileAttributesA((base + ".xsf").c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    const DWORD hidden = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;
    EXPECT_EQ(attributes & hidden, hidden);
}

// A folder stands in for a share: the shipped configuration plus "Save
// Offsite" to it, the file name from the command line.
TEST(ScannerRun, OffsiteCopyToAFolderMatchesTheLocalScan) {
    tmtest::TempDir dir;
    const std::string share = dir.File("share");
    std::filesystem::create_directories(share);
    std::string doc = tmtest::ReadFileText(std::string(TM_SOURCE_DIR) + "/scanner/app/data/default-config.xml");
    const std::pair<std::string, std::string> edits[] = {
        {"value=\"0x6A410080\"", "value=\"0x7A410080\""},  // the first byte gains "Save Offsite"
        {"<cfgPCSavePath type=\"string\"></cfgPCSavePath>", "<cfgPCSavePath type=\"string\">" + share + "</cfgPCSavePath>"},
        {"<cfgAssetNumberSource type=\"enum\" value=\"0\"", "<cfgAssetNumberSource type=\"enum\" value=\"1\""},
    };
    for (const auto& [from, to] : edits) {
        const size_t at = doc.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        doc.replace(at, from.size(), to);
    }
    gzFile f = gzopen(dir.File("share.cxz").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    gzwrite(f, doc.data(), static_cast<unsigned>(doc.size()));
    gzclose(f);
    tmtest::WriteFileText(share + "\\PC9.xsf", "last week's scan");

    const std::string base = dir.File("scan");
    ASSERT_EQ(tmtest::RunScanner("-v \"-cfg:" + dir.File("share.cxz") + "\" \"-l:" + base + "\" -o:PC9.xsf"), 0u);
    const auto local = tmtest::ReadFileBytes(base + ".xsf");
    EXPECT_GT(local.size(), 100u);
    EXPECT_TRUE(tmtest::ReadFileBytes(share + "\\PC9.xsf") == local);
    for (const auto& entry : std::filesystem::directory_iterator(share))
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();
    EXPECT_NE(tmtest::ReadFileText(base + ".log").find("] exit: rc = 0 (SUCCESS)\r\n"), std::string::npos);
}

struct ExitCase {
    const char* args;
    DWORD code;
};

TEST(ScannerRun, ExitCodes) {
    tmtest::TempDir dir;
    const ExitCase cases[] = {
        {"-prmscan:Z:\\no\\such\\file.bin", 4},
        {"-?", 3},
        {"-nosuchoption", 3},
        {"-log:loud", static_cast<DWORD>(-1)},
        {"-l:Z:\\no\\such\\folder\\scan", static_cast<DWORD>(-1)},
    };
    for (const ExitCase& c : cases) EXPECT_EQ(tmtest::RunScanner(c.args), c.code) << c.args;
}

TEST(ScannerRun, MissingDataFileCreatesNoLogFile) {
    tmtest::TempDir dir;
    std::string base = dir.File("scan");
    ASSERT_EQ(tmtest::RunScanner("-prmscan:Z:\\no\\such\\file.bin -l:\"" + base + "\""), 4u);
    EXPECT_FALSE(std::filesystem::exists(base + ".log"));
}

// Every run that ends with a failure says why in an error line of its log.
TEST(ScannerRun, EveryFailureNamesItsCause) {
    tmtest::TempDir dir;
    std::filesystem::create_directories(dir.Path() / "folder.xsf");
    struct Case {
        std::string args;
        std::string log;
        DWORD code;
        const char* cause;
    } cases[] = {
        {"-v \"-l:" + dir.File("folder") + "\"", dir.File("folder.log"), static_cast<DWORD>(-1), "cannot replace"},
        {"-v -t:Z:\\proc \"-l:" + dir.File("temp") + "\"", dir.File("temp.log"), 4,
         "Cannot create temporary external storage file"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tmtest::RunScanner(c.args), c.code) << c.args;
        const std::string log = tmtest::ReadFileText(c.log);
        EXPECT_NE(log.find("] Error: "), std::string::npos) << c.args << "\n" << log;
        EXPECT_NE(log.find(c.cause), std::string::npos) << c.args << "\n" << log;
    }
}

// A local scan path longer than the plain form allows, with the longest
// name a file may have: the scan and its log are written, nothing is left
// in a partial file. One character more is refused before the scan.
TEST(ScannerRun, LongLocalNamesAreSavedOrRefusedAtOnce) {
    tmtest::TempDir dir;
    const std::filesystem::path folder = dir.Path() / std::string(40, 'l');
    std::filesystem::create_directories(folder);
    const std::string base = (folder / std::string(251, 'n')).string();
    ASSERT_GT(base.size() + 4, 300u);
    ASSERT_EQ(tmtest::RunScanner("-v \"-l:" + base + "\""), 0u);
    EXPECT_FALSE(tmtest::ReadGzipText(base + ".xsf").empty());
    EXPECT_NE(tmtest::ReadFileText(base + ".log").find("exit: rc = 0 (SUCCESS)"), std::string::npos);
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++entries;
        EXPECT_NE(entry.path().extension(), ".part") << entry.path().string();
    }
    EXPECT_EQ(entries, 2u);

    std::string output;
    const std::string tooLong = (folder / std::string(252, 'm')).string();
    EXPECT_EQ(tmtest::RunProgramCapture(tmtest::WindowsPath(std::string(TM_BINARY_DIR) + "/scanner/app/tallymond.exe"),
                                        "-many -v \"-l:" + tooLong + "\"", output),
              static_cast<uint32_t>(-1));
    EXPECT_NE(output.find("Invalid value for parameter -l"), std::string::npos) << output;
    EXPECT_NE(output.find("exit: rc = -1"), std::string::npos) << output;
    EXPECT_EQ(output.find("hardware detection"), std::string::npos) << output;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_NE(entry.path().filename().string().substr(0, 1), "m") << entry.path().string();
}

}  // namespace
