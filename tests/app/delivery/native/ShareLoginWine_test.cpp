// A real tallymond.exe run under Wine that saves its scan on a share whose
// name carries a login with a blank in the password ("-l:\\user:pa ss@host\
// share\scan"), made reachable by Wine's UNC mapping (dosdevices/unc). The
// log, the scan and the run state an appliance run publishes for the
// supervisor and the next run (SCANDIR, VARNEX_SCANFILENAME) never show the
// password; the values keep everything but the login.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/TestSupport.h"

namespace {

const std::string kSource = TM_SOURCE_DIR;
const char kOptions[] = "HKLM\\SOFTWARE\\Corvane Systems\\Varnex\\V1\\Options";
const char kServer[] = "scan:Shq7 re9Qz@tmshare";

// Output goes to a file: a wineserver started here would hold a pipe open.
int Wine(const std::string& args, const std::string& work, std::string* output = nullptr) {
    const std::string file = work + "/wine.out";
    const int rc = tmtest::RunCommand("'" + kSource + "/tools/wine-run.sh' " + args + " </dev/null >'" + file + "' 2>&1");
    if (output != nullptr) *output = tmtest::ReadFileText(file);
    return rc;
}

// The text of a value the 32-bit view of the supervisor's key holds.
std::string RunStateValue(const std::string& query, const std::string& name) {
    const std::string head = "    " + name + "    REG_SZ    ";
    const size_t at = query.find(head);
    if (at == std::string::npos) return "<missing>";
    const size_t begin = at + head.size();
    return query.substr(begin, query.find_first_of("\r\n", begin) - begin);
}

TEST(ShareLoginWine, ASaveOnAShareNamedWithALoginShowsNoPassword) {
    const std::string exe = kSource + "/build/win64/scanner/app/tallymond.exe";
    if (!std::filesystem::exists(exe) || !std::filesystem::exists("/usr/lib/wine/wine64"))
        GTEST_SKIP() << "no Windows build at " << exe << " or no wine64";
    const char* given = std::getenv("WINEPREFIX");
    const std::filesystem::path prefix = given != nullptr ? given : kSource + "/build/wineprefix";
    if (!std::filesystem::exists(prefix / "dosdevices")) GTEST_SKIP() << "no Wine prefix at " << prefix;
    tmtest::TempDir dir;
    const std::string work = dir.Path().string();
    std::filesystem::create_directories(dir.Path() / "share");
    const std::filesystem::path server = prefix / "dosdevices" / "unc" / kServer;
    std::filesystem::remove_all(server);
    std::filesystem::create_directories(server);
    std::filesystem::create_directory_symlink(dir.Path() / "share", server / "share");

    Wine("reg delete '" + std::string(kOptions) + "' /f /reg:32", work);
    ASSERT_EQ(Wine("reg add '" + std::string(kOptions) + "' /f /reg:32", work), 0);
    std::string console;
    const int rc = Wine("'" + exe + "' -many -appliance '-l:\\\\" + kServer + "\\share\\scan'", work, &console);
    std::string query;
    Wine("reg query '" + std::string(kOptions) + "' /reg:32", work, &query);
    Wine("reg delete '" + std::string(kOptions) + "' /f /reg:32", work);
    std::filesystem::remove_all(server);
    std::error_code ignored;
    std::filesystem::remove(server.parent_path(), ignored);  // when no other mapping is left

    EXPECT_EQ(rc, 0) << console;
    const std::string log = tmtest::ReadFileText(work + "/share/scan.log");
    const std::string scan = tmtest::ReadGzipText(work + "/share/scan.xsf");
    ASSERT_FALSE(scan.empty()) << console << log;
    for (const std::string& text : {log, scan, query})
        for (const char* piece : {"Shq7", "re9Qz"}) EXPECT_EQ(text.find(piece), std::string::npos) << piece << "\n" << text;
    EXPECT_EQ(RunStateValue(query, "SCANDIR"), "\\\\***:***@tmshare\\share") << query;
    EXPECT_EQ(RunStateValue(query, "VARNEX_SCANFILENAME"), "\\\\***:***@tmshare\\share\\scan.xsf") << query;
}

}  // namespace
