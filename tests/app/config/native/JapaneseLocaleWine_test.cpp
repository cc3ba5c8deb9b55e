// A real tallymond.exe run under Wine in a Japanese locale (code page 932):
// a configured line whose folder ends in 表, whose second byte reads as a
// backslash, is split and masked by characters, as the program's parser
// splits it; folders ending in such characters are walked, saved to and
// used as they are named; a second byte 0x40 is no at sign.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "core/GZipFileOutputStream.h"
#include "support/TestSupport.h"

namespace {

const std::string kSource = TM_SOURCE_DIR;
const std::string kBinary = TM_BINARY_DIR;

std::string ElementText(const std::string& xml, const std::string& name) {
    const std::string open = "<" + name;
    size_t at = xml.find(open);
    if (at == std::string::npos) return "<none>";
    at = xml.find('>', at);
    const size_t end = xml.find("</" + name + ">", at);
    return end == std::string::npos ? "<none>" : xml.substr(at + 1, end - at - 1);
}

std::string Unescaped(std::string text) {
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"&quot;", "\""}, {"&amp;", "&"}}) {
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
    return text;
}

using Swaps = std::vector<std::pair<std::string, std::string>>;

// The default configuration with each text swapped for its replacement.
void WriteDefaultConfigurationWith(const std::string& path, const Swaps& swaps) {
    std::string doc = tmtest::ReadFileText(kSource + "/scanner/app/data/default-config.xml");
    for (const auto& [from, to] : swaps) {
        const size_t at = doc.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        doc.replace(at, from.size(), to);
    }
    CGZipFileOutputStream out(path, "jp.xml");
    out.Write(doc.data(), doc.size());
    ASSERT_TRUE(out.Close());
}

// allowOverride lets the line choose the folders walked ("-paths:").
void WriteConfiguration(const std::string& path, const std::string& savePath, const std::string& line,
                        bool allowOverride = false) {
    const std::string allow = allowOverride ? "1\" enumlist=\"0xC00001\">Yes" : "0\" enumlist=\"0xC00001\">No";
    WriteDefaultConfigurationWith(path, {
        {"<cfgAllowCmdLineOverride type=\"enum\" value=\"0\" enumlist=\"0xC00001\">No",
         "<cfgAllowCmdLineOverride type=\"enum\" value=\"" + allow},
        {"value=\"0x6A410080\"", "value=\"0x7A410080\""},  // "Save Offsite" too
        {"<cfgPCSavePath type=\"string\"></cfgPCSavePath>", "<cfgPCSavePath type=\"string\">" + savePath + "</cfgPCSavePath>"},
        {"<cfgDefaultScanFileName type=\"string\"></cfgDefaultScanFileName>",
         "<cfgDefaultScanFileName type=\"string\">PC9</cfgDefaultScanFileName>"},
        {"<cfgScannerCmdLine type=\"string\"></cfgScannerCmdLine>",
         "<cfgScannerCmdLine type=\"string\">" + line + "</cfgScannerCmdLine>"},
    });
}

// The Japanese locale, compiled into the build folder: a new machine has
// only C.UTF-8.
std::string JapaneseLocale(std::string& out) {
    const std::string folder = kBinary + "/locale";
    if (!std::filesystem::exists(folder + "/ja_JP.UTF-8/LC_CTYPE")) {
        std::filesystem::create_directories(folder);
        tmtest::RunCommand("localedef -i ja_JP -f UTF-8 '" + folder + "/ja_JP.UTF-8' 2>&1", &out);
    }
    return folder;
}

// tallymond.exe run under Wine in the Japanese locale, each test in a prefix
// of its own.
class JapaneseLocaleWine : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(m_Exe) || !std::filesystem::exists("/usr/lib/wine/wine64"))
            GTEST_SKIP() << "no Windows build at " << m_Exe << " or no wine64";
        std::string out;
        m_Locale = JapaneseLocale(out);
        ASSERT_TRUE(std::filesystem::exists(m_Locale + "/ja_JP.UTF-8/LC_CTYPE")) << out;
    }

    // The prefix build/NAME with C: and the drives given ("'D=folder' ...").
    void MakePrefix(const std::string& name, const std::string& drives = "") {
        m_Prefix = kSource + "/build/" + name;
        std::string out;
        ASSERT_EQ(tmtest::RunCommand("'" + kSource + "/tools/drive-prefix.sh' '" + m_Prefix + "' " + drives + " 2>&1", &out),
                  0)
            << out;
        m_C = m_Prefix + "/drive_c";
    }

    // Runs program (a Windows path) with args (shell words); the console.
    std::string Run(const std::string& program, const std::string& args, int* rc = nullptr) const {
        std::string console;
        const int code = tmtest::RunCommand("WINEPREFIX='" + m_Prefix + "' LOCPATH='" + m_Locale +
                                                "' LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 WINEDEBUG=-all "
                                                "WINEDLLOVERRIDES='mscoree,mshtml=' timeout 900 /usr/lib/wine/wine64 '" +
                                                program + "' " + args + " </dev/null 2>&1",
                                            &console);
        if (rc) *rc = code;
        return console;
    }

    const std::string m_Exe = kSource + "/build/win64/scanner/app/tallymond.exe";
    std::string m_Locale, m_Prefix;
    std::filesystem::path m_C;
};

