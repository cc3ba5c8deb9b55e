// The Windows scanner under Wine with every hardware test on: its network
// group against what Linux says about this machine's interfaces.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestSupport.h"

namespace {

TEST(NetworkWine, ScanFileAdaptersEqualTheHostInterfaces) {
    const std::string exe = std::string(TM_SOURCE_DIR) + "/build/win64/scanner/app/tallymond.exe";
    if (!std::filesystem::exists(exe) || !std::filesystem::exists("/usr/lib/wine/wine64"))
        GTEST_SKIP() << "no Windows build at " << exe << " or no wine64";
    if (!tmtest::HaveTool("python3") || !tmtest::HaveTool("ip") || !tmtest::HaveTool("hostname"))
        GTEST_SKIP() << "python3, ip or hostname is not installed";
    tmtest::TempDir dir;
    std::string out;
    const int rc = tmtest::RunCommand("python3 '" + std::string(TM_SOURCE_DIR) +
                                          "/tests/detect/network/data/network_wine.py' '" + TM_SOURCE_DIR + "' '" +
                                          exe + "' '" + dir.Path().string() + "' 2>&1",
                                      &out);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("ok"), std::string::npos) << out;
}

}  // namespace
