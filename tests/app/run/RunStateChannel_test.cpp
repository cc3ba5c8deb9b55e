#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "app/run/AdminThread.h"
#include "app/run/RunStateChannel.h"
#include "core/Credentials.h"
#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/ScanLogger.h"

namespace {

struct FakeBackend {
    std::vector<CRunStateValue> writes;
    std::map<std::string, std::string> values;
    int32_t now = 0;
};

class RunStateChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        CRunStateChannel::DeleteInstance();
        CRunStateChannel::SetBackendForTest([this](const CRunStateValue& v) { m_Fake.writes.push_back(v); },
                                            [this](const std::string& n) { return m_Fake.values[n]; },
                                            [this] { return m_Fake.now; });
    }
    void TearDown() override {
        CRunStateChannel::DeleteInstance();
        CRunStateChannel::SetBackendForTest(nullptr, nullptr, nullptr);
        SetAdminHandOff(false);
        StopAdminThread();
    }
    int CountWrites(const std::string& name) const {
        int n = 0;
        for (const auto& w : m_Fake.writes) n += w.m_Name == name;
        return n;
    }
    FakeBackend m_Fake;
};

TEST_F(RunStateChannelTest, NothingIsWrittenOutsideApplianceModeButValuesAreRead) {
    m_Fake.values["SCANDIR"] = "C:\\scans";
    m_Fake.values["VARNEX_ASSETTAG"] = "A-17";
    m_Fake.values["VARNEX_RECORD_COUNT"] = "12x";
    CRunStateChannel& c = CRunStateChannel::GetInstance();
    c.SetStage(kStageHardware);
    c.SetStatus("busy");
    c.SetExitCode(3);
    c.SetScanDir("D:\\other");
    EXPECT_TRUE(m_Fake.writes.empty());
    EXPECT_EQ(c.GetAssetTag(), "A-17");
    EXPECT_EQ(c.GetScanDir(), "D:\\other");
    EXPECT_EQ(c.GetRecordCount(), 12);
}

TEST_F(RunStateChannelTest, ApplianceWritesCarryUptimeAndStopLeavesOnlyExitCode) {
    CRunStateChannel& c = CRunStateChannel::GetInstance();
    c.SetAppliance(true);
    m_Fake.now = 42;
    c.SetStage(kStageExit);
    ASSERT_EQ(m_Fake.writes.size(), 1u);
    EXPECT_EQ(m_Fake.writes[0].m_Name, "VARNEX_SCAN_STAGE");
    EXPECT_EQ(m_Fake.writes[0].m_Value, "Exit");
    EXPECT_EQ(m_Fake.writes[0].m_Uptime, "42");
    c.Stop();
    c.SetStage(kStageHardware);
    c.SetStatus("late");
    c.SetExitCode(6);
    ASSERT_GE(m_Fake.writes.size(), 2u);  // stopping the logger adds its own line
    EXPECT_EQ(m_Fake.writes[1].m_Name, "VARNEX_SCAN_EXITCODE");
    EXPECT_EQ(m_Fake.writes[1].m_Value, "6");
    EXPECT_EQ(c.GetStage(), kStageExit);
}

// Readable by every process of the machine: no value shows a password.
TEST_F(RunStateChannelTest, ValuesNeverCarryAPassword) {
    CRunStateChannel& c = CRunStateChannel::GetInstance();
    c.SetAppliance(true);
    c.WriteValue("VARNEX_SCANFILENAME", "\\\\?\\UNC\\u:Sec#ret@host\\share\\PC.xsf");
    ASSERT_FALSE(m_Fake.writes.empty());
    EXPECT_EQ(m_Fake.writes.back().m_Value, "\\\\?\\UNC\\***:***@host\\share\\PC.xsf");
    // A blank in a share's password: the value is one path.
    c.SetScanDir("\\\\u:p w@host\\share");
    EXPECT_EQ(m_Fake.writes.back().m_Value, "\\\\***:***@host\\share");
}

// The values this run, the next one and the supervisor read back change
// for a destination's login only: a folder or tag that holds the text of a
// password the run knows stays as it is. The status is a log line.
TEST_F(RunStateChannelTest, ValuesReadBackKeepAPasswordsText) {
    CCredentialSecrets::Remember("scan", "2024");
    CRunStateChannel& c = CRunStateChannel::GetInstance();
    c.SetAppliance(true);
    c.SetScanDir("O:\\sc2024s");
    c.SetAssetTag("PC-2024-17");
    c.WriteValue("VARNEX_SCANFILENAME", "O:\\sc2024s\\PC-2024-17.xsf");
    c.SetStatus("login scan:2024 refused, password 2024");
    CCredentialSecrets::ForgetAll();
    std::map<std::string, std::string> last;
    for (const CRunStateValue& w : m_Fake.writes) last[w.m_Name] = w.m_Value;
    EXPECT_EQ(last["SCANDIR"], "O:\\sc2024s");
    EXPECT_EQ(last["VARNEX_ASSETTAG"], "PC-2024-17");
    EXPECT_EQ(last["VARNEX_SCANFILENAME"], "O:\\sc2024s\\PC-2024-17.xsf");
    EXPECT_EQ(last["VARNEX_SCAN_STATUS"], "login ***:*** refused, password ***");
}

