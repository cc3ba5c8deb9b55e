// A real tallymond.exe run under Wine in a prefix whose drives the test sets:
// C:, a fixed D: on a fixture folder, a CD-ROM R: and a network N:, and no Z:.
// The classic drive scan walks every local fixed drive and no other, and the
// mount points in the scan file are the prefix's drives with the sizes the
// backing folders have.
#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <utility>

#include "core/GZipFileOutputStream.h"
#include "support/TestSupport.h"

namespace {

const std::string kSource = TM_SOURCE_DIR;

void WriteClassicWalkConfiguration(const std::string& path) {
    std::string text = tmtest::ReadFileText(kSource + "/scanner/app/data/default-config.xml");
    const std::pair<const char*, const char*> swaps[] = {
        {"<cfgScanByShortcuts type=\"enum\" value=\"1\" enumlist=\"0xC00001\">Yes",
         "<cfgScanByShortcuts type=\"enum\" value=\"0\" enumlist=\"0xC00001\">No"},
    };
    for (const auto& [from, to] : swaps) {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, std::string(from).size(), to);
    }
    CGZipFileOutputStream out(path, "walk.xml");
    out.Write(text.data(), text.size());
    ASSERT_TRUE(out.Close());
}

// MountedTo -> the text of one of its values, for every mount point record.
std::map<std::string, std::map<std::string, std::string>> MountPoints(const std::string& xml) {
    std::map<std::string, std::map<std::string, std::string>> points;
    const std::regex record("<hwMountPoints_value[^>]*>([\\s\\S]*?)</hwMountPoints_value>");
    const std::regex value("<(hwMountPoint\\w+)[^>]*>([^<]*)</\\1>");
    for (auto r = std::sregex_iterator(xml.begin(), xml.end(), record); r != std::sregex_iterator(); ++r) {
        std::map<std::string, std::string> values;
        const std::string body = (*r)[1];
        for (auto v = std::sregex_iterator(body.begin(), body.end(), value); v != std::sregex_iterator(); ++v)
            values[(*v)[1]] = (*v)[2];
        points[values["hwMountPointMountedTo"]] = values;
    }
    return points;
}

int64_t FolderMB(const std::filesystem::path& folder, bool total) {
    struct statvfs s {};
    if (statvfs(folder.c_str(), &s) != 0) return -1;
    const uint64_t blocks = total ? s.f_blocks : s.f_bavail;
    return static_cast<int64_t>(blocks * static_cast<uint64_t>(s.f_frsize) / 1048576);
}

TEST(DriveWalkWine, ClassicScanWalksEveryLocalFixedDriveAndNoOther) {
    const std::string exe = kSource + "/build/win64/scanner/app/tallymond.exe";
    if (!std::filesystem::exists(exe) || !std::filesystem::exists("/usr/lib/wine/wine64"))
        GTEST_SKIP() << "no Windows build at " << exe << " or no wine64";
    tmtest::TempDir dir;
    const auto d = dir.Path() / "fixed", r = dir.Path() / "cdrom", n = dir.Path() / "share";
    std::filesystem::create_directories(d / "apps" / "tool");
    std::filesystem::create_directories(r / "setup");
    std::filesystem::create_directories(n / "shared");
    tmtest::WriteFileText((d / "apps" / "tool" / "fixed-marker.txt").string(), "d");
    tmtest::WriteFileText((r / "setup" / "cdrom-marker.txt").string(), "r");
    tmtest::WriteFileText((n / "shared" / "share-marker.txt").string(), "n");
    const std::string prefix = kSource + "/build/wineprefix-walk";
    std::string out;
    ASSERT_EQ(tmtest::RunCommand("'" + kSource + "/tools/drive-prefix.sh' '" + prefix + "' 'D=" + d.string() +
                                     "' 'R=" + r.string() + ",cdrom' 'N=" + n.string() + ",network' 2>&1",
                                 &out),
              0)
        << out;
    ASSERT_FALSE(std::filesystem::exists(prefix + "/dosdevices/z:"));
    // Nor through the user's shell folders, which Wine links to the host's home.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(prefix + "/drive_c/users"))
        EXPECT_FALSE(entry.is_symlink()) << entry.path();
    // Without Z: the program reaches its own file (and appended data) only on a drive.
    std::filesystem::create_directories(prefix + "/drive_c/tallymond");
    std::filesystem::copy_file(exe, prefix + "/drive_c/tallymond/tallymond.exe",
                               std::filesystem::copy_options::overwrite_existing);
    const std::string config = (n / "walk.cxz").string();
    WriteClassicWalkConfiguration(config);
    if (HasFatalFailure()) return;

    // The scan's files go to the network drive, which the walk leaves alone.
    const std::string command = "WINEPREFIX='" + prefix +
                                "' WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' timeout 1200 /usr/lib/wine/wine64 "
                                "'C:\\tallymond\\tallymond.exe' -log:debug -cfg:N:\\\\walk.cxz -l:N:\\\\scan </dev/null >/dev/null 2>&1";
    ASSERT_EQ(tmtest::RunCommand(command, &out), 0) << out;
    const std::string log = tmtest::ReadFileText((n / "scan.log").string());
    EXPECT_NE(log.find("Scanning these volumes ("), std::string::npos) << log;
    for (const char* walked : {"  C:\r\n", "  D:\r\n"}) EXPECT_NE(log.find(walked), std::string::npos) << walked;
    for (const char* left : {"  R:\r\n", "  N:\r\n", "  Z:\r\n"}) EXPECT_EQ(log.find(left), std::string::npos) << left;
    EXPECT_NE(log.find("D:\\apps\\tool"), std::string::npos);
    EXPECT_EQ(log.find("R:\\setup"), std::string::npos);
    EXPECT_EQ(log.find("N:\\shared"), std::string::npos);

    const std::string xml = tmtest::ReadGzipText((n / "scan.xsf").string());
    const auto points = MountPoints(xml);
    EXPECT_EQ(points.count("Z:\\"), 0u);
    for (const char* place : {"C:\\", "D:\\", "N:\\", "R:\\"}) EXPECT_EQ(points.count(place), 1u) << place;
    ASSERT_EQ(points.count("D:\\"), 1u);
    const auto& fixed = points.at("D:\\");
    EXPECT_EQ(fixed.at("hwMountPointVolumeMedia"), "Local hard disk");
    EXPECT_EQ(fixed.at("hwMountPointVolumeTotalSize"), std::to_string(FolderMB(d, true)));
    // Free space moves while other work writes to the same disk: within 1 GB of what df says.
    EXPECT_NEAR(std::stoll(fixed.at("hwMountPointVolumeFreeSpace")), FolderMB(d, false), 1024);
    EXPECT_EQ(points.at("R:\\").at("hwMountPointVolumeMedia"), "CD-ROM");
    EXPECT_EQ(points.at("N:\\").at("hwMountPointVolumeMedia"), "Network");
}

}  // namespace
