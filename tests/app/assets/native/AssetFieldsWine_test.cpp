// Asset fields read from real sources under Wine: the registry seeded with
// Wine's reg in both views, the environment, UTF-8 and UTF-16 text files and
// WMI, checked in the scan file the Windows build writes.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestSupport.h"

namespace {

TEST(AssetFieldsWine, SourcesLandInTheScanFileWithTheirExtraction) {
    const std::string exe = std::string(TM_SOURCE_DIR) + "/build/win64/tests/tm_app_tests.exe";
    if (!std::filesystem::exists(exe) || !std::filesystem::exists("/usr/lib/wine/wine64"))
        GTEST_SKIP() << "no Windows build at " << exe << " or no wine64";
    if (!tmtest::HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
    tmtest::TempDir dir;
    std::string out;
    const int rc = tmtest::RunCommand("python3 '" + std::string(TM_SOURCE_DIR) +
                                          "/tests/app/data/asset_fields_wine.py' '" + TM_SOURCE_DIR + "' '" + exe +
                                          "' '" + dir.Path().string() + "' 2>&1",
                                      &out);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("ok"), std::string::npos) << out;
}

}  // namespace
