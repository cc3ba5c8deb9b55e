// A real tallymond.exe run under Wine in a Japanese locale (code page 932):
// a configured line whose folder ends in 表, whose second byte reads as a
// backslash, is split and masked by characters, as the program's parser
// splits it; folders ending in such characters are walked, saved to and
// used as they are named; a second byte 0x40 is no at sign.
#include <gtest/gtest.h>

#include <iconv.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/TestSupport.h"
#include "swscan/ZipBuilder.h"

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

// allowOverride lets the line choose the folders walked ("-paths:").
void WriteConfiguration(const std::string& path, const std::string& savePath, const std::string& line,
                        bool allowOverride = false) {
    const std::string allow = allowOverride ? "1\" enumlist=\"0xC00001\">Yes" : "0\" enumlist=\"0xC00001\">No";
    tmtest::WriteDefaultConfigurationWith(path, {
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

    // Runs program (a Windows path) with args (shell words); the console. A test
// program started so asserts that it runs in code page 932.
    std::string Run(const std::string& program, const std::string& args, int* rc = nullptr) const {
        std::string console;
        const int code = tmtest::RunCommand("WINEPREFIX='" + m_Prefix + "' LOCPATH='" + m_Locale +
                                                "' LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 TALLYMOND_TEST_CODE_PAGE=932 WINEDEBUG=-all "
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

// The walk configuration (every file kept, archives listed) with "Save
// Offsite", and the further swaps given.
void WriteWalkConfiguration(const std::string& path, const Swaps& more = {}) {
    Swaps swaps = {
        {"<cfgAllowCmdLineOverride type=\"enum\" value=\"0\" enumlist=\"0xC00001\">No",
         "<cfgAllowCmdLineOverride type=\"enum\" value=\"1\" enumlist=\"0xC00001\">Yes"},
        {"<cfgStoreByDefault type=\"enum\" value=\"0\" enumlist=\"0xC00001\">No",
         "<cfgStoreByDefault type=\"enum\" value=\"1\" enumlist=\"0xC00001\">Yes"},
        {"value=\"0x6A410080\" enumlist=\"0xC00104\">", "value=\"0xFA410004\" enumlist=\"0xC00104\">"},
        {"<cfgDefaultScanFileName type=\"string\"></cfgDefaultScanFileName>",
         "<cfgDefaultScanFileName type=\"string\">PC9</cfgDefaultScanFileName>"},
    };
    swaps.insert(swaps.end(), more.begin(), more.end());
    tmtest::WriteDefaultConfigurationWith(path, swaps);
}

// The names of the files the scan lists in the folder of that name.
std::vector<std::string> FilesIn(const std::string& xml, const std::string& folder) {
    std::vector<std::string> names;
    const size_t dir = xml.find("<dir name=\"" + folder + "\"");
    if (dir == std::string::npos) return names;
    // A folder with no files (one filtered) is an empty element.
    const size_t tagEnd = xml.find('>', dir);
    if (tagEnd == std::string::npos || xml[tagEnd - 1] == '/') return names;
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

// UTF-8 text in code page 932, as a Japanese Windows saves "ANSI" text.
std::string InCodePage932(const std::string& utf8) {
    iconv_t convert = iconv_open("CP932", "UTF-8");
    if (convert == reinterpret_cast<iconv_t>(-1)) return {};
    std::string in = utf8, out(utf8.size() * 2 + 4, '\0');
    char* from = in.data();
    char* to = out.data();
    size_t left = in.size(), room = out.size();
    const size_t done = iconv(convert, &from, &left, &to, &room);
    iconv_close(convert);
    if (done == static_cast<size_t>(-1) || left != 0) return {};
    out.resize(out.size() - room);
    return out;
}

// The test program's checks of text files saved as "ANSI", run in code page
// 932 (they assert it): override rules and an asset value read in 932.
TEST_F(JapaneseLocaleWine, TextFilesSavedAsAnsiAreReadInTheCodePage) {
    const std::filesystem::path tests = kSource + "/build/win64/tests/tm_app_tests.exe";
    ASSERT_TRUE(std::filesystem::exists(tests)) << tests;
    MakePrefix("wineprefix-japanese-files");
    if (HasFatalFailure()) return;
    std::filesystem::create_directories(m_C / "tests");
    std::filesystem::copy_file(tests, m_C / "tests" / "tm_app_tests.exe", std::filesystem::copy_options::overwrite_existing);
    int rc = -1;
    const std::string console = Run("C:\\tests\\tm_app_tests.exe",
                                    "'--gtest_filter=OverrideRules.FolderNamesReachTheRulesInTheActiveCodePage:"
                                    "AssetFromFile.AnUnmarkedFileIsInTheActiveCodePage'",
                                    &rc);
    EXPECT_EQ(rc, 0) << console;
    EXPECT_NE(console.find("[  PASSED  ] 2 tests."), std::string::npos) << console;
}

// Folders of E: whose names, upper-cased byte by byte, are one: ネット and
// キット, セール and ホール, 使用 and 雑用, 資料Ｂ to 資料Ｅ (second bytes 0x61 to
// 0x64); 資料Ａ's second byte (0x60) is no letter. Each holds an executable
// named after it.
const std::vector<std::string> kFolders = {"資料Ａ", "資料Ｂ", "資料Ｃ", "資料Ｄ", "資料Ｅ", "ネット",
                                           "キット", "セール", "ホール", "使用",   "雑用"};

std::set<std::string> AllBut(std::set<std::string> left) {
    std::set<std::string> folders;
    for (const std::string& f : kFolders)
        if (!left.count(f)) folders.insert(f);
    return folders;
}

// How often the scan names each folder of E: (its text is UTF-8).
std::map<std::string, int> FoldersOfE(const std::string& xml) {
    std::map<std::string, int> seen;
    const std::regex dir("<dir name=\"E:\\\\([^\"]+)\"");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), dir); it != std::sregex_iterator(); ++it) ++seen[(*it)[1]];
    return seen;
}

// Three real walks of E: in code page 932: whole, whole with rules that
// filter folders (an override.ini saved in 932 and a store criterion "name
// contains ネット"), and along one folder plus those an override.ini includes.
// Each rule acts on the folders it names and on no other.
TEST_F(JapaneseLocaleWine, FoldersAreWalkedAndRuledByTheirOwnNames) {
    const std::filesystem::path e = kBinary + "/japanese-names";
    std::filesystem::remove_all(e);
    for (const std::string& folder : kFolders) {
        std::filesystem::create_directories(e / folder);
        tmtest::WriteFileText((e / folder / (folder + ".exe")).string(), "MZ");
    }
    // Members named in the code page, as old archivers write them.
    const std::string mz = "MZ";
    const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(mz.data()), 2));
    const tmtest::Bytes zip = tmtest::MakeZip({{InCodePage932("ネット/ntool.exe"), 2, 2, crc, "", mz},
                                               {InCodePage932("キット/ktool.exe"), 2, 2, crc, "", mz}});
    tmtest::WriteFileBytes((e / "tools.zip").string(), zip.b.data(), zip.size());
    MakePrefix("wineprefix-japanese-names", "'E=" + e.string() + "'");
    if (HasFatalFailure()) return;
    std::filesystem::create_directories(m_C / "tallymond");
    std::filesystem::create_directories(m_C / "jp");
    std::filesystem::copy_file(m_Exe, m_C / "tallymond" / "tallymond.exe", std::filesystem::copy_options::overwrite_existing);
    // No offsite copy; zip files opened, and so listed.
    const Swaps walkSwaps = {{"value=\"0xFA410004\"", "value=\"0xEA410004\""},
                             {"*.exe;*.dll;*.sys;*.ocx;*.com</cfgFileCriteriaWildCard>",
                              "*.exe;*.dll;*.sys;*.ocx;*.com;*.zip</cfgFileCriteriaWildCard>"}};
    WriteWalkConfiguration((m_C / "walk.cxz").string(), walkSwaps);
    if (HasFatalFailure()) return;
    Swaps contains = walkSwaps;
    contains.push_back({"<cfgStoreCriteria type=\"shell\">",
                        "<cfgStoreCriteria type=\"shell\"><cfgStoreCriterion type=\"shell\">"
                        "<cfgStoreCriteriaStore type=\"enum\" value=\"0\" enumlist=\"0xC00001\">No</cfgStoreCriteriaStore>"
                        "<cfgStoreCriteriaFile type=\"enum\" value=\"0\" enumlist=\"0xC00001\">No</cfgStoreCriteriaFile>"
                        "<cfgStoreCriteriaFlags type=\"set\" value=\"0x80\" enumlist=\"0xC00112\">Directory Name "
                        "Contains</cfgStoreCriteriaFlags>"
                        "<cfgStoreCriteriaDirName type=\"string\">ネット</cfgStoreCriteriaDirName>"
                        "<cfgStoreCriteriaFileName type=\"string\"></cfgStoreCriteriaFileName></cfgStoreCriterion>"});
    WriteWalkConfiguration((m_C / "contains.cxz").string(), contains);
    if (HasFatalFailure()) return;

    const struct Walk {
        const char* name;
        const char* configuration;
        const char* paths;
        const char* overrideIni;  // saved in code page 932 beside the program; empty: none
        std::set<std::string> walked;  // the folders whose executable the scan lists
        std::map<std::string, std::vector<std::string>> members = {};  // the archive's folders and their files
    } walks[] = {
        {"whole", "walk.cxz", "E:\\", "", AllBut({}),
         {{"tools.zip\\ネット", {"ntool.exe"}}, {"tools.zip\\キット", {"ktool.exe"}}}},
        {"ruled", "contains.cxz", "E:\\", "[exclude]\r\ndir=E:\\ホール\r\ndir=E:\\資料Ａ\r\n",
         AllBut({"ホール", "資料Ａ", "ネット"})},
        {"one", "walk.cxz", "E:\\ネット", "[include]\r\ndir=E:\\使用\r\ndir=E:\\資料Ａ\r\n", {"ネット", "使用", "資料Ａ"}},
    };
    for (const Walk& walk : walks) {
        SCOPED_TRACE(walk.name);
        const std::filesystem::path ini = m_C / "tallymond" / "override.ini";
        std::filesystem::remove(ini);
        if (*walk.overrideIni) {
            const std::string bytes = InCodePage932(walk.overrideIni);
            ASSERT_FALSE(bytes.empty());
            tmtest::WriteFileBytes(ini.string(), bytes.data(), bytes.size());
        }
        const std::string scan = std::string("C:\\jp\\") + walk.name;
        for (const char* ext : {".xsf", ".log"}) std::filesystem::remove(m_C / "jp" / (std::string(walk.name) + ext));
        int rc = -1;
        const std::string console = Run("C:\\tallymond\\tallymond.exe", std::string("-log:debug -cfg:C:\\\\") +
                                                                             walk.configuration + " '-paths:" + walk.paths +
                                                                             "' '-l:" + scan + "'",
                                        &rc);
        const std::string log = tmtest::ReadFileText((m_C / "jp" / (std::string(walk.name) + ".log")).string());
        const std::string xml = tmtest::ReadGzipText((m_C / "jp" / (std::string(walk.name) + ".xsf")).string());
        ASSERT_FALSE(xml.empty()) << console << log.substr(0, 3000);
        ASSERT_NE(log.find("GetACP(): 932"), std::string::npos) << log.substr(0, 3000);
        EXPECT_EQ(rc, 0) << console.substr(0, 3000);
        const std::map<std::string, int> seen = FoldersOfE(xml);
        for (const auto& [folder, count] : seen) EXPECT_EQ(count, 1) << folder << " named more than once";
        for (const std::string& folder : kFolders) {
            const std::vector<std::string> files = FilesIn(xml, "E:\\" + folder);
            EXPECT_EQ(files, walk.walked.count(folder) ? std::vector<std::string>{folder + ".exe"}
                                                       : std::vector<std::string>{})
                << folder;
            // A walked folder is named, under its own name.
            if (walk.walked.count(folder)) EXPECT_TRUE(seen.count(folder)) << folder;
        }
        for (const auto& [folder, files] : walk.members) EXPECT_EQ(FilesIn(xml, "E:\\" + folder), files) << folder;
        std::string names;
        for (const auto& [folder, count] : seen) names += folder + "\n";
        SCOPED_TRACE("folders of E: named:\n" + names);
        for (const auto& [folder, count] : seen) {
            const bool known = std::find(kFolders.begin(), kFolders.end(), folder) != kFolders.end() ||
                               folder.rfind("tools.zip", 0) == 0;
            EXPECT_TRUE(known) << folder << " is no folder of E:";
        }
    }
}

}  // namespace