TEST_F(JapaneseLocaleWine, AConfiguredLineIsSplitAndMaskedByCharacters) {
    MakePrefix("wineprefix-japanese");
    if (HasFatalFailure()) return;
    const std::filesystem::path c = m_C;
    const std::string exe = m_Exe;
    std::filesystem::create_directories(c / "一時" / "表");
    std::filesystem::create_directories(c / "tallymond");
    std::filesystem::copy_file(exe, c / "tallymond" / "tallymond.exe", std::filesystem::copy_options::overwrite_existing);
    const tmtest::ClosedPort closed;  // the uploads fail at once
    const std::string up = closed.HostPort();
    const std::string temp = "-t:\"C:\\一時\\表\" ";
    const struct Case {
        std::string line, copied, scan;
    } cases[] = {
        // A quoted password with a blank.
        {temp + "-p:http://u:\"Pw9 xQz\"@" + up + "/s/ -l:C:\\jp\\a", temp + "-p:http://***:***@" + up + "/s/ -l:C:\\jp\\a",
         "jp/a"},
        // A later argument's at sign: the "-l:" option stays.
        {temp + "-p:http://u:Pw9xQz@" + up + "/s/ -l:C:\\jp\\j@corp\\b",
         temp + "-p:http://***:***@" + up + "/s/ -l:C:\\jp\\j@corp\\b", "jp/j@corp/b"},
    };
    std::filesystem::create_directories(c / "jp" / "j@corp");
    for (const Case& test : cases) {
        WriteConfiguration((c / "jp.cxz").string(), "", test.line);
        if (HasFatalFailure()) return;
        for (const char* ext : {".xsf", ".log"}) std::filesystem::remove(c / (test.scan + ext));
        const std::string console = Run("C:\\tallymond\\tallymond.exe", "-log:debug -cfg:C:\\\\jp.cxz");
        const std::string log = tmtest::ReadFileText((c / (test.scan + ".log")).string());
        const std::string xml = tmtest::ReadGzipText((c / (test.scan + ".xsf")).string());
        ASSERT_FALSE(xml.empty()) << test.line << "\n" << console << log.substr(0, 3000);
        // The run was in code page 932, or it showed nothing.
        ASSERT_NE(log.find("GetACP(): 932"), std::string::npos) << log.substr(0, 3000);
        EXPECT_EQ(Unescaped(ElementText(xml, "cfgScannerCmdLine")), test.copied) << test.line;
        for (const std::string& text : {console, log, xml})
            for (const char* piece : {"Pw9", "xQz"}) EXPECT_EQ(text.find(piece), std::string::npos) << piece;
    }
}

// The walk configuration (every file kept) with "Save Offsite".
void WriteWalkConfiguration(const std::string& path) {
    WriteDefaultConfigurationWith(path, {
        {"<cfgAllowCmdLineOverride type=\"enum\" value=\"0\" enumlist=\"0xC00001\">No",
         "<cfgAllowCmdLineOverride type=\"enum\" value=\"1\" enumlist=\"0xC00001\">Yes"},
        {"<cfgStoreByDefault type=\"enum\" value=\"0\" enumlist=\"0xC00001\">No",
         "<cfgStoreByDefault type=\"enum\" value=\"1\" enumlist=\"0xC00001\">Yes"},
        {"value=\"0x6A410080\" enumlist=\"0xC00104\">", "value=\"0xFA410004\" enumlist=\"0xC00104\">"},
        {"<cfgDefaultScanFileName type=\"string\"></cfgDefaultScanFileName>",
         "<cfgDefaultScanFileName type=\"string\">PC9</cfgDefaultScanFileName>"},
    });
}

