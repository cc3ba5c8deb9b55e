// "-paths:" lists whose items read as logins in some way: each item is
// walked on its own, and what a reading finds only decides what a warning
// and the scan's record show. The items are folders named as written in a
// current folder of the test's, so that a drive letter, a colon and a
// backslash stand in a name here as they do on Windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/config/ScanCmdLine.h"
#include "app/config/ScanConfiguration.h"
#include "app/run/MessageCatalogue.h"
#include "app/scanfile/ScanInfo.h"
#include "core/OSUtils.h"
#include "core/Credentials.h"
#include "core/win/LogCapture.h"
#include "support/DoubleByteCodePage.h"
#include "support/TestSupport.h"

namespace {

class CCurrentFolder {
public:
    explicit CCurrentFolder(const std::filesystem::path& folder) : m_Previous(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~CCurrentFolder() { std::filesystem::current_path(m_Previous); }
    CCurrentFolder(const CCurrentFolder&) = delete;
    CCurrentFolder& operator=(const CCurrentFolder&) = delete;

private:
    std::filesystem::path m_Previous;
};

bool NoLeadBytes(uint8_t) { return false; }

// The folders the walk takes, each by its name under the current folder.
std::vector<std::string> WalkedNames(const std::string& scanPaths, const std::string& top) {
    std::vector<std::string> names;
    for (size_t begin = 0; begin < scanPaths.size();) {
        const size_t end = std::min(scanPaths.find(';', begin), scanPaths.size());
        std::string path = scanPaths.substr(begin, end - begin);
        if (path.rfind(top, 0) == 0) path = path.substr(top.size());
        if (!path.empty() && path.back() == '/') path.pop_back();
        names.push_back(path);
        begin = end + 1;
    }
    return names;
}

std::string Repeated(const std::string& text, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += text;
    return out;
}

TEST(ScanPathLists, EveryFolderIsWalkedAndNoPasswordShows) {
    CMessageCatalogue catalogue;
    catalogue.Fill();
    catalogue.InstallAsProvider();
    const std::string bound = Repeated("aK:b@cK;", 64);
    const struct Case {
        LeadByteTest page;
        std::string list;
        std::vector<std::string> folders;  // the items that exist, walked in this order
        size_t warnings;
        bool shownAsWritten;                 // an ordinary list: nothing masked
        std::vector<std::string> passwords;  // pieces shown nowhere
    } cases[] = {
        // A bare drive begins no login.
        {NoLeadBytes, "D:;E:\\Mail@Archive", {"D:", "E:\\Mail@Archive"}, 0, true, {}},
        {NoLeadBytes, "D:;E:\\data;E:\\Mail@Archive", {"D:", "E:\\data", "E:\\Mail@Archive"}, 0, true, {}},
        // A second byte 0x40 is no at sign: 機 in 932, 一 in 950.
        {tmtest::IsLeadByte932, "D:;E:\\\x8B\x40\x8A\xED", {"D:", "E:\\\x8B\x40\x8A\xED"}, 0, true, {}},
        {tmtest::IsLeadByte936, "D:;E:\\\xA4\x40\xAF\xEB", {"D:", "E:\\\xA4\x40\xAF\xEB"}, 0, true, {}},
        // Read two ways ("O:b;O:\c" a login), so shown masked, but walked.
        {NoLeadBytes, "O:\\a;O:b;O:\\c@x", {"O:\\a", "O:b", "O:\\c@x"}, 0, false, {}},
        // Misconfigured items never swallow the real folders.
        {NoLeadBytes, "u:Qz;J54Vk@host\\x;O:\\a;C:\\Mail\\john@corp", {"O:\\a", "C:\\Mail\\john@corp"}, 2, false,
         {"J54Vk", "u:Qz"}},
        {NoLeadBytes, "O:\\a;u:P@ss;Qz55Vk@host\\x;O:\\b", {"O:\\a", "O:\\b"}, 2, false, {"P@ss", "Qz55Vk"}},
        {NoLeadBytes, "O:\\a;\\\\u:Qz;Sh1Vk@127.0.0.1\\s", {"O:\\a"}, 2, false, {"u:Qz", "Sh1Vk"}},
        // The configured line's quotes are gone from the value.
        {NoLeadBytes, "O:\\a;u:P@ss;xQz10@host\\x;O:\\b", {"O:\\a", "O:\\b"}, 2, false, {"P@ss", "xQz10"}},
        // Past the bound of readings, the rest stays hidden.
        {NoLeadBytes, bound + "u:Pw;12345@host\\x;O:\\a", {"O:\\a"}, 66, false, {"u:Pw", "12345", "Pw;12"}},
    };
    for (const Case& c : cases) {
        const tmtest::ScopedLeadBytes page(c.page);
        tmtest::TempDir dir;
        const std::string top = std::filesystem::canonical(dir.Path()).string() + "/";
        // Named as the program's file functions reach a code-page name here.
        std::vector<std::string> folders;
        for (const std::string& folder : c.folders) {
            folders.emplace_back();
            OSWideToPath(OSPathToWide(folder), folders.back());
            std::filesystem::create_directories(dir.Path() / folders.back());
        }
        const CCurrentFolder current(dir.Path());
        CCredentialSecrets::ForgetAll();
        const std::string arg = "-paths:" + c.list;
        CCredentialSecrets::RememberFrom(arg);
        CScanConfiguration config;
        config.m_AllowCmdLineOverride = true;
        CLogCapture log;
        CQSEScanCmdLine cmd({"tallymond.exe", arg});
        ASSERT_EQ(cmd.Parse(&config), 0) << c.list;
        EXPECT_EQ(cmd.CheckScanPaths(), 0) << c.list << "\n" << log.Text();
        EXPECT_EQ(WalkedNames(cmd.m_ScanPaths, top), folders) << c.list;
        const std::string text = log.Text();
        size_t warnings = 0;
        for (size_t at = text.find("File or path not found"); at != std::string::npos;
             at = text.find("File or path not found", at + 1))
            ++warnings;
        EXPECT_EQ(warnings, c.warnings) << c.list << "\n" << text;
        const std::string record = CScanInfo::CommandLineText({"tallymond.exe", arg});
        if (c.shownAsWritten) {
            EXPECT_EQ(record, arg);
            EXPECT_EQ(MaskedList(c.list), c.list);
        }
        const std::string copy = MaskCredentialsInCommandLine("-force " + arg);
        for (const std::string& piece : c.passwords) {
            for (const std::string& shown : {text, record, copy, MaskedList(c.list)})
                EXPECT_EQ(shown.find(piece), std::string::npos) << c.list << ": " << piece << " in " << shown;
        }
    }
    CCredentialSecrets::ForgetAll();
}

// A warning names an item as written, masked by every reading of the whole
// list: a password that runs over a ";" shows in no item.
TEST(ScanPathLists, EachItemIsNamedMaskedByTheReadingsOfTheWholeList) {
    const struct Case {
        std::string list;
        std::vector<std::string> items;
    } cases[] = {
        {"D:;E:\\Mail@Archive", {"D:", "E:\\Mail@Archive"}},
        {"O:\\a;u:P@ss;Qz55Vk@host\\x;O:\\b", {"O:\\a", "***", "***:***@host\\x", "O:\\b"}},
        {"-t:x;y:Pw;12345@host\\tmp", {"-t:x", "***", "***:***@host\\tmp"}},
        {"O:\\a;http://u:Pw1@h/x;O:\\b", {"O:\\a", "http://***:***@h/x", "O:\\b"}},
        {"O:\\a;\\\\u:Qz;Sh1Vk@127.0.0.1\\s", {"O:\\a", "\\\\***", "***:***@127.0.0.1\\s"}},
    };
    for (const Case& c : cases) EXPECT_EQ(MaskedListItems(c.list), c.items) << c.list;
    // The scan's record of the argument hides them as well, with no login
    // remembered from the run.
    CCredentialSecrets::ForgetAll();
    for (const char* list : {"O:\\a;u:P@ss;Qz55Vk@host\\x;O:\\b", "O:\\a;\\\\u:Qz;Sh1Vk@127.0.0.1\\s"}) {
        const std::string record = CScanInfo::CommandLineText({"tallymond.exe", std::string("-paths:") + list});
        for (const char* piece : {"P@ss", "Qz55Vk", "u:Qz", "Sh1Vk"})
            EXPECT_EQ(record.find(piece), std::string::npos) << piece << " in " << record;
    }
}

}  // namespace