TEST_F(RunStateChannelTest, StatusDuringSoftwareDetectionIsThrottledToTenSeconds) {
    CRunStateChannel& c = CRunStateChannel::GetInstance();
    c.SetAppliance(true);
    c.SetStatus("before");  // outside stage 7: always written
    c.SetStatus("before 2");
    EXPECT_EQ(CountWrites("VARNEX_SCAN_STATUS"), 2);
    m_Fake.now = 5;
    c.SetStage(kStageSoftware);
    const struct {
        int32_t at;
        bool written;
    } steps[] = {{5, true}, {9, false}, {14, false}, {15, true}, {24, false}, {25, true}};
    for (const auto& s : steps) {
        m_Fake.now = s.at;
        int before = CountWrites("VARNEX_SCAN_STATUS");
        c.SetStatus("file at " + std::to_string(s.at));
        EXPECT_EQ(CountWrites("VARNEX_SCAN_STATUS") - before, s.written ? 1 : 0) << s.at;
        EXPECT_EQ(c.GetStatusText(), "file at " + std::to_string(s.at));
    }
    c.SetStage(kStagePostScanScript);
    int before = CountWrites("VARNEX_SCAN_STATUS");
    c.SetStatus("after");
    EXPECT_EQ(CountWrites("VARNEX_SCAN_STATUS") - before, 1);
}

TEST_F(RunStateChannelTest, AssetTagIsWrittenOnlyWhenItChanges) {
    m_Fake.values["VARNEX_ASSETTAG"] = "T1";
    CRunStateChannel& c = CRunStateChannel::GetInstance();
    c.SetAppliance(true);
    EXPECT_EQ(c.GetAssetTag(), "T1");
    c.SetAssetTag("T1");
    EXPECT_EQ(CountWrites("VARNEX_ASSETTAG"), 0);
    c.SetAssetTag("T2");
    EXPECT_EQ(CountWrites("VARNEX_ASSETTAG"), 1);
    EXPECT_EQ(c.GetAssetTag(), "T2");
}

TEST_F(RunStateChannelTest, WritesGoThroughTheWorkerWhileHandedOff) {
    std::thread::id writer;
    CRunStateChannel::SetBackendForTest([&](const CRunStateValue&) { writer = std::this_thread::get_id(); },
                                        [](const std::string&) { return std::string(); }, [] { return 0; });
    CRunStateChannel& c = CRunStateChannel::GetInstance();
    c.SetAppliance(true);
    c.SetProcessId();
    EXPECT_EQ(writer, std::this_thread::get_id());
    SetAdminHandOff(true);
    c.SetProcessId();
    EXPECT_NE(writer, std::this_thread::get_id());
    EXPECT_NE(writer, std::thread::id());
}

TEST_F(RunStateChannelTest, ApplianceRecordsBecomeInstancesOfTheirNumber) {
    if (g_HwDefinitions.GetAll().GetCount() == 0) {
        ASSERT_TRUE(CDataFile().ReadHwDefinitions(std::string(TM_SOURCE_DIR) + "/scanner/core/data/vscandef.txt"));
    }
    m_Fake.values = {{"VARNEX_RECORD_COUNT", "3"},
                     {"VARNEX_RECORD_NMID_1", "N1"},
                     {"VARNEX_RECORD_CREATETIME_1", "1700000000"},
                     {"VARNEX_RECORD_UPDATETIME_1", "17x"},
                     {"VARNEX_RECORD_MAC_3", "00:11:22:33:44:55"},
                     {"VARNEX_AUTOSEQUENCENUMBER", "77"}};
    CHwRoot store;
    CRunStateChannel::GetInstance().AddApplianceRecords(store);
    const CHwIndex first = CHwIndex::Single(0), second = CHwIndex::Single(1), third = CHwIndex::Single(2);
    EXPECT_EQ(store.GetValueText(0x16C8, &first), "N1");
    EXPECT_EQ(store.GetValueText(0x16CB, &first), "1700000000");
    EXPECT_EQ(store.GetValueText(0x16CC, &first), "");  // not a number
    EXPECT_EQ(store.GetValueText(0x16CA, &second), "");
    EXPECT_EQ(store.GetValueText(0x16CA, &third), "00:11:22:33:44:55");
    EXPECT_EQ(store.GetInstanceCount(0x16CA), 1);
    EXPECT_EQ(store.GetValueText(0x17B6, nullptr), "77");
}

