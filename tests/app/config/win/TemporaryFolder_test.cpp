// The run's temporary folder, in real runs of tallymond.exe: TMP and TEMP
// naming no usable folder give way to the Windows temporary folder with one
// warning that says why; a "-t:" folder is the one used or an error, never
// replaced by another.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/softwarescan/win/WalkConfiguration.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::string Listing(const fs::path& folder) {
    std::string names;
    for (const auto& entry : fs::directory_iterator(folder)) names += entry.path().filename().string() + " ";
    return names;
}

class TemporaryFolder : public ::testing::Test {
protected:
    void SetUp() override {
        m_Config = m_Dir.File("walk.cxz");
        tmtest::WriteWalkConfiguration(m_Config);
        fs::create_directories(m_Dir.Path() / "walk");
        tmtest::WriteFileText((m_Dir.Path() / "walk" / "only.txt").string(), "only");
    }
    std::wstring Common() const {
        return L"-v -log:debug \"-cfg:" + fs::path(m_Config).wstring() + L"\" \"-paths:" +
               (m_Dir.Path() / "walk").wstring() + L"\" ";
    }
    std::wstring ScanOption(const std::string& name) const {
        return L"\"-l:" + (m_Dir.Path() / name).wstring() + L"\"";
    }

    tmtest::TempDir m_Dir;
    std::string m_Config;
};

// A folder that does not exist, a file, or a folder in which no file can be
// made: the run scans into the Windows temporary folder and says so once (the
// run makes several temporary files).
TEST_F(TemporaryFolder, EnvironmentFolderGivesWayOnceAndSaysWhy) {
    tmtest::WriteFileText(m_Dir.File("file.txt"), "x");
    const struct Case {
        fs::path folder;
        const char* name;
        const char* reason;
    } cases[] = {
        {m_Dir.Path() / "missing", "missing", "does not exist"},
        {m_Dir.Path() / L"\u65e5\u672cmissing", "cjk", "does not exist"},
        {m_Dir.Path() / "file.txt", "file", "is not a folder"},
        // The host's process table: a folder where nobody, not even Wine
        // acting as root, makes a file.
        {L"Z:\\proc", "proc", "cannot be written to"},
    };
    for (const Case& c : cases) {
        tmtest::ScopedEnvironment environment;
        environment.Set(L"TMPDIR", nullptr);
        environment.Set(L"TMP", c.folder.wstring().c_str());
        environment.Set(L"TEMP", c.folder.wstring().c_str());
        EXPECT_EQ(tmtest::RunScannerW(Common() + ScanOption(c.name)), 0u) << c.name << ": " << Listing(m_Dir.Path());
        EXPECT_TRUE(fs::exists(m_Dir.Path() / (std::string(c.name) + ".xsf"))) << Listing(m_Dir.Path());
        const std::string log = ReadAll(m_Dir.Path() / (std::string(c.name) + ".log"));
        EXPECT_EQ(CountOf(log, "Warning: CScannerApp::CreateTempFile: the temporary folder"), 1u) << log;
        EXPECT_EQ(CountOf(log, std::string(" ") + c.reason + "; temporary files go to"), 1u) << log;
        EXPECT_EQ(CountOf(log, "has no name in the active code page"), 0u) << log;
        EXPECT_NE(log.find("total scanned files: 1\r\n"), std::string::npos) << log;
    }
    EXPECT_FALSE(fs::exists(m_Dir.Path() / "missing"));
}

// A "-t:" folder longer than the temporary-name call takes is refused when the
// command line is read, before any detection, and leaves nothing behind.
TEST_F(TemporaryFolder, TooLongOptionFolderIsRefusedAtOnce) {
    const std::string folder = m_Dir.File(std::string(250, 't'));
    const std::string exe = tmtest::WindowsPath(std::string(TM_BINARY_DIR) + "/scanner/app/tallymond.exe");
    std::string output;
    const std::string args = "-many -v \"-cfg:" + m_Config + "\" \"-l:" + m_Dir.File("long") + "\" \"-t:" + folder + "\"";
    EXPECT_EQ(tmtest::RunProgramCapture(exe, args, output), static_cast<uint32_t>(-1)) << output;
    EXPECT_NE(output.find("Invalid value for parameter -t"), std::string::npos) << output;
    EXPECT_EQ(output.find("hardware detection"), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(m_Dir.Path() / "long.xsf")) << Listing(m_Dir.Path());
}

// A "-t:" folder in which no file can be made is the one used all the same:
// the scan fails where it is first needed, and no other folder stands in.
TEST_F(TemporaryFolder, UnwritableOptionFolderIsNeverReplaced) {
    EXPECT_EQ(tmtest::RunScannerW(Common() + ScanOption("proc") + L" -t:Z:\\proc"), 4u);
    EXPECT_FALSE(fs::exists(m_Dir.Path() / "proc.xsf")) << Listing(m_Dir.Path());
    const std::string log = ReadAll(m_Dir.Path() / "proc.log");
    EXPECT_EQ(CountOf(log, "temporary files go to"), 0u) << log;
    EXPECT_NE(log.find("Z:\\proc\\scx"), std::string::npos) << log;
}

// A "-t:" folder that does not exist is the same error whether its name is
// ASCII or outside the code page (reached through a variable): reported,
// and the scan fails where the folder is first used; no other folder
// stands in for it.
TEST_F(TemporaryFolder, MissingOptionFolderIsTheSameErrorWhateverItsName) {
    tmtest::ScopedEnvironment environment;
    environment.Set(L"TM_CJK_TEMP", (m_Dir.Path() / L"\u65e5\u672cmissing").wstring().c_str());
    const struct Case {
        std::wstring option;
        const char* name;
    } cases[] = {
        {L"\"-t:" + (m_Dir.Path() / "missing").wstring() + L"\"", "ascii"},
        {L"-t:%TM_CJK_TEMP%", "cjk"},
    };
    uint32_t codes[2] = {};
    for (int i = 0; i < 2; ++i) {
        const Case& c = cases[i];
        codes[i] = tmtest::RunScannerW(Common() + ScanOption(c.name) + L" " + c.option);
        EXPECT_FALSE(fs::exists(m_Dir.Path() / (std::string(c.name) + ".xsf"))) << Listing(m_Dir.Path());
        const std::string log = ReadAll(m_Dir.Path() / (std::string(c.name) + ".log"));
        EXPECT_EQ(CountOf(log, "Error: File or path not found"), 1u) << log;
        EXPECT_EQ(CountOf(log, "temporary files go to"), 0u) << log;
    }
    EXPECT_EQ(codes[0], 4u);
    EXPECT_EQ(codes[1], codes[0]);
}

}  // namespace
