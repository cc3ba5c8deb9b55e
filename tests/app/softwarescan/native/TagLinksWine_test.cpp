// A real tallymond.exe run under Wine whose common data folder holds host
// symbolic links to one folder of tags: Wine shows each as a folder of its
// own, and each gives the same file index, as a junction does on Windows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/softwarescan/win/WalkConfiguration.h"
#include "detect/software/SwidTagText.h"
#include "support/TestSupport.h"

namespace {

const std::string kSource = TM_SOURCE_DIR;

size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

std::string Titled(const std::string& title) {
    return kSwidTagHead + ("<swid:product_title>" + title + "</swid:product_title>") + kSwidTagTail;
}

// Links enough to fill the bound of paths offered had each offered its
// files again: the vendor's folder, listed after them, is read, each tag is
// stored once, and nothing is said to be passed over.
TEST(TagLinksWine, AFolderReachedThroughManyLinksIsReadOnce) {
    const std::string exe = kSource + "/build/win64/scanner/app/tallymond.exe";
    if (!std::filesystem::exists(exe) || !std::filesystem::exists("/usr/lib/wine/wine64"))
        GTEST_SKIP() << "no Windows build at " << exe << " or no wine64";
    const std::string prefix = kSource + "/build/wineprefix-taglinks";
    std::string out;
    ASSERT_EQ(tmtest::RunCommand("'" + kSource + "/tools/drive-prefix.sh' '" + prefix + "' 2>&1", &out), 0) << out;
    const std::filesystem::path c = prefix + "/drive_c", data = c / "ProgramData", tags = c / "TallyLinkedTags";
    for (const auto& entry : std::filesystem::directory_iterator(data))
        if (entry.path().filename().string().rfind("regid.", 0) == 0) std::filesystem::remove_all(entry.path());
    std::filesystem::remove_all(tags);
    std::filesystem::create_directories(tags);
    const int files = 1000, links = 30;  // 30,000 paths: past the 20,000 the list looks at
    for (int i = 0; i < files; ++i)
        tmtest::WriteFileText((tags / ("t" + std::to_string(i) + ".swidtag")).string(), Titled("Linked " + std::to_string(i)));
    for (int i = 0; i < links; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "regid.!link.%02d", i);
        std::filesystem::create_directory_symlink(tags, data / name);
    }
    std::filesystem::create_directories(data / "regid.zz.com.vendor");
    tmtest::WriteFileText((data / "regid.zz.com.vendor" / "vendor.swidtag").string(), Titled("Vendor Beyond Links"));
    std::filesystem::create_directories(c / "tallymond");
    std::filesystem::create_directories(c / "tallyempty");
    std::filesystem::copy_file(exe, c / "tallymond" / "tallymond.exe", std::filesystem::copy_options::overwrite_existing);
    tmtest::WriteWalkConfiguration((c / "walk.cxz").string());
    if (HasFatalFailure()) return;
    std::filesystem::remove(c / "links.xsf");
    std::filesystem::remove(c / "links.log");

    const auto start = std::chrono::steady_clock::now();
    const std::string command = "WINEPREFIX='" + prefix +
                                "' WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' timeout 600 /usr/lib/wine/wine64 "
                                "'C:\\tallymond\\tallymond.exe' -log:debug -cfg:C:\\\\walk.cxz -paths:C:\\\\tallyempty "
                                "-l:C:\\\\links </dev/null >/dev/null 2>&1";
    const int rc = tmtest::RunCommand(command, &out);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d links to a folder of %d tags: scan %.1f s\n", links, files, seconds);
    EXPECT_EQ(rc, 0) << out;
    const std::string log = tmtest::ReadFileText((c / "links.log").string());
    const std::string xml = tmtest::ReadGzipText((c / "links.xsf").string());
    ASSERT_FALSE(xml.empty()) << log.substr(0, 3000);
    EXPECT_EQ(CountOf(xml, ">Vendor Beyond Links</hwOSSoftwareIdTagProductTitle>"), 1u);
    for (const char* title : {">Linked 0<", ">Linked 999<"}) EXPECT_EQ(CountOf(xml, title), 1u) << title;
    EXPECT_EQ(CountOf(xml, "<hwOSSoftwareIdTagTagFilePath"), static_cast<size_t>(files) + 1);
    EXPECT_EQ(log.find("passed over"), std::string::npos) << log.substr(0, 3000);
    EXPECT_EQ(log.find("left unread"), std::string::npos) << log.substr(0, 3000);
    for (int i = 0; i < links; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "regid.!link.%02d", i);
        std::filesystem::remove(data / name);
    }
}

}  // namespace
