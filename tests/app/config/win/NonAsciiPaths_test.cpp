// Path options with characters beyond ASCII reach tallymond.exe intact; ones
// the active code page cannot hold are refused, never replaced by the
// current folder.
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

std::string ReadWide(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteWide(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Names of the files directly in folder.
std::string Listing(const fs::path& folder) {
    std::string names;
    for (const auto& entry : fs::directory_iterator(folder)) names += entry.path().filename().string() + " ";
    return names;
}

class NonAsciiPaths : public ::testing::Test {
protected:
    void SetUp() override {
        // The working folder holds a script and files that must stay unused.
        m_Cwd = m_Dir.Path() / "cwd";
        fs::create_directories(m_Cwd);
        WriteWide(m_Cwd / "postscan.cmd", "@echo ran>cwd-ran.txt\r\n");
        WriteWide(m_Cwd / "cwd1.txt", "1");
        WriteWide(m_Cwd / "cwd2.txt", "2");
        m_Config = m_Dir.File("walk.cxz");
        tmtest::WriteWalkConfiguration(m_Config);
    }

    tmtest::TempDir m_Dir;
    fs::path m_Cwd;
    std::string m_Config;
};

// "ä" and "€" are both in code page 1252; "€" is not in Latin-1 either.
TEST_F(NonAsciiPaths, EveryPathOptionKeepsItsFolder) {
    const fs::path home = m_Dir.Path() / L"sc\u00e4n \u20ac";
    fs::create_directories(home / "walk");
    fs::create_directories(home / "tmp");
    WriteWide(home / "postscan.cmd", "@echo ran>home-ran.txt\r\n");
    WriteWide(home / "walk" / "only.txt", "only");

    const std::wstring args = L"-v -log:debug \"-cfg:" + fs::path(m_Config).wstring() + L"\" \"-l:" +
                              (home / "scan").wstring() + L"\" \"-scripts:" + home.wstring() + L"\" \"-t:" +
                              (home / "tmp").wstring() + L"\" \"-paths:" + (home / "walk").wstring() + L"\"";
    ASSERT_EQ(tmtest::RunScannerW(args, m_Cwd.wstring()), 0u) << Listing(m_Cwd);

    EXPECT_TRUE(fs::exists(home / "scan.xsf")) << Listing(home);
    EXPECT_TRUE(fs::exists(home / "home-ran.txt")) << Listing(home);
    EXPECT_FALSE(fs::exists(m_Cwd / "cwd-ran.txt"));
    EXPECT_FALSE(fs::exists(m_Cwd / ".xsf")) << Listing(m_Cwd);
    EXPECT_FALSE(fs::exists(m_Dir.Path() / "..xsf")) << Listing(m_Dir.Path());
    const std::string log = ReadWide(home / "scan.log");
    EXPECT_NE(log.find("total scanned files: 1\r\n"), std::string::npos) << log;
    // The "-t:" folder took the run's temporary files, not the working folder.
    EXPECT_NE(log.find("tmp\\scx"), std::string::npos) << log;
    EXPECT_EQ(log.find("cwd1.txt"), std::string::npos) << log;
    EXPECT_NE(log.find("exit: rc = 0 (SUCCESS)"), std::string::npos) << log;
}

// Characters outside code page 1252 cannot be named to the narrow file
// functions: the run is refused, and nothing lands in the working folder.
TEST_F(NonAsciiPaths, CharactersOutsideTheCodePageAreRefused) {
    const fs::path cjk = m_Dir.Path() / L"\u626b\u63cf";
    fs::create_directories(cjk);
    const std::wstring options[] = {L"-l:" + (cjk / "scan").wstring(), L"-scripts:" + cjk.wstring(),
                                    L"-t:" + cjk.wstring(), L"-paths:" + cjk.wstring()};
    const std::string before = Listing(m_Cwd);
    for (const std::wstring& option : options) {
        const std::wstring args = L"-v \"-cfg:" + fs::path(m_Config).wstring() + L"\" \"" + option + L"\"";
        EXPECT_EQ(tmtest::RunScannerW(args, m_Cwd.wstring()), static_cast<uint32_t>(-1));
        EXPECT_EQ(Listing(m_Cwd), before);
        EXPECT_TRUE(fs::is_empty(cjk));
    }
}

// A temporary folder named outside code page 1252, from TMP and TEMP or
// given by its short name with "-t:", is reached by its short name: the scan
// runs and is written.
TEST_F(NonAsciiPaths, TemporaryFolderOutsideTheCodePageIsReachedByItsShortName) {
    const fs::path cjk = m_Dir.Path() / L"\u65e5\u672ctemp";
    fs::create_directories(cjk);
    fs::create_directories(m_Dir.Path() / "walk");
    WriteWide(m_Dir.Path() / "walk" / "only.txt", "only");
    wchar_t shortPath[MAX_PATH] = {};
    const DWORD n = GetShortPathNameW(cjk.c_str(), shortPath, MAX_PATH);
    ASSERT_TRUE(n > 0 && n < MAX_PATH);
    const std::string shortFolder(shortPath, shortPath + n);  // short names are ASCII
    const std::wstring common = L"-v -log:debug \"-cfg:" + fs::path(m_Config).wstring() + L"\" \"-paths:" +
                                (m_Dir.Path() / "walk").wstring() + L"\" ";
    const std::wstring runs[] = {
        common + L"\"-l:" + (m_Dir.Path() / "env").wstring() + L"\"",
        common + L"\"-l:" + (m_Dir.Path() / "option").wstring() + L"\" \"-t:" +
            std::wstring(shortFolder.begin(), shortFolder.end()) + L"\"",
    };
    for (const std::wstring& args : runs) {
        tmtest::ScopedEnvironment environment;
        const bool fromEnvironment = &args == &runs[0];
        if (fromEnvironment) {
            environment.Set(L"TMPDIR", nullptr);
            environment.Set(L"TMP", cjk.wstring().c_str());
            environment.Set(L"TEMP", cjk.wstring().c_str());
        }
        ASSERT_EQ(tmtest::RunScannerW(args, m_Cwd.wstring()), 0u) << Listing(m_Dir.Path());
        const std::string name = fromEnvironment ? "env" : "option";
        EXPECT_TRUE(fs::exists(m_Dir.Path() / (name + ".xsf"))) << Listing(m_Dir.Path());
        const std::string log = ReadWide(m_Dir.Path() / (name + ".log"));
        EXPECT_NE(log.find("total scanned files: 1\r\n"), std::string::npos) << log;
        // The software scan's temporary file went to the folder, by its short name.
        EXPECT_NE(log.find(shortFolder + "\\scx"), std::string::npos) << log;
        EXPECT_EQ(log.find("has no name in the active code page"), std::string::npos) << log;
        EXPECT_TRUE(fs::is_empty(cjk)) << Listing(cjk);
    }
}

// A path option whose file name is missing is an invalid value.
TEST_F(NonAsciiPaths, EmptyLocalScanNameIsInvalid) {
    const std::wstring cases[] = {L"\"-l:\"", L"\"-l:" + (m_Dir.Path() / "").wstring() + L"\""};
    for (const std::wstring& option : cases) {
        EXPECT_EQ(tmtest::RunScannerW(L"-v " + option, m_Cwd.wstring()), static_cast<uint32_t>(-1));
        EXPECT_FALSE(fs::exists(m_Cwd / ".xsf"));
        EXPECT_FALSE(fs::exists(m_Dir.Path() / ".xsf"));
    }
}

}  // namespace
