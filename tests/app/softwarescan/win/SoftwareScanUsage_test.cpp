// The usage data file as a source of the scan scope.
#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <string>

#include "app/config/ScanCmdLine.h"
#include "app/config/ScanConfiguration.h"
#include "app/scanfile/ScanMachine.h"
#include "core/GZipFileOutputStream.h"
#include "detect/storage/StorageHandOver.h"
#include "support/TestSupport.h"
#include "swscan/SoftwareScanScope.h"

namespace {

// Joins every directory path of every scope entry, each followed by "|", in scope order; entries
// without a directory list add nothing. The expected strings below use the same format.
std::string Listed(const CScanMachine& machine) {
    std::string out;
    const CSoftwareScanScope& scope = machine.GetScope();
    for (size_t i = 0; i < scope.GetCount(); ++i)
        if (const CSortedPathArray* list = scope.GetAt(i).GetDirectories())
            for (const std::string& p : list->GetPaths()) out += p + "|";
    return out;
}

TEST(SoftwareScanUsage, FileElementsOfExistingFilesNameTheirFolders) {
    tmtest::TempDir dir;
    std::filesystem::create_directories(dir.Path() / "app" / "sub");
    tmtest::WriteFileText(dir.File("app/a.exe"), "a");
    tmtest::WriteFileText(dir.File("app/sub/b.dll"), "b");
    const std::string a = (dir.Path() / "app" / "a.exe").string();
    const std::string b = (dir.Path() / "app" / "sub" / "b.dll").string();
    // Two existing files in separate folders, a path element and a file that does not exist; only
    // the folders of the two existing files are expected, app and app/sub.
    const std::string xml = "<usage><file>" + a + "</file><path>" + (dir.Path() / "x").string() +
                            "</path><file>" + dir.File("missing.exe") + "</file><file>" + b + "</file></usage>";
    // Malformed after the first file, so only the folder of a is expected; b, which comes after
    // the break, adds nothing.
    const std::string broken = "<usage><file>" + a + "</file><oops></usage><file>" + b + "</file>";

    struct Case {
        const char* name;
        std::string text;
        bool gzip;
        std::string expected;
    } cases[] = {
        {"usage.gz", xml, true, (dir.Path() / "app").string() + "|" + (dir.Path() / "app" / "sub").string() + "|"},
        {"usage.z", xml, false, (dir.Path() / "app").string() + "|" + (dir.Path() / "app" / "sub").string() + "|"},
        {"broken.gz", broken, true, (dir.Path() / "app").string() + "|"},
    };
    // Each case writes its file in its own format, then reads it with a newly built machine.
    for (const Case& c : cases) {
        const std::string path = dir.File(c.name);
        // The gzip case wraps the text as an entry named usage.xml; the other case writes a raw
        // zlib stream made by compress().
        if (c.gzip) {
            CGZipFileOutputStream out(path, "usage.xml");
            out.Write(c.text.data(), c.text.size());
            ASSERT_TRUE(out.Close());
        } else {
            // compressBound gives the worst-case size, and compress lowers size to the actual byte
            // count, so only that many bytes are written.
            uLongf size = compressBound(static_cast<uLong>(c.text.size()));
            std::string packed(size, '\0');
            ASSERT_EQ(compress(reinterpret_cast<Bytef*>(&packed[0]), &size,
                               reinterpret_cast<const Bytef*>(c.text.data()), static_cast<uLong>(c.text.size())),
                      Z_OK);
            tmtest::WriteFileBytes(path, packed.data(), size);
        }
        CQSEScanCmdLine cmdLine{{"tallymond"}};
        CScanConfiguration config;
        // The software collection bit is set on a fresh configuration for each case.
        config.m_CollectData.SetBit(kCollectSoftware);
        CScanMachine machine(cmdLine, config);
        SScanDrive drive;  // the folders' drive, as the disk step hands it over
        // The drive letter is taken from the temporary folder's path, so the registered volume is
        // the one the listed folders are on.
        drive.letter = dir.Path().string()[0];
        drive.media = 1;
        drive.type = 4;
        machine.GetStorageHandOver().AddScanVolume(drive, nullptr);
        // Reads the usage file and adds the folders it names to the scope, which Listed then reads
        // back.
        machine.AddUsageDirectories(path);
        EXPECT_EQ(Listed(machine), c.expected) << c.name;
    }
}

}  // namespace
