// The software-detection stage of a real run: tallymond.exe walks the folders
// that "-paths:" names and logs what it found.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/softwarescan/win/WalkConfiguration.h"
#include "core/CodePage.h"
#include "detect/software/SwidTagText.h"
#include "support/TestSupport.h"
#include "swscan/ExeBuilder.h"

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

// Folders of "-paths:" that do not exist (device names are none) are each
// named in a warning; when none exists, the run ends with -1 instead of
// reporting an empty walk as a complete scan.
TEST(SoftwareScanRun, PathsThatDoNotExistAreReported) {
    tmtest::TempDir dir;
    const auto tree = dir.Path() / "tree";
    std::filesystem::create_directories(tree);
    tmtest::WriteFileText((tree / "a.txt").string(), "a");
    const std::string config = dir.File("walk.cxz"), missing = dir.File("missing");
    tmtest::WriteWalkConfiguration(config);
    if (HasFatalFailure()) return;
    const struct Case {
        std::string paths;
        DWORD code;
        std::vector<std::string> warned;
    } cases[] = {
        {"-paths:\"" + tree.string() + "\" -paths:\"" + missing + "\"", 0, {missing}},
        {"-paths:\"" + missing + "\" -paths:NUL -paths:CON", static_cast<DWORD>(-1), {missing, "NUL", "CON"}},
    };
    const std::string exe = tmtest::WindowsPath(std::string(TM_BINARY_DIR) + "/scanner/app/tallymond.exe");
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(tmtest::RunProgramCapture(exe, "-many -v -cfg:\"" + config + "\" " + c.paths + " -l:\"" +
                                                     dir.File("scan") + "\"", output),
                  c.code)
            << c.paths;
        size_t warnings = 0;
        for (size_t at = output.find("Warning: File or path not found: "); at != std::string::npos;
             at = output.find("Warning: File or path not found: ", at + 1))
            ++warnings;
        EXPECT_EQ(warnings, c.warned.size()) << output;
        // Each named as written.
        for (const std::string& name : c.warned)
            EXPECT_NE(output.find("not found: " + name), std::string::npos) << output;
        if (c.code == 0) {
            EXPECT_NE(output.find("total scanned files: 1"), std::string::npos) << output;
        } else {
            EXPECT_NE(output.find("Invalid value for parameter -paths"), std::string::npos) << output;
        }
    }
}

