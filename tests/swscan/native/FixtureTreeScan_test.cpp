// The Windows scanner walks a fixture tree under Wine; its filedata must list
// exactly what find and the archive tools list, with the readers' version
// strings and signatures.
#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.h"

namespace {

TEST(FixtureTreeScan, FiledataMatchesFindAndTheArchiveTools) {
    if (!tmtest::HaveTool("python3") || !tmtest::HaveTool("/usr/lib/wine/wine64"))
        GTEST_SKIP() << "python3 or wine64 is missing";
    tmtest::TempDir dir;
    const std::string source = TM_SOURCE_DIR;
    std::string output;
    const int rc = tmtest::RunCommand("python3 " + source + "/tests/swscan/native/fixture_tree_scan.py " + source +
                                          " " + source + "/build/win64 " + dir.Path().string() + " 2>&1",
                                      &output);
    if (rc == 77) GTEST_SKIP() << output;
    EXPECT_EQ(rc, 0) << output;
}

}  // namespace
