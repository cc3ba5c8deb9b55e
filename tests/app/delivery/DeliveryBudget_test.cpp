// A server that trickles its answer (tests/app/delivery/native/trickle_server.py)
// holds the run's whole delivery, scan upload and log copy together, for one
// time budget only.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "app/delivery/FileTransfer.h"
#include "support/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

class DeliveryBudget : public ::testing::Test {
protected:
    void SetUp() override {
        const char* url = std::getenv("TM_TRICKLE_URL");
        if (url == nullptr) GTEST_SKIP() << "no trickling server (run through trickle_server.py)";
        m_Url = url;
        CDeliveryBudget::Reset();
        m_Scan = m_Dir.File("scan.xsf");
        m_Log = m_Dir.File("scan.log");
        tmtest::WriteFileText(m_Scan, std::string(20000, 's'));
        tmtest::WriteFileText(m_Log, std::string(2000, 'l'));
    }
    void TearDown() override { CDeliveryBudget::Reset(); }

    // The log copy at exit as the program makes it, with a limit of its own
    // far beyond the budget.
    int32_t CopyLog() {
        CFileTransfer log(m_Log, m_Url + "/up/scan.log");
        log.SetTimeLimitSeconds(40);
        return log.Send();
    }

    tmtest::TempDir m_Dir;
    std::string m_Url, m_Scan, m_Log;
};

// 5 bytes a second never trips the one-byte-a-second stall limit: the scan's
// upload spends the budget, and the log copy gets nothing more.
TEST_F(DeliveryBudget, ScanUploadAndLogCopyShareOneBudget) {
    const auto start = Clock::now();
    CFileTransfer scan(m_Scan, m_Url + "/up/scan.xsf");
    scan.SetStallSeconds(1);
    scan.SetTimeLimitSeconds(4);
    EXPECT_NE(scan.Send(), 0);
    EXPECT_GE(SecondsSince(start), 3.5);
    EXPECT_NE(CopyLog(), 0);
    EXPECT_LT(SecondsSince(start), 12.0);
}

// A log copy after a quick delivery ends when the budget does.
TEST_F(DeliveryBudget, LogCopyEndsWithTheBudget) {
    CDeliveryBudget::Start(4);
    const auto start = Clock::now();
    EXPECT_NE(CopyLog(), 0);
    const double took = SecondsSince(start);
    EXPECT_GE(took, 2.5);
    EXPECT_LT(took, 12.0);
}

}  // namespace
