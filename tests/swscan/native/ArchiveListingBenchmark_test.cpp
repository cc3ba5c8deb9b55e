// Listing speed beside the system's tools; runs only with TM_BENCHMARK set.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/TestSupport.h"
#include "swscan/ArchiveListing.h"

namespace {

// Wall time since start in seconds, from the monotonic steady clock, so changes to the system
// clock cannot skew a run.
double Seconds(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times our listing of path and checks it gives exactly members entries, then times the tool with
// its output discarded and prints both rates. The tool's label is its command cut before the
// second space, e.g. "unzip -Z1 '/tmp/big.zip'" prints as "unzip -Z1".
void Compare(const std::string& what, const std::string& path, uint32_t type, bool throughGZip, size_t members,
             const std::string& toolCommand) {
    auto start = std::chrono::steady_clock::now();
    tmtest::ArchiveListing l = tmtest::ListArchive(path, type, throughGZip);
    double ours = Seconds(start);
    // A fatal assertion here returns from Compare only, so the printout is skipped but the test
    // body carries on to the next Compare.
    ASSERT_EQ(l.members.size(), members);
    start = std::chrono::steady_clock::now();
    std::string out;
    // The tool must exit with status 0, or its time would not mean a full listing.
    ASSERT_EQ(tmtest::RunCommand(toolCommand + " > /dev/null"), 0);
    double tool = Seconds(start);
    printf("%s: %zu members; ours %.3f s (%.0f members/s); %s %.3f s (%.0f members/s)\n", what.c_str(), members, ours,
           members / ours, toolCommand.substr(0, toolCommand.find(' ', toolCommand.find(' ') + 1)).c_str(), tool,
           members / tool);
}

}  // namespace

TEST(ArchiveListingBenchmark, ZipAndTarGz) {
    // Any value of TM_BENCHMARK, even empty, enables the test.
    if (!getenv("TM_BENCHMARK")) GTEST_SKIP() << "set TM_BENCHMARK to run";
    if (!tmtest::HaveTool("python3") || !tmtest::HaveTool("unzip") || !tmtest::HaveTool("tar"))
        GTEST_SKIP() << "python3, unzip or tar missing";
    tmtest::PinTimeZoneToUtc();
    tmtest::TempDir dir;
    std::string zip = dir.File("big.zip"), tgz = dir.File("big.tar.gz");
    // Builds a 100000-member zip spread over 100 folders (i // 1000), members 0 to 49 bytes long,
    // and a 10000-member tar.gz over 10 folders, members 0 to 699 bytes, so the counts given to
    // Compare below must match.
    ASSERT_EQ(tmtest::RunCommand("python3 -c \"import zipfile,tarfile,io\n"
                                 "z=zipfile.ZipFile('" + zip + "','w')\n"
                                 "[z.writestr('dir%03d/member%06d.txt' % (i // 1000, i), b'x' * (i % 50)) "
                                 "for i in range(100000)]\n"
                                 "z.close()\n"
                                 "t=tarfile.open('" + tgz + "','w:gz')\n"
                                 "for i in range(10000):\n"
                                 "  data=b'y' * (i % 700)\n"
                                 "  ti=tarfile.TarInfo('dir%02d/member%05d.txt' % (i // 1000, i)); ti.size=len(data)\n"
                                 "  t.addfile(ti, io.BytesIO(data))\n"
                                 "t.close()\""),
              0);
    // Only the tar.gz is listed through gzip; the zip is read directly.
    Compare("zip", zip, 2, false, 100000, "unzip -Z1 '" + zip + "'");
    Compare("tar.gz", tgz, 8, true, 10000, "tar tzf '" + tgz + "'");
}
