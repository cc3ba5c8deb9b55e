// A real tallymond.exe run under Wine in a Japanese locale (code page 932):
// a configured line whose folder ends in 表, whose second byte reads as a
// backslash, is split and masked by characters, as the program's parser
// splits it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

void WriteConfiguration(const std::string& path, const std::string& savePath, const std::string& line) {
    std::string doc = tmtest::ReadFileText(kSource + "/scanner/app/data/default-config.xml");
    const std::pair<std::string, std::string> swaps[] = {
        {"value=\"0x6A410080\"", "value=\"0x7A410080\""},  // "Save Offsite" too
        {"<cfgPCSavePath type=\"string\"></cfgPCSavePath>", "<cfgPCSavePath type=\"string\">" + savePath + "</cfgPCSavePath>"},
        {"<cfgDefaultScanFileName type=\"string\"></cfgDefaultScanFileName>",
         "<cfgDefaultScanFileName type=\"string\">PC9</cfgDefaultScanFileName>"},
        {"<cfgScannerCmdLine type=\"string\"></cfgScannerCmdLine>",
         "<cfgScannerCmdLine type=\"string\">" + line + "</cfgScannerCmdLine>"},
    };
    for (const auto& [from, to] : swaps) {
        const size_t at = doc.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        doc.replace(at, from.size(), to);
    }
    CGZipFileOutputStream out(path, "jp.xml");
    out.Write(doc.data(), doc.size());
    ASSERT_TRUE(out.Close());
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

TEST(JapaneseLocaleWine, AConfiguredLineIsSplitAndMaskedByCharacters) {
    const std::string exe = kSource + "/build/win64/scanner/app/tallymond.exe";
    if (!std::filesystem::exists(exe) || !std::filesystem::exists("/usr/lib/wine/wine64"))
        GTEST_SKIP() << "no Windows build at " << exe << " or no wine64";
    std::string out;
    const std::string locale = JapaneseLocale(out);
    ASSERT_TRUE(std::filesystem::exists(locale + "/ja_JP.UTF-8/LC_CTYPE")) << out;
    const std::string prefix = kSource + "/build/wineprefix-japanese";
    ASSERT_EQ(tmtest::RunCommand("'" + kSource + "/tools/drive-prefix.sh' '" + prefix + "' 2>&1", &out), 0) << out;
    const std::filesystem::path c = prefix + "/drive_c";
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
        const std::string command = "WINEPREFIX='" + prefix + "' LOCPATH='" + locale +
                                    "' LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 WINEDEBUG=-all "
                                    "WINEDLLOVERRIDES='mscoree,mshtml=' timeout 600 /usr/lib/wine/wine64 "
                                    "'C:\\tallymond\\tallymond.exe' -log:debug -cfg:C:\\\\jp.cxz </dev/null 2>&1";
        std::string console;
        tmtest::RunCommand(command, &console);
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
TEST(JapaneseLocaleWine, ALoginReadingDecidesWhatIsShownNeverWhatIsWalked) {
    const std::string exe = kSource + "/build/win64/scanner/app/tallymond.exe";
    if (!std::filesystem::exists(exe) || !std::filesystem::exists("/usr/lib/wine/wine64"))
        GTEST_SKIP() << "no Windows build at " << exe << " or no wine64";
    std::string out;
    const std::string locale = JapaneseLocale(out);
    ASSERT_TRUE(std::filesystem::exists(locale + "/ja_JP.UTF-8/LC_CTYPE")) << out;
    const std::string prefix = kSource + "/build/wineprefix-japanese-logins";
    const std::filesystem::path drives = kBinary + "/japanese-logins";
    std::filesystem::remove_all(drives);
    std::filesystem::create_directories(drives / "d");
    std::filesystem::create_directories(drives / "e" / "機器");
    tmtest::WriteFileText((drives / "d" / "d.txt").string(), "d");
    tmtest::WriteFileText((drives / "e" / "機器" / "k.txt").string(), "k");
    ASSERT_EQ(tmtest::RunCommand("'" + kSource + "/tools/drive-prefix.sh' '" + prefix + "' 'D=" + (drives / "d").string() +
                                     "' 'E=" + (drives / "e").string() + "' 2>&1",
                                 &out),
              0)
        << out;
    const std::filesystem::path c = prefix + "/drive_c";
    std::filesystem::create_directories(c / "jp");
    std::filesystem::create_directories(c / "tallymond");
    std::filesystem::copy_file(exe, c / "tallymond" / "tallymond.exe", std::filesystem::copy_options::overwrite_existing);
    const tmtest::ClosedPort closed;  // the upload fails at once
    const std::string address = "http://" + closed.HostPort() + "/s/院/";
    const std::string line = "-paths:D:;E:\\機器 -p:" + address + " -l:C:\\jp\\b";
    WriteConfiguration((c / "jp.cxz").string(), "", line);
    if (HasFatalFailure()) return;
    for (const char* ext : {".xsf", ".log"}) std::filesystem::remove(c / "jp" / (std::string("b") + ext));
    std::string console;
    tmtest::RunCommand("WINEPREFIX='" + prefix + "' LOCPATH='" + locale +
                           "' LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' "
                           "timeout 600 /usr/lib/wine/wine64 'C:\\tallymond\\tallymond.exe' -log:debug "
                           "-cfg:C:\\\\jp.cxz </dev/null 2>&1",
                       &console);
    const std::string log = tmtest::ReadFileText((c / "jp" / "b.log").string());
    const std::string xml = tmtest::ReadGzipText((c / "jp" / "b.xsf").string());
    ASSERT_FALSE(xml.empty()) << console << log.substr(0, 3000);
    ASSERT_NE(log.find("GetACP(): 932"), std::string::npos) << log.substr(0, 3000);
    EXPECT_TRUE(ListsFile(xml, "D:\\", "d.txt")) << xml.substr(0, 3000);
    EXPECT_TRUE(ListsFile(xml, "E:\\機器", "k.txt")) << xml.substr(0, 3000);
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