// The names of the files the scan lists in the folder of that name.
std::vector<std::string> FilesIn(const std::string& xml, const std::string& folder) {
    std::vector<std::string> names;
    const size_t dir = xml.find("<dir name=\"" + folder + "\"");
    if (dir == std::string::npos) return names;
    const std::string body = xml.substr(dir, xml.find("</dir>", dir) - dir);
    const std::regex file("<file name=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), file); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1]);
    return names;
}

std::vector<std::string> Entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// 表, ソ and 能 end in the byte 0x5C in code page 932: the program in such a
// folder, "-t:", "-l:", "-p:" and "-paths:" folders ending in one, and the
// walk of C:\Program Files below such folders.
TEST_F(JapaneseLocaleWine, FoldersEndingInABackslashByteAreUsedAsNamed) {
    MakePrefix("wineprefix-japanese-paths");
    if (HasFatalFailure()) return;
    const std::filesystem::path c = m_C;
    const std::string exe = m_Exe;
    for (const char* made : {"ソフト", "一時", "出力", "送信ソ", "d", "Program Files/ソフトウェア", "Program Files/能力"})
        std::filesystem::remove_all(c / made);
    const std::filesystem::path program = c / "ソフト" / "表";
    std::filesystem::create_directories(program);
    std::filesystem::copy_file(exe, program / "tallymond.exe", std::filesystem::copy_options::overwrite_existing);
    for (const char* made : {"一時/表", "出力/表", "送信ソ"}) std::filesystem::create_directories(c / made);
    const struct Planted {
        const char* folder;  // below C:, "/" for "\"
        const char* file;
    } planted[] = {
        {"d/表", "a.exe"},
        {"d/ソ", "b.exe"},
        {"d/能", "c.exe"},
        {"Program Files/ソフトウェア/表", "x.exe"},
        {"Program Files/能力", "y.exe"},
    };
    for (const Planted& p : planted) {
        std::filesystem::create_directories(c / p.folder);
        tmtest::WriteFileText((c / p.folder / p.file).string(), "MZ");
    }
    WriteWalkConfiguration((c / "walk.cxz").string());
    if (HasFatalFailure()) return;

    int rc = -1;
    const std::string console = Run("C:\\ソフト\\表\\tallymond.exe",
                                    "-log:debug -cfg:C:\\\\walk.cxz '-t:C:\\一時\\表' '-l:C:\\出力\\表\\scan' "
                                    "'-p:C:\\送信ソ' '-paths:C:\\Program Files;C:\\d\\表;C:\\d\\ソ;C:\\d\\能'",
                                    &rc);
    EXPECT_EQ(rc, 0) << console.substr(0, 3000);

    // Saved exactly where named, the log beside the scan, nothing beside the folders.
    EXPECT_EQ(Entries(c / "出力"), std::vector<std::string>{"表"});
    EXPECT_EQ(Entries(c / "出力" / "表"), (std::vector<std::string>{"scan.log", "scan.xsf"}));
    // The offsite copy, named by the asset number.
    const std::vector<std::string> offsite = Entries(c / "送信ソ");
    ASSERT_EQ(offsite.size(), 1u);
    EXPECT_EQ(offsite[0].substr(offsite[0].size() - 4), ".xsf");
    for (const std::string& name : Entries(c))
        if (name.rfind("送信", 0) == 0) EXPECT_EQ(name, "送信ソ");
    // The temporary files were made inside the "-t:" folder, none beside it,
    // and are gone.
    EXPECT_EQ(Entries(c / "一時"), std::vector<std::string>{"表"});
    EXPECT_EQ(Entries(c / "一時" / "表"), std::vector<std::string>{});

    const std::string log = tmtest::ReadFileText((c / "出力" / "表" / "scan.log").string());
    ASSERT_NE(log.find("GetACP(): 932"), std::string::npos) << console.substr(0, 3000) << log.substr(0, 3000);
    // The log is in the code page: 一時 is 88 EA 8E 9E, 表 95 5C, ソ 83 5C, 能 94 5C.
    EXPECT_NE(log.find("C:\\\x88\xEA\x8E\x9E\\\x95\x5C\\sc"), std::string::npos) << log.substr(0, 3000);
    for (size_t at = log.find("Warning"); at != std::string::npos; at = log.find("Warning", at + 1)) {
        const std::string line = log.substr(at, log.find('\n', at) - at);
        for (const char* name : {"\x95\x5C", "\x83\x5C", "\x94\x5C"})
            EXPECT_EQ(line.find(name), std::string::npos) << line;
    }
    const std::string xml = tmtest::ReadGzipText((c / "出力" / "表" / "scan.xsf").string());
    ASSERT_FALSE(xml.empty()) << log.substr(0, 3000);
    EXPECT_EQ(xml, tmtest::ReadGzipText((c / "送信ソ" / offsite[0]).string())) << "the offsite copy is the scan";
    for (const Planted& p : planted) {
        std::string folder = std::string("C:\\") + p.folder;
        for (char& ch : folder)
            if (ch == '/') ch = '\\';
        EXPECT_EQ(FilesIn(xml, folder), std::vector<std::string>{p.file}) << folder;
    }
}

// Whether the scan lists name in the folder dir (the scan's text is UTF-8).
bool ListsFile(const std::string& xml, const std::string& dir, const std::string& name) {
    const size_t at = xml.find("<dir name=\"" + dir + "\"");
    if (at == std::string::npos) return false;
    const size_t file = xml.find("<file name=\"" + name + "\"", at);
    return file != std::string::npos && file < xml.find("</dir>", at);
}

// A bare drive begins no login, and a second byte 0x40 (機, 院) is no at
// sign: both folders of the list are walked, the scan is saved, and the
// copy of the line and the log keep the upload's address.
TEST_F(JapaneseLocaleWine, ALoginReadingDecidesWhatIsShownNeverWhatIsWalked) {
    const std::filesystem::path drives = kBinary + "/japanese-logins";
    std::filesystem::remove_all(drives);
    std::filesystem::create_directories(drives / "d");
    std::filesystem::create_directories(drives / "e" / "機器");
    tmtest::WriteFileText((drives / "d" / "d.exe").string(), "MZ");
    tmtest::WriteFileText((drives / "e" / "機器" / "k.exe").string(), "MZ");
    MakePrefix("wineprefix-japanese-logins", "'D=" + (drives / "d").string() + "' 'E=" + (drives / "e").string() + "'");
    if (HasFatalFailure()) return;
    const std::filesystem::path c = m_C;
    const std::string exe = m_Exe;
    std::filesystem::create_directories(c / "jp");
    std::filesystem::create_directories(c / "tallymond");
    std::filesystem::copy_file(exe, c / "tallymond" / "tallymond.exe", std::filesystem::copy_options::overwrite_existing);
    const tmtest::ClosedPort closed;  // the upload fails at once
    const std::string address = "http://" + closed.HostPort() + "/s/院/";
    const std::string line = "-paths:D:;E:\\機器 -p:" + address + " -l:C:\\jp\\b";
    WriteConfiguration((c / "jp.cxz").string(), "", line, true);
    if (HasFatalFailure()) return;
    for (const char* ext : {".xsf", ".log"}) std::filesystem::remove(c / "jp" / (std::string("b") + ext));
    const std::string console = Run("C:\\tallymond\\tallymond.exe", "-log:debug -cfg:C:\\\\jp.cxz");
    const std::string log = tmtest::ReadFileText((c / "jp" / "b.log").string());
    const std::string xml = tmtest::ReadGzipText((c / "jp" / "b.xsf").string());
    ASSERT_FALSE(xml.empty()) << console << log.substr(0, 3000);
    ASSERT_NE(log.find("GetACP(): 932"), std::string::npos) << log.substr(0, 3000);
    EXPECT_TRUE(ListsFile(xml, "D:\\", "d.exe")) << xml.substr(0, 3000);
    EXPECT_TRUE(ListsFile(xml, "E:\\機器", "k.exe")) << xml.substr(0, 3000);
    EXPECT_EQ(Unescaped(ElementText(xml, "cfgScannerCmdLine")), line);
    // The log is in the code page: 院 is 89 40 there.
    const std::string logged = "http://" + closed.HostPort() + "/s/\x89\x40/";
    EXPECT_NE(log.find(logged), std::string::npos) << log;
    for (const std::string& text : {console, log, xml}) {
        EXPECT_EQ(text.find("***:***@"), std::string::npos) << text.substr(0, 3000);
        EXPECT_EQ(text.find("File or path not found"), std::string::npos) << text.substr(0, 3000);
        EXPECT_EQ(text.find("Invalid value"), std::string::npos) << text.substr(0, 3000);
    }
}

}  // namespace