// An item that is no folder ("NUL", a file) beside a real folder is named in
// its warning and left out of the walk: the scan records the real folder
// only, nothing of the current folder or its parents.
TEST(SoftwareScanRun, ItemsThatAreNoFoldersStayOutOfTheWalk) {
    tmtest::TempDir dir;
    const auto tree = dir.Path() / "tree";
    const auto cwd = dir.Path() / "cwd" / "deeper";
    std::filesystem::create_directories(tree);
    std::filesystem::create_directories(cwd);
    tmtest::WriteFileText((tree / "a.txt").string(), "a");
    tmtest::WriteFileText((cwd / "here.txt").string(), "here");
    const std::string config = dir.File("walk.cxz"), base = dir.File("scan");
    tmtest::WriteWalkConfiguration(config);
    if (HasFatalFailure()) return;
    const std::wstring args = L"-v -cfg:\"" + std::filesystem::path(config).wstring() + L"\" -paths:NUL -paths:\"" +
                              (cwd / "here.txt").wstring() + L"\" -paths:\"" + tree.wstring() + L"\" -l:\"" +
                              std::filesystem::path(base).wstring() + L"\"";
    ASSERT_EQ(tmtest::RunScannerW(args, cwd.wstring()), 0u);
    const std::string log = tmtest::ReadFileText(base + ".log");
    EXPECT_NE(log.find("Warning: File or path not found: NUL\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Warning: File or path not found: " + (cwd / "here.txt").string()), std::string::npos) << log;
    EXPECT_NE(log.find("total scanned files: 1\r\n"), std::string::npos) << log;
    const std::string xml = tmtest::ReadGzipText(base + ".xsf");
    std::vector<std::string> recorded;
    const std::regex dirName("<dir name=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), dirName); it != std::sregex_iterator(); ++it)
        recorded.push_back((*it)[1]);
    ASSERT_FALSE(recorded.empty()) << xml.substr(0, 2000);
    // The tree and the folders above it; nothing of the current folder's.
    std::string all;
    for (const std::string& name : recorded) all += name + "\n";
    EXPECT_NE(std::find(recorded.begin(), recorded.end(), tree.string()), recorded.end()) << all;
    const std::string cwdTop = (dir.Path() / "cwd").string();
    for (const std::string& name : recorded) EXPECT_NE(name.rfind(cwdTop, 0), 0u) << all;
}

// The "-paths:" items are checked right before the walk, where it reaches
// them: a folder that comes into being during the run (the pre-scan script
// makes it here, as a user's logon maps a drive) is walked, not refused.
TEST(SoftwareScanRun, PathsAreCheckedRightBeforeTheWalk) {
    tmtest::TempDir dir;
    const std::string scripts = dir.File("scripts"), made = dir.File("made"), base = dir.File("scan");
    std::filesystem::create_directories(scripts);
    tmtest::WriteFileText(scripts + "\\prescan.cmd",
                          "@mkdir \"" + made + "\"\r\n@echo a> \"" + made + "\\a.txt\"\r\n");
    const std::string config = dir.File("walk.cxz");
    tmtest::WriteWalkConfiguration(config);
    if (HasFatalFailure()) return;
    EXPECT_EQ(tmtest::RunScanner("-v -cfg:\"" + config + "\" \"-scripts:" + scripts + "\" \"-paths:" + made +
                                 "\" \"-l:" + base + "\""),
              0u);
    const std::string log = tmtest::ReadFileText(base + ".log");
    EXPECT_EQ(log.find("File or path not found"), std::string::npos) << log;
    EXPECT_NE(log.find("total scanned files: 1\r\n"), std::string::npos) << log;
}

void WriteFileW(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
}

// The file element of name inside the dir element whose name is folder.
std::string FileElement(const std::string& xml, const std::string& folder, const std::string& name) {
    const size_t dir = xml.find("<dir name=\"" + folder + "\"");
    if (dir == std::string::npos) return {};
    const size_t end = xml.find("</dir>", dir);
    const size_t file = xml.find("<file name=\"" + name + "\"", dir);
    if (file == std::string::npos || file > end) return {};
    return xml.substr(file, xml.find('>', file) - file);
}

// Walks tree alone with the walk configuration; base names the scan's files.
void WalkTree(const tmtest::TempDir& dir, const std::filesystem::path& tree, const std::string& base) {
    const std::string config = dir.File("walk.cxz");
    tmtest::WriteWalkConfiguration(config);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_EQ(tmtest::RunScanner("-cfg:\"" + config + "\" -paths:\"" + tree.string() + "\" -l:\"" + base + "\""), 0u);
}

// Each item of a "-paths:" list is resolved on its own: a later item named
// with an at sign neither leaves an earlier one's variable unexpanded nor
// changes the scan's record of the argument.
TEST(SoftwareScanRun, EachItemOfAPathsListIsResolvedOnItsOwn) {
    tmtest::TempDir dir;
    const auto apps = dir.Path() / "apps", mail = dir.Path() / "shared" / "a@b";
    std::filesystem::create_directories(apps);
    std::filesystem::create_directories(mail);
    tmtest::WriteFileText((apps / "app.txt").string(), "a");
    tmtest::WriteFileText((mail / "mail.txt").string(), "m");
    ASSERT_TRUE(SetEnvironmentVariableA("TALLY_LIST_APPS", apps.string().c_str()));
    const std::string config = dir.File("walk.cxz"), base = dir.File("scan");
    tmtest::WriteWalkConfiguration(config);
    if (HasFatalFailure()) return;
    const std::string paths = "-paths:%TALLY_LIST_APPS%;" + mail.string();
    const uint32_t rc = tmtest::RunScanner("-log:debug -cfg:\"" + config + "\" \"" + paths + "\" -l:\"" + base + "\"");
    SetEnvironmentVariableA("TALLY_LIST_APPS", nullptr);
    EXPECT_EQ(rc, 0u);
    const std::string log = tmtest::ReadFileText(base + ".log");
    EXPECT_EQ(log.find("File or path not found"), std::string::npos) << log;
    EXPECT_NE(log.find("total scanned files: 2\r\n"), std::string::npos) << log;
    const std::string xml = tmtest::ReadGzipText(base + ".xsf");
    EXPECT_NE(FileElement(xml, apps.string(), "app.txt"), std::string()) << xml.substr(0, 4000);
    EXPECT_NE(FileElement(xml, mail.string(), "mail.txt"), std::string()) << xml.substr(0, 4000);
    EXPECT_NE(xml.find(paths), std::string::npos) << "the record keeps the argument whole";
}

// Items of a "-paths:" list that some reading takes for a login (a drive-
// relative item "X:b" and a later at sign; a misconfigured login over a ";")
// never keep the other items from the walk: every folder that exists is
// walked, the scan saved, and no piece of a password shows in the log or
// the scan. An ordinary list is recorded as written.
TEST(SoftwareScanRun, EveryFolderOfAPathsListIsWalkedWhateverALoginReadingMakesOfIt) {
    tmtest::TempDir dir;
    const std::string top = dir.Path().string();
    for (const char* folder : {"a", "b", "c@x", "Mail@Archive", "Mail\\john@corp"}) {
        std::filesystem::create_directories(dir.Path() / folder);
        tmtest::WriteFileText((dir.Path() / folder / "f.txt").string(), folder);
    }
    const std::string config = dir.File("walk.cxz");
    tmtest::WriteWalkConfiguration(config);
    if (HasFatalFailure()) return;
    const std::string drive = top.substr(0, 2);
    const struct Case {
        std::string list;
        std::vector<std::string> walked;
        bool recordedAsWritten;
        std::vector<std::string> passwords;
    } cases[] = {
        {top + "\\a;" + top + "\\Mail@Archive", {"a", "Mail@Archive"}, true, {}},
        {top + "\\a;" + drive + "b;" + top + "\\c@x", {"a", "b", "c@x"}, false, {}},
        {"u:Qz;J54Vk@host\\x;" + top + "\\a;" + top + "\\Mail\\john@corp", {"a", "Mail\\john@corp"}, false,
         {"J54Vk", "u:Qz"}},
        {top + "\\a;u:P@ss;Qz55Vk@host\\x;" + top + "\\b", {"a", "b"}, false, {"P@ss", "Qz55Vk"}},
    };
    int run = 0;
    for (const Case& c : cases) {
        const std::string base = dir.File("scan" + std::to_string(run++));
        const std::string arg = "-paths:" + c.list;
        // The current folder is the one a drive-relative item names.
        EXPECT_EQ(tmtest::RunScannerW(AnsiToWide("-cfg:\"" + config + "\" \"" + arg + "\" -l:\"" + base + "\""),
                                      dir.Path().wstring()),
                  0u)
            << c.list;
        const std::string log = tmtest::ReadFileText(base + ".log");
        const std::string xml = tmtest::ReadGzipText(base + ".xsf");
        ASSERT_FALSE(xml.empty()) << c.list << "\n" << log;
        EXPECT_NE(log.find("total scanned files: " + std::to_string(c.walked.size()) + "\r\n"), std::string::npos)
            << c.list << "\n" << log;
        for (const std::string& folder : c.walked)
            EXPECT_NE(FileElement(xml, top + "\\" + folder, "f.txt"), std::string()) << c.list << ": " << folder;
        EXPECT_EQ(xml.find(arg) != std::string::npos, c.recordedAsWritten) << c.list;
        for (const std::string& piece : c.passwords) {
            EXPECT_EQ(log.find(piece), std::string::npos) << piece << " in\n" << log;
            EXPECT_EQ(xml.find(piece), std::string::npos) << piece;
        }
    }
}

// Names that code page 1252 cannot hold: the walk records each by the short
// name it can open, descends into such a folder and says so in one warning.
TEST(SoftwareScanRun, NamesOutsideTheCodePageAreWalkedByTheirShortNames) {
    ASSERT_EQ(GetACP(), 1252u) << "the Wine runners set a locale of code page 1252";
    tmtest::TempDir dir;
    const auto tree = dir.Path() / "tree";
    std::filesystem::create_directories(tree);
    const std::wstring w = tree.wstring() + L"\\";
    const std::wstring folder = L"\u65E5\u672Cdir", japanese = L"\u65E5\u672C.exe", omega = L"\u03A9.exe";
    const std::vector<uint8_t> exe = exebuild::BuildPe({});
    ASSERT_TRUE(CreateDirectoryW((w + folder).c_str(), nullptr));
    WriteFileW(w + folder + L"\\inner.exe", exe);
    WriteFileW(w + japanese, exe);
    WriteFileW(w + omega, exe);
    WriteFileW(w + L"plain.exe", exe);
    const std::string base = dir.File("scan");
    WalkTree(dir, tree, base);
    if (HasFatalFailure()) return;
    const std::string xml = tmtest::ReadGzipText(base + ".xsf");
    const std::string log = tmtest::ReadFileText(base + ".log");
    const std::string top = tree.string(), inner = top + "\\" + tmtest::ShortNameOf(w + folder);
    EXPECT_NE(FileElement(xml, inner, "inner.exe").find("exetype="), std::string::npos) << xml;
    EXPECT_NE(FileElement(xml, top, "plain.exe").find("exetype="), std::string::npos) << xml;
    for (const std::wstring& name : {japanese, omega})
        EXPECT_NE(FileElement(xml, top, tmtest::ShortNameOf(w + name)).find("exetype="), std::string::npos) << xml;
    // No name that does not exist: no stand-in characters, no look-alike.
    EXPECT_FALSE(std::regex_search(xml, std::regex("name=\"[^\"]*\\?"))) << xml;
    EXPECT_EQ(xml.find("O.exe"), std::string::npos) << xml;
    EXPECT_NE(log.find("total scanned files: 4\r\n"), std::string::npos) << log;
    const size_t warning = log.find("Warning: CQSEDirSearchDOS: 3 names in " + top + "\\ cannot be written");
    EXPECT_NE(warning, std::string::npos) << log;
    EXPECT_EQ(warning, log.rfind("Warning:")) << log;
}

// The stored tag whose product title is title: its path, or "" when none is.
std::string StoredTagPathOf(const std::string& xml, const std::string& title) {
    const size_t at = xml.find(">" + title + "</hwOSSoftwareIdTagProductTitle>");
    if (at == std::string::npos) return {};
    const size_t start = xml.rfind("<hwOSSoftwareIdTags_value", at), end = xml.find("</hwOSSoftwareIdTags_value>", at);
    const size_t path = xml.find("<hwOSSoftwareIdTagTagFilePath", start);
    if (start == std::string::npos || path == std::string::npos || path > end) return "(no path)";
    const size_t text = xml.find('>', path) + 1;
    return xml.substr(text, xml.find('<', text) - text);
}

// A tag that the walk lists by its short name (its extension then cut to
// three letters) is still a tag: taken by its long name and read by the
// name that opens it. A capitalised suffix is not one, as elsewhere.
TEST(SoftwareScanRun, TagsNamedOutsideTheCodePageAreReadByTheWalk) {
    ASSERT_EQ(GetACP(), 1252u) << "the Wine runners set a locale of code page 1252";
    tmtest::TempDir dir;
    const auto tree = dir.Path() / "tree";
    std::filesystem::create_directories(tree);
    const std::wstring w = tree.wstring() + L"\\";
    const struct Case {
        std::wstring name;
        std::string title;
        bool shortNamed, taken;
    } cases[] = {
        {L"\u65E5\u672C.swidtag", "Walked Japanese", true, true},
        {L"\u03A9mega.swidtag", "Walked Omega", true, true},
        {L"plain.swidtag", "Walked Plain", false, true},
        {L"\u03A9upper.SWIDTAG", "Walked Upper", true, false},
    };
    for (const Case& c : cases) {
        const std::string tag = kSwidTagHead + ("<swid:product_title>" + c.title + "</swid:product_title>") + kSwidTagTail;
        WriteFileW(w + c.name, std::vector<uint8_t>(tag.begin(), tag.end()));
    }
    const std::string base = dir.File("scan");
    WalkTree(dir, tree, base);
    if (HasFatalFailure()) return;
    const std::string xml = tmtest::ReadGzipText(base + ".xsf");
    for (const Case& c : cases) {
        const std::string name = c.shortNamed ? tmtest::ShortNameOf(w + c.name) : WideToAnsi(c.name);
        ASSERT_FALSE(name.empty());
        EXPECT_EQ(StoredTagPathOf(xml, c.title), c.taken ? tree.string() + "\\" + name : std::string())
            << c.title << "\n" << xml;
    }
}

// Tags that another process writes to while the walk runs (blanks after
// the root, cut back now and then) are larger when read than when listed:
// each is read and stored all the same, and none is said to be too large.
TEST(SoftwareScanRun, TagsThatGrowWhileTheWalkRunsAreRead) {
    tmtest::TempDir dir;
    const auto tree = dir.Path() / "tree";
    std::filesystem::create_directories(tree);
    const int count = 4;
    std::vector<HANDLE> files;
    std::vector<LONGLONG> sizes;
    for (int i = 0; i < count; ++i) {
        const std::string tag = kSwidTagHead + ("<swid:product_title>Growing " + std::to_string(i) +
                                                "</swid:product_title>") + kSwidTagTail;
        const std::wstring path = tree.wstring() + L"\\grow" + std::to_wstring(i) + L".swidtag";
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
        DWORD written = 0;
        WriteFile(h, tag.data(), static_cast<DWORD>(tag.size()), &written, nullptr);
        files.push_back(h);
        sizes.push_back(static_cast<LONGLONG>(tag.size()));
    }
    std::atomic<bool> stop{false};
    std::atomic<size_t> appended{0};
    std::thread writer([&] {
        const std::string blanks(512, ' ');
        while (!stop.load()) {
            for (int i = 0; i < count; ++i) {
                LARGE_INTEGER at{}, end{};
                SetFilePointerEx(files[i], at, &end, FILE_END);
                // Kept well below a tag's bound: cut back to the tag alone.
                if (end.QuadPart > 256 * 1024) {
                    at.QuadPart = sizes[i];
                    SetFilePointerEx(files[i], at, nullptr, FILE_BEGIN);
                    SetEndOfFile(files[i]);
                }
                DWORD written = 0;
                WriteFile(files[i], blanks.data(), static_cast<DWORD>(blanks.size()), &written, nullptr);
                appended += written;
            }
        }
    });
    const std::string base = dir.File("scan");
    WalkTree(dir, tree, base);
    stop = true;
    writer.join();
    for (HANDLE h : files) CloseHandle(h);
    if (HasFatalFailure()) return;
    EXPECT_GT(appended.load(), 1024u * 1024u) << "the tags grew while the walk ran";
    const std::string xml = tmtest::ReadGzipText(base + ".xsf");
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(StoredTagPathOf(xml, "Growing " + std::to_string(i)),
                  tree.string() + "\\grow" + std::to_string(i) + ".swidtag")
            << i;
    const std::string log = tmtest::ReadFileText(base + ".log");
    EXPECT_EQ(log.find("is larger than"), std::string::npos) << log;
}

// A file the walk meets named as a tag but larger than any tag is left
// unread; the tag beside it is read.
TEST(SoftwareScanRun, FilesLargerThanATagAreLeftUnreadByTheWalk) {
    tmtest::TempDir dir;
    const auto tree = dir.Path() / "tree";
    std::filesystem::create_directories(tree);
    const std::wstring w = tree.wstring() + L"\\";
    const auto tagOf = [](const std::string& title, size_t padding) {
        const std::string tag = kSwidTagHead + ("<swid:product_title>" + title + "</swid:product_title><!--" +
                                                std::string(padding, 'x') + "-->") + kSwidTagTail;
        return std::vector<uint8_t>(tag.begin(), tag.end());
    };
    WriteFileW(w + L"large.swidtag", tagOf("Walked Large", 2u * 1024u * 1024u));
    WriteFileW(w + L"small.swidtag", tagOf("Walked Small", 10));
    const std::string base = dir.File("scan");
    WalkTree(dir, tree, base);
    if (HasFatalFailure()) return;
    const std::string xml = tmtest::ReadGzipText(base + ".xsf");
    EXPECT_EQ(StoredTagPathOf(xml, "Walked Small"), tree.string() + "\\small.swidtag");
    EXPECT_EQ(StoredTagPathOf(xml, "Walked Large"), std::string());
}

}  // namespace
