// The local-system branch of the user context, through a platform that says
// "local system" (the scanner never runs as local system outside Windows
// services, and never under Wine).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/config/ScanCmdLine.h"
#include "app/config/ScanConfiguration.h"
#include "app/run/AdminThread.h"
#include "app/run/MessageCatalogue.h"
#include "app/run/ScannerApp.h"
#include "app/run/UserContextPlatform.h"
#include "app/run/UserSwitcher.h"
#include "core/Environment.h"
#include "core/win/LogCapture.h"
#include "support/TestSupport.h"

namespace {

struct FakeProcess {
    bool opens;
    std::string module;
    bool interactive;
    std::string user;
};

class FakePlatform : public CUserContextPlatform {
public:
    bool localSystem = true;
    std::map<uint32_t, FakeProcess> processes;
    std::vector<std::string> environment = {"Path=C:\\user\\bin", "USERPROFILE=C:\\Users\\ann"};
    bool tokenOpens = true;
    int impersonations = 0, reverts = 0, profileLoads = 0, profileUnloads = 0, tokensOpen = 0;
    bool impersonating = false;

    bool VIsLocalSystem() override { return localSystem; }
    bool VEnablePrivilege(const char*) override { return true; }
    std::vector<uint32_t> VListProcesses() override {
        std::vector<uint32_t> ids;
        for (const auto& [id, p] : processes) ids.push_back(id);
        return ids;
    }
    bool VQueryProcess(uint32_t id, bool withModule, SProcessInfo& info) override {
        auto it = processes.find(id);
        if (it == processes.end() || !it->second.opens) return false;
        info.moduleName = withModule ? it->second.module : std::string();
        info.interactive = it->second.interactive;
        info.userName = it->second.interactive ? it->second.user : std::string();
        return true;
    }
    void* VOpenProcessToken(uint32_t id, uint32_t& error) override {
        if (!tokenOpens) {
            error = 5;
            return nullptr;
        }
        ++tokensOpen;
        return reinterpret_cast<void*>(static_cast<uintptr_t>(id));
    }
    void VCloseToken(void*) override { --tokensOpen; }
    bool VImpersonate(void*, uint32_t&) override {
        ++impersonations;
        impersonating = true;
        if (onSwitch) onSwitch(true);
        return true;
    }
    bool VRevertToSelf(uint32_t&) override {
        ++reverts;
        impersonating = false;
        if (onSwitch) onSwitch(false);
        return true;
    }
    // What changes with the account (a drive the user mapped appears).
    std::function<void(bool toUser)> onSwitch;
    std::string VGetThreadUserName() override { return "ann"; }
    void* VLoadUserProfile(void*, const std::string&, uint32_t&) override {
        ++profileLoads;
        return this;
    }
    void VUnloadUserProfile(void*, void*) override { ++profileUnloads; }
    bool VCreateEnvironment(void*, std::vector<std::string>& entries, uint32_t&) override {
        entries = environment;
        return true;
    }
    void VFlushCurrentUserKey() override {}
    std::string VErrorText(uint32_t) override { return "text"; }
};

class UserContextTest : public ::testing::Test {
protected:
    void SetUp() override { SetUserContextPlatform(&m_Platform); }
    void TearDown() override {
        EndUserContext();
        SetUserContextPlatform(nullptr);
    }
    void AddUser() { m_Platform.processes[40] = {true, "explorer.exe", true, "PC\\ann"}; }
    FakePlatform m_Platform;
};

TEST_F(UserContextTest, FindUserProcessTakesTheFirstInteractiveProcessOfTheUser) {
    const std::map<uint32_t, FakeProcess> processes = {
        {4, {false, "explorer.exe", true, "PC\\ann"}},    // cannot be opened
        {8, {true, "svchost.exe", false, "NT\\SYSTEM"}},  // not interactive
        {12, {true, "cmd.exe", true, "PC\\bob"}},
        {16, {true, "EXPLORER.EXE", true, "PC\\ann"}},
        {20, {true, "explorer.exe", true, "PC\\bob"}},
    };
    const struct {
        const char* wantedUser;
        const char* module;
        uint32_t expected;
        const char* userAfter;
    } cases[] = {
        {"", "explorer.exe", 16, "PC\\ann"},
        {"", nullptr, 12, "PC\\bob"},
        {"PC\\bob", "explorer.exe", 20, "PC\\bob"},
        {"pc\\bob", nullptr, 0, "pc\\bob"},  // user names compare exactly
        {"PC\\carl", nullptr, 0, "PC\\carl"},
    };
    for (const auto& c : cases) {
        m_Platform.processes.clear();  // the constructor's own search finds nobody
        CUserSwitcher switcher(c.wantedUser, m_Platform);
        m_Platform.processes = processes;
        std::vector<uint32_t> ids = m_Platform.VListProcesses();
        EXPECT_EQ(switcher.FindUserProcess(ids, c.module), c.expected) << c.wantedUser << " " << (c.module ? c.module : "-");
        EXPECT_EQ(switcher.GetUserName(), c.userAfter);
    }
}

TEST_F(UserContextTest, LoggedOnUserPrefersExplorer) {
    m_Platform.processes = {{12, {true, "cmd.exe", true, "PC\\bob"}}, {16, {true, "explorer.exe", true, "PC\\ann"}}};
    CUserSwitcher switcher("", m_Platform);
    EXPECT_TRUE(switcher.HasToken());
    EXPECT_EQ(switcher.GetUserName(), "PC\\ann");
}

TEST_F(UserContextTest, NotLocalSystemSetsNothingUp) {
    m_Platform.localSystem = false;
    AddUser();
    EXPECT_EQ(StartUserContext(), 0);
    EXPECT_TRUE(IsUserLoggedOn());
    EXPECT_FALSE(IsAdminHandOff());
    SwitchUserContext(true);
    SwitchUserContext(false);
    EXPECT_FALSE(IsImpersonatingUser());
    EXPECT_EQ(m_Platform.impersonations, 0);
    EXPECT_EQ(m_Platform.tokensOpen, 0);
    EXPECT_EQ(g_pfnGetEnvVar, GetProcessEnvVar);
}

TEST_F(UserContextTest, LocalSystemImpersonatesTheUserAndSwitchesBackOnRequest) {
    AddUser();
    ASSERT_EQ(StartUserContext(), 0);
    EXPECT_TRUE(IsUserLoggedOn());
    EXPECT_TRUE(m_Platform.impersonating);
    EXPECT_TRUE(IsAdminHandOff());
    // The user's environment replaces the process's, names ignoring case.
    EXPECT_EQ(g_pfnGetEnvVar("PATH"), "C:\\user\\bin");
    EXPECT_EQ(g_pfnGetEnvVar("Pat"), "");
    EXPECT_STREQ(g_pfnGetEnvEntry(1), "USERPROFILE=C:\\Users\\ann");
    EXPECT_EQ(g_pfnGetEnvEntry(2), nullptr);

    EXPECT_TRUE(IsImpersonatingUser());
    SwitchUserContext(true);
    EXPECT_FALSE(m_Platform.impersonating);
    EXPECT_FALSE(IsImpersonatingUser());
    SwitchUserContext(false);
    EXPECT_TRUE(m_Platform.impersonating);
    EXPECT_TRUE(IsImpersonatingUser());
    EXPECT_EQ(m_Platform.profileLoads, 1);  // once per switcher
    {
        CSystemRightsScope system;
        EXPECT_FALSE(m_Platform.impersonating);
    }
    EXPECT_TRUE(m_Platform.impersonating);

    EndUserContext();
    EXPECT_FALSE(m_Platform.impersonating);
    EXPECT_FALSE(IsImpersonatingUser());
    EXPECT_FALSE(IsAdminHandOff());
    EXPECT_EQ(m_Platform.tokensOpen, 0);
    EXPECT_EQ(m_Platform.profileUnloads, 1);
    EXPECT_EQ(g_pfnGetEnvVar, GetProcessEnvVar);
}

TEST_F(UserContextTest, LocalSystemWithoutUserCountsAsNobodyLoggedOn) {
    m_Platform.processes = {{8, {true, "svchost.exe", false, "NT\\SYSTEM"}}};
    ASSERT_EQ(StartUserContext(), 0);
    EXPECT_FALSE(IsUserLoggedOn());
    EXPECT_FALSE(IsAdminHandOff());  // jobs run inline without a user's token
    SwitchUserContext(false);
    EXPECT_EQ(m_Platform.impersonations, 0);
}

TEST_F(UserContextTest, UnopenableUserTokenCountsAsNobodyLoggedOn) {
    AddUser();
    m_Platform.tokenOpens = false;
    ASSERT_EQ(StartUserContext(), 0);
    EXPECT_FALSE(IsUserLoggedOn());
    EXPECT_EQ(m_Platform.impersonations, 0);
}

// Rounds of a new switcher and 30 seconds of sleep, until the last switcher
// found a user and the delay is used up. A user who logs on during round n
// is found by the switcher of round n + 1.
TEST_F(UserContextTest, WaitForLoggedOnUserSpendsAtLeastTheDelay) {
    const struct {
        int32_t delay;
        int userAfterRounds;
        int rounds;
    } cases[] = {
        {0, 1, 2},
        {0, 3, 4},
        {75, 1, 3},  // 75 -> 45 -> 15 -> 0
        {60, 2, 3},
        {90, 0, 3},  // a user from the start still waits the delay
    };
    for (const auto& c : cases) {
        m_Platform.processes.clear();
        ASSERT_EQ(StartUserContext(), 0);
        ASSERT_FALSE(IsUserLoggedOn());
        int rounds = 0;
        if (c.userAfterRounds == 0) AddUser();
        WaitForLoggedOnUser(c.delay, [&](int32_t seconds) {
            EXPECT_EQ(seconds, 30);
            if (++rounds == c.userAfterRounds) AddUser();
            return rounds < 50;
        });
        EXPECT_EQ(rounds, c.rounds) << c.delay << " " << c.userAfterRounds;
        EXPECT_TRUE(IsUserLoggedOn());
        EndUserContext();
    }
}

TEST_F(UserContextTest, InterruptEndsTheWait) {
    ASSERT_EQ(StartUserContext(), 0);
    int rounds = 0;
    WaitForLoggedOnUser(600, [&](int32_t) { return ++rounds < 2; });
    EXPECT_EQ(rounds, 2);
    EXPECT_FALSE(IsUserLoggedOn());
}

TEST_F(UserContextTest, DeleteFileAsAdminWorksThroughTheWorker) {
    AddUser();
    ASSERT_EQ(StartUserContext(), 0);
    ASSERT_TRUE(IsAdminHandOff());
    std::string path = ::testing::TempDir() + "tm-admin-delete.tmp";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_TRUE(DeleteFileAsAdmin(path));
    EXPECT_FALSE(std::filesystem::exists(path));
}

void SetProcessVariable(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

// The walk reaches the "-paths:" items as the user the run waited for, so
// that is where they are resolved and checked: a folder only that user sees
// (a drive the user mapped, there once the user is logged on) and the user's
// own variables count, the service account's do not. The run starts as the
// local system account with nobody logged on and waits for a user.
TEST_F(UserContextTest, ScanPathsAreResolvedAndCheckedAsTheUserTheRunWaitedFor) {
    CMessageCatalogue catalogue;
    catalogue.Fill();
    catalogue.InstallAsProvider();
    tmtest::TempDir dir;
    const std::string mapped = dir.File("mapped"), missing = dir.File("missing"), service = dir.File("service");
    std::filesystem::create_directories(service);
    m_Platform.onSwitch = [&](bool toUser) {
        std::error_code ec;
        if (toUser) std::filesystem::create_directories(mapped, ec);
        else std::filesystem::remove(mapped, ec);
    };
    m_Platform.environment = {"TM_USER_SCANS=" + mapped};
    SetProcessVariable("TM_SERVICE_SCANS", service.c_str());
    const std::string separator(1, static_cast<char>(std::filesystem::path::preferred_separator));
    const struct Case {
        std::vector<std::string> paths;
        bool localSystem;
        int32_t result;
        size_t warnings;
        std::string kept;
    } cases[] = {
        {{mapped}, true, 0, 0, mapped + separator},
        {{"%TM_USER_SCANS%"}, true, 0, 0, mapped + separator},
        {{missing, mapped}, true, 0, 1, mapped + separator},
        // The service's variable is not the user's.
        {{"%TM_SERVICE_SCANS%"}, true, -1, 1, ""},
        {{missing}, true, -1, 1, ""},
        // Without the switch the user's folder is not there.
        {{mapped}, false, -1, 1, ""},
    };
    for (const Case& c : cases) {
        m_Platform.localSystem = c.localSystem;
        m_Platform.processes.clear();
        std::vector<std::string> args = {"tallymond.exe"};
        for (const std::string& path : c.paths) args.push_back("-paths:" + path);
        CScannerApp app;
        app.m_Config = std::make_unique<CScanConfiguration>();
        app.m_Config->m_AllowCmdLineOverride = true;
        app.m_CmdLine = std::make_unique<CQSEScanCmdLine>(args);
        CLogCapture log;
        ASSERT_EQ(app.m_CmdLine->Parse(app.m_Config.get()), 0);
        EXPECT_EQ(app.m_CmdLine->m_ResultCode, 0) << log.Text();
        // The run's order: the user context, then the wait ("Wait" rule) in
        // which the user logs on, then the walk.
        ASSERT_EQ(StartUserContext(), 0);
        EXPECT_EQ(IsUserLoggedOn(), !c.localSystem);
        if (!IsUserLoggedOn()) WaitForLoggedOnUser(0, [this](int32_t) {
            AddUser();
            return true;
        });
        EXPECT_EQ(app.CheckScanPathsForTheWalk(), c.result) << args.back() << "\n" << log.Text();
        size_t warned = 0;
        for (size_t at = log.Text().find("File or path not found"); at != std::string::npos;
             at = log.Text().find("File or path not found", at + 1))
            ++warned;
        EXPECT_EQ(warned, c.warnings) << log.Text();
        EXPECT_EQ(app.m_CmdLine->m_ScanPaths, c.kept) << args.back();
        EndUserContext();
    }
    SetProcessVariable("TM_SERVICE_SCANS", "");
}

}  // namespace