TEST_F(RunStateChannelTest, AHugeRecordCountIsNotWalked) {
    m_Fake.values["VARNEX_RECORD_COUNT"] = "2000000000";
    CHwRoot store;
    CRunStateChannel::GetInstance().AddApplianceRecords(store);
    int reads = 0;
    for (const auto& [name, value] : m_Fake.values) reads += name.rfind("VARNEX_RECORD_NMID_", 0) == 0;
    EXPECT_EQ(reads, CRunStateChannel::kMaxApplianceRecords);
}

// A job on the worker that logs makes the logger publish the status through
// the channel, which hands writes to the worker: that must not wait on itself.
TEST_F(RunStateChannelTest, LogLineOnTheWorkerIsPublishedWithoutDeadlock) {
    std::vector<std::thread::id> writers;
    CRunStateChannel::SetBackendForTest(
        [&](const CRunStateValue& v) {
            m_Fake.writes.push_back(v);
            writers.push_back(std::this_thread::get_id());
        },
        [](const std::string&) { return std::string(); }, [] { return 0; });
    FILE* console = tmpfile();
    ASSERT_NE(console, nullptr);
    CScanLogger* logger = StartLogging(true, console);
    logger->SetStatusSink([](const std::string& status) { CRunStateChannel::GetInstance().SetStatus(status); });
    CRunStateChannel::GetInstance().SetAppliance(true);
    SetAdminHandOff(true);
    EXPECT_EQ(RunOnAdminThread([](void*) { LogMessage("from the worker"); }, nullptr), 0);
    LogMessage("from the main thread");
    StopLogging();
    fclose(console);
    ASSERT_GE(m_Fake.writes.size(), 2u);  // stopping the logger adds its own line
    EXPECT_EQ(m_Fake.writes[0].m_Value, "from the worker");
    EXPECT_EQ(m_Fake.writes[1].m_Value, "from the main thread");
    EXPECT_EQ(writers[0], writers[1]);  // both written by the worker
    EXPECT_NE(writers[0], std::this_thread::get_id());
}

// A console-event thread logs (and so holds the logger) while the worker runs
// a job for the main thread that logs too: the event thread's status write
// must not queue behind that job.
TEST_F(RunStateChannelTest, OtherThreadsWriteThemselvesWhileTheWorkerIsBusy) {
    std::mutex mutex;
    std::condition_variable changed;
    bool jobStarted = false, otherWrote = false;
    std::thread::id otherWriter;
    CRunStateChannel::SetBackendForTest(
        [&](const CRunStateValue& v) {
            std::lock_guard<std::mutex> lock(mutex);
            if (v.m_Value == "from the event thread") {
                otherWrote = true;
                otherWriter = std::this_thread::get_id();
            }
            changed.notify_all();
        },
        [](const std::string&) { return std::string(); }, [] { return 0; });
    FILE* console = tmpfile();
    ASSERT_NE(console, nullptr);
    CScanLogger* logger = StartLogging(true, console);
    logger->SetStatusSink([](const std::string& status) { CRunStateChannel::GetInstance().SetStatus(status); });
    CRunStateChannel::GetInstance().SetAppliance(true);
    SetAdminHandOff(true);

    struct Shared {
        std::mutex* mutex;
        std::condition_variable* changed;
        bool* jobStarted;
        bool* otherWrote;
        bool sawOther = false;
    } shared{&mutex, &changed, &jobStarted, &otherWrote};
    std::thread eventThread;
    {
        std::thread starter([&] {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return jobStarted; });
            lock.unlock();
            eventThread = std::thread([] { LogMessage("from the event thread"); });
        });
        EXPECT_EQ(RunOnAdminThread(
                      [](void* arg) {
                          auto* s = static_cast<Shared*>(arg);
                          std::unique_lock<std::mutex> lock(*s->mutex);
                          *s->jobStarted = true;
                          s->changed->notify_all();
                          s->sawOther = s->changed->wait_for(lock, std::chrono::seconds(10),
                                                             [s] { return *s->otherWrote; });
                          lock.unlock();
                          if (s->sawOther) LogMessage("from the job");
                      },
                      &shared),
                  0);
        starter.join();
    }
    eventThread.join();
    StopLogging();
    fclose(console);
    EXPECT_TRUE(shared.sawOther);
    EXPECT_NE(otherWriter, std::this_thread::get_id());
}

void Increment(void* arg) { ++*static_cast<int*>(arg); }
void Throw(void*) { throw std::runtime_error("job failed"); }

TEST(AdminThread, FailingJobIsReportedAndTheWorkerKeepsServing) {
    for (bool handOff : {false, true}) {
        SetAdminHandOff(handOff);
        int n = 0;
        EXPECT_EQ(RunOnAdminThread(Increment, &n), 0);
        EXPECT_EQ(RunOnAdminThread(Throw, nullptr), -1);
        EXPECT_EQ(RunOnAdminThread(Increment, &n), 0);
        EXPECT_EQ(n, 2);
    }
    SetAdminHandOff(false);
    StopAdminThread();
}

}  // namespace
