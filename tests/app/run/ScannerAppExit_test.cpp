#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <wx/init.h>

#include "app/run/ScannerApp.h"
#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwRoot.h"
#include "core/ScanLogger.h"
#include "app/delivery/UploadServers.h"
#include "support/TestSupport.h"

namespace {

// An application object outside wxEntry, with logging to a scratch console.
class ScannerAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_App = new CScannerApp();
        wxApp::SetInstance(m_App);
        m_Console = tmpfile();
        StartLogging(true, m_Console);
    }
    void TearDown() override {
        StopLogging();
        fclose(m_Console);
        wxApp::SetInstance(nullptr);
        delete m_App;
    }
    std::string MakeFile(const std::string& name) {
        std::string path = m_Dir.File(name);
        tmtest::WriteFileText(path, "x");
        return path;
    }
    tmtest::TempDir m_Dir;
    CScannerApp* m_App = nullptr;
    FILE* m_Console = nullptr;
};

TEST_F(ScannerAppTest, DeleteListRemovesOnlyRegisteredFiles) {
    std::string a = MakeFile("a.tmp"), b = MakeFile("b.tmp"), c = MakeFile("c.tmp");
    m_App->AddFileNameToDeleteList(a, -1);
    m_App->AddFileNameToDeleteList(b, -1);
    m_App->RemoveFileNameFromDeleteList(a, true);
    m_App->RemoveFileNameFromDeleteList(b, false);
    m_App->RemoveFileNameFromDeleteList(c, true);  // never registered
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_TRUE(std::filesystem::exists(b));
    EXPECT_TRUE(std::filesystem::exists(c));
    EXPECT_FALSE(m_App->IsInDeleteList(a));
    EXPECT_FALSE(m_App->IsInDeleteList(b));
}

// A removal that fails keeps the entry, so the exit sweep tries again; a
// folder of the list goes there after the files inside it.
TEST_F(ScannerAppTest, AFailedRemovalStaysForTheExitSweep) {
    const std::filesystem::path folder = m_Dir.Path() / "scv1.tmp.d";
    std::filesystem::create_directories(folder);
    const std::string inside = (folder / "scv1.tmp").string();
    tmtest::WriteFileText(inside, "x");
    m_App->AddFileNameToDeleteList(folder.string(), -1);
    m_App->RemoveFileNameFromDeleteList(folder.string(), true);
    EXPECT_TRUE(std::filesystem::exists(folder));
    EXPECT_TRUE(m_App->IsInDeleteList(folder.string()));
    m_App->AddFileNameToDeleteList(inside, -1);
    m_App->OnExit();
    EXPECT_FALSE(std::filesystem::exists(inside));
    EXPECT_FALSE(std::filesystem::exists(folder));
    StartLogging(true, m_Console);
}

#ifndef _WIN32
// Only "not found" takes a path off the list: one the system will not look
// at (here behind a symlink loop) may still be there, so it stays for the
// sweep, which reports only what it knows is there.
TEST_F(ScannerAppTest, OnlyNotFoundMeansGone) {
    const std::filesystem::path loop = m_Dir.Path() / "loop";
    std::filesystem::create_directory_symlink(loop, loop);
    const std::string unseen = (loop / "scv1.tmp").string();
    m_App->AddFileNameToDeleteList(unseen, -1);
    m_App->RemoveFileNameFromDeleteList(unseen, true);
    EXPECT_TRUE(m_App->IsInDeleteList(unseen));
    const std::string gone = m_Dir.File("scv2.tmp"), there = MakeFile("scv3.tmp");
    m_App->AddFileNameToDeleteList(gone, -1);
    m_App->AddFileNameToDeleteList(there, -1);
    m_App->OnExit();
    std::fflush(m_Console);
    std::rewind(m_Console);
    std::string console;
    for (int c = std::fgetc(m_Console); c != EOF; c = std::fgetc(m_Console)) console += static_cast<char>(c);
    EXPECT_NE(console.find("undeleted temp file: " + there), std::string::npos) << console;
    EXPECT_EQ(console.find("undeleted temp file: " + gone), std::string::npos) << console;
    EXPECT_EQ(console.find("undeleted temp file: " + unseen), std::string::npos) << console;
    EXPECT_FALSE(std::filesystem::exists(there));
    StartLogging(true, m_Console);
}
#endif

