#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.h"

namespace {

const std::string kChecker = std::string(TM_SOURCE_DIR) + "/tests/app/run/check_messages.py";

TEST(MessageUsage, EveryIdTheCodeUsesIsCatalogued) {
    if (!tmtest::HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
    std::string output;
    const int status = tmtest::RunCommand("python3 '" + kChecker + "' 2>&1", &output);
    EXPECT_EQ(status, 0) << output;
}

TEST(MessageUsage, FaultyCallsAreReported) {
    if (!tmtest::HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
    std::string output;
    const int status = tmtest::RunCommand(
        "python3 '" + kChecker + "' --source '" TM_SOURCE_DIR "/tests/app/data/msgusage/scanner' 2>&1", &output);
    EXPECT_NE(status, 0);
    EXPECT_NE(output.find("Faulty.cpp:3: LogMsg(msg_scn_fsf_savinglocalto_s) passes 0"), std::string::npos) << output;
    EXPECT_NE(output.find("Faulty.cpp:4: LogMsgError(msg_scn_err_savingfsfto_si) passes 3"), std::string::npos)
        << output;
    EXPECT_NE(output.find("msg_scn_no_such_message is not in the message catalogue"), std::string::npos) << output;
    EXPECT_EQ(output.find("maxrand"), std::string::npos) << output;
    EXPECT_EQ(output.find("commented_out"), std::string::npos) << output;
}

}  // namespace
