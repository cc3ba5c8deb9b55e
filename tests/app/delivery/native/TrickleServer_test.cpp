// Starts the trickling loopback server and runs the delivery-budget tests
// against it: natively, and from the Windows build under Wine.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "support/TestSupport.h"

namespace {

const std::string kScript = std::string(TM_SOURCE_DIR) + "/tests/app/delivery/native/trickle_server.py";

int RunWithTrickle(const tmtest::TempDir& dir, const std::string& command, std::string& output) {
    const std::string log = dir.File("run.log");
    const int rc = tmtest::RunCommand("timeout 300 python3 " + kScript + " -- " + command + " </dev/null >" + log + " 2>&1");
    output = tmtest::ReadFileText(log);
    return rc;
}

TEST(TrickleServer, NativeDelivery) {
    tmtest::TempDir dir;
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    std::string output;
    EXPECT_EQ(RunWithTrickle(dir, std::string(self) + " --gtest_filter=DeliveryBudget.*", output), 0) << output;
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
}

TEST(TrickleServer, WindowsDeliveryUnderWine) {
    const std::string exe = std::string(TM_SOURCE_DIR) + "/build/win64/tests/tm_app_tests.exe";
    if (!std::filesystem::exists(exe) || !std::filesystem::exists("/usr/lib/wine/wine64"))
        GTEST_SKIP() << "no Windows build at " << exe << " or no wine64";
    tmtest::TempDir dir;
    std::string output;
    EXPECT_EQ(RunWithTrickle(dir, std::string(TM_SOURCE_DIR) + "/tools/wine-run.sh " + exe +
                                      " --gtest_filter=DeliveryBudget.*",
                             output),
              0)
        << output;
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
}

}  // namespace