TEST_F(ScannerAppTest, TempFilesGetPrefixAndAreFresh) {
    std::string one = m_App->CreateTempFile("sct", false);
    std::string two = m_App->CreateTempFile("sct", false);
    ASSERT_FALSE(one.empty());
    EXPECT_NE(one, two);
    EXPECT_EQ(std::filesystem::path(one).filename().string().rfind("sct", 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(one));
    std::filesystem::remove(one);
    std::filesystem::remove(two);
}

TEST_F(ScannerAppTest, ExitDeletesLeftoverTempFiles) {
    std::string left = MakeFile("left.tmp");
    m_App->AddFileNameToDeleteList(left, -1);
    m_App->OnExit();
    EXPECT_FALSE(std::filesystem::exists(left));
    StartLogging(true, m_Console);  // OnExit stopped it; TearDown stops it again
}

// The interrupt must not run the clean-up on its own thread: it waits for the
// main thread's exit and returns once that is done.
TEST_F(ScannerAppTest, InterruptWaitsForMainThreadExit) {
    std::string left = MakeFile("busy.tmp");
    m_App->AddFileNameToDeleteList(left, -1);
    std::atomic<bool> handlerDone{false};
    std::thread handler([&] {
        m_App->OnInterrupt(2);
        handlerDone = true;
    });
    while (!m_App->IsInterrupted()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(handlerDone.load());
    EXPECT_TRUE(std::filesystem::exists(left));  // the main thread still owns it
    EXPECT_TRUE(LogHasErrors());
    m_App->OnExit();
    handler.join();
    EXPECT_TRUE(handlerDone.load());
    EXPECT_FALSE(std::filesystem::exists(left));
    StartLogging(true, m_Console);
}

// The exit's log copy: a run whose scan goes offsite, ended by OnExit.
class ScannerAppLogCopy {
public:
    ScannerAppLogCopy() {
        if (g_HwDefinitions.GetAll().GetCount() == 0)
            CDataFile().ReadHwDefinitions(std::string(TM_SOURCE_DIR) + "/scanner/core/data/vscandef.txt");
        std::filesystem::create_directories(m_Dir.Path() / "local");
        std::filesystem::create_directories(m_Dir.Path() / "share");
        m_App = new CScannerApp();
        wxApp::SetInstance(m_App);
        m_Console = tmpfile();
        StartLogging(true, m_Console);
        m_App->m_CmdLine = std::make_unique<CQSEScanCmdLine>(std::vector<std::string>{"tallymond"});
        m_App->m_CmdLine->m_LocalScanFolder = m_Dir.File("local");
        m_App->m_Config = std::make_unique<CScanConfiguration>();
        m_App->m_Config->m_Flags.ClearBit(kCfgFlagAlwaysCreateLog);
        m_App->m_Config->m_Flags.ClearBit(kCfgFlagSaveOffsite);
        m_App->m_Config->m_PCSavePath = m_Dir.File("share");
        tmtest::WriteFileText(LocalLog(), kLogText);
    }
    ~ScannerAppLogCopy() {
        StopLogging();
        fclose(m_Console);
        wxApp::SetInstance(nullptr);
        delete m_App;
    }
    CScanConfiguration& Config() { return *m_App->m_Config; }
    CQSEScanCmdLine& CmdLine() { return *m_App->m_CmdLine; }
    // Builds the scan machine as the run does and ends the run.
    void Exit() {
        m_App->m_ScanMachine = std::make_unique<CScanMachine>(*m_App->m_CmdLine, *m_App->m_Config);
        m_App->m_ScanMachine->GetHwRoot().SetString(0x15FB, nullptr, "PC1");  // the asset tag names the file
        m_App->OnExit();
        StartLogging(true, m_Console);  // OnExit stopped it
    }
    std::string LocalLog() const { return m_Dir.File("local/local$.log"); }
    std::string ShareLog() const { return m_Dir.File("share/PC1.log"); }

    static constexpr const char* kLogText = "[12:00:00] a line of the run's log\r\n";
    tmtest::TempDir m_Dir;
    CScannerApp* m_App = nullptr;
    FILE* m_Console = nullptr;
};

TEST(ScannerAppLogCopyTest, LogGoesOffsiteWhenWantedOrAfterAnError) {
    struct Case {
        const char* name;
        bool saveOffsite, alwaysCreateLog, error;
        bool copied;
    } cases[] = {
        {"always create log", true, true, false, true},
        {"an error in the run", true, false, true, true},
        {"neither", true, false, false, false},
        {"no offsite save", false, true, true, false},
    };
    for (const Case& c : cases) {
        ScannerAppLogCopy run;
        if (c.saveOffsite) run.Config().m_Flags.SetBit(kCfgFlagSaveOffsite);
        if (c.alwaysCreateLog) run.Config().m_Flags.SetBit(kCfgFlagAlwaysCreateLog);
        if (c.error) LogError("something failed");
        run.Exit();
        EXPECT_EQ(std::filesystem::exists(run.ShareLog()), c.copied) << c.name;
        if (c.copied) {
            EXPECT_EQ(tmtest::ReadFileText(run.ShareLog()), ScannerAppLogCopy::kLogText) << c.name;
        }
        EXPECT_TRUE(std::filesystem::exists(run.LocalLog())) << c.name;
    }
}

// "-o:" names the offsite folder for the log as for the scan.
TEST(ScannerAppLogCopyTest, CommandLineOffsiteFolderWins) {
    ScannerAppLogCopy run;
    std::filesystem::create_directories(run.m_Dir.Path() / "other");
    run.Config().m_Flags.SetBit(kCfgFlagSaveOffsite);
    run.Config().m_Flags.SetBit(kCfgFlagAlwaysCreateLog);
    run.CmdLine().m_OffsitePath = run.m_Dir.File("other");
    run.Exit();
    EXPECT_EQ(tmtest::ReadFileText(run.m_Dir.File("other/PC1.log")), ScannerAppLogCopy::kLogText);
    EXPECT_FALSE(std::filesystem::exists(run.ShareLog()));
}

// With the loopback servers (tests/app/delivery/native/upload_servers.py):
// the log upload logs in as the scan's delivery does and trusts "-cert:".
class ScannerAppLogCopyServers : public ::testing::Test {
protected:
    void SetUp() override {
        const char* list = std::getenv("TM_UPLOAD_SERVERS");
        if (list == nullptr) GTEST_SKIP() << "no loopback upload servers (run through upload_servers.py)";
        m_Info = tmtest::ReadUploadServers(list);
        ASSERT_FALSE(m_Info["http"].empty());
    }
    std::map<std::string, std::string> m_Info;
};

TEST_F(ScannerAppLogCopyServers, UploadUsesTheDeliveryLoginAndCertificate) {
    struct Case {
        const char* name;
        const char* base;
        bool withUser;
        const char* ca;
        bool landed;
    } cases[] = {
        {"log-http", "http", true, "", true},
        {"log-https", "https", true, "ca", true},
        {"log-nouser", "http", false, "", false},
        {"log-otherca", "https", true, "otherca", false},
    };
    for (const Case& c : cases) {
        ScannerAppLogCopy run;
        run.Config().m_Flags.SetBit(kCfgFlagSaveOffsite);
        run.Config().m_Flags.SetBit(kCfgFlagAlwaysCreateLog);
        run.Config().m_PCSavePath = m_Info[c.base] + "/up/" + c.name;
        if (c.withUser) {
            run.Config().SetPCSaveUserName(m_Info["user"]);
            run.Config().SetPCSavePassword(m_Info["password"]);
        }
        if (*c.ca) run.CmdLine().m_CertificateFile = tmtest::ServerPath(m_Info[c.ca]);
        const std::string landed = tmtest::ServerPath(m_Info["www"] + "/up/" + c.name + "/PC1.log");
        std::filesystem::remove(landed);  // the servers' folders may outlive one run
        run.Exit();
        EXPECT_EQ(std::filesystem::exists(landed), c.landed) << c.name;
        if (c.landed) {
            EXPECT_EQ(tmtest::ReadFileText(landed), ScannerAppLogCopy::kLogText) << c.name;
        }
    }
}

}  // namespace
