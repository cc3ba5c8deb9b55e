/*
 * Keeps one user switcher for the run, plus the functions that build it, switch it and tear it
 * down. StartUserContext does work only under the local system account. It starts the admin
 * worker, then CreateUserSwitcher finds an interactive user's process, opens its token and
 * impersonates it. It then turns on the admin hand-off and points the environment hooks at the
 * user's block when one was made. Teardown turns off the hand-off and restores the process hooks
 * before the switcher goes, and the switcher's token and profile go with it.
 */
#include "app/run/UserSwitcher.h"

#include <cctype>
#include <memory>

#include "app/run/AdminThread.h"
#include "app/run/UserContextPlatform.h"
#include "core/Environment.h"
#include "core/OSUtils.h"
#include "core/ScanLogger.h"
#include "core/TextHelpers.h"

namespace {

// Null until CreateUserSwitcher runs and again after DeleteUserSwitcher.
std::unique_ptr<CUserSwitcher> g_UserSwitcher;
// One wait round. A delay of 70 leaves 40, then 10, then 0, so a user found in time costs three
// sleeps.
constexpr int32_t kWaitRoundSecs = 30;

// The user's hooks are installed only when the switcher built an environment block. Otherwise
// lookups keep reading the process's own environment.
void InstallEnvironmentHooks(bool user) {
    g_pfnGetEnvEntry = user ? GetUserEnvEntry : GetProcessEnvEntry;
    g_pfnGetEnvVar = user ? GetUserEnvVar : GetProcessEnvVar;
}

void DeleteUserSwitcher() {
    // Jobs stop going to the worker before the token they stand beside goes.
    SetAdminHandOff(false);
    InstallEnvironmentHooks(false);
    g_UserSwitcher.reset();
}

struct SDeleteFile {
    std::string path;
    bool gone = false;
};

// Runs on the admin worker. Success is judged by checking existence afterwards, so a file that was
// already absent counts as gone.
void DeleteFileJob(void* arg) {
    auto* job = static_cast<SDeleteFile*>(arg);
    OSRemoveFile(job->path);
    job->gone = !OSFileExists(job->path);
}

}  // namespace

// ---------------------------------------------------------------- CUserSwitcher

CUserSwitcher::CUserSwitcher(const std::string& userName, CUserContextPlatform& platform)
    : m_Platform(platform), m_UserName(userName) {
    // The result is ignored; the search goes ahead either way.
    m_Platform.VEnablePrivilege("SeDebugPrivilege");
    uint32_t id = FindLoggedOnUserProcess();
    if (id == 0) {
        LogDebug("CUserSwitcher::CUserSwitcher() failed to get user program id.");
        return;
    }
    LogDebug("CUserSwitcher::CUserSwitcher():  user program id %lu.", static_cast<unsigned long>(id));
    uint32_t error = 0;
    m_Token = m_Platform.VOpenProcessToken(id, error);
    // With no token, every later switch is refused and IsUserLoggedOn answers false.
    m_HasToken = m_Token != nullptr;
    if (!m_HasToken)
        LogDebug("CUserSwitcher::CUserSwitcher() failed to open the user process handle. error code: %lu (%s)",
                 static_cast<unsigned long>(error), m_Platform.VErrorText(error).c_str());
}

CUserSwitcher::~CUserSwitcher() {
    // Reverts first, so the profile is unloaded and the token closed after the thread has stopped
    // impersonating.
    SwitchToLocalSystem();
    if (m_Profile) m_Platform.VUnloadUserProfile(m_Token, m_Profile);
    if (m_Token) m_Platform.VCloseToken(m_Token);
}

uint32_t CUserSwitcher::FindLoggedOnUserProcess() {
    std::vector<uint32_t> ids = m_Platform.VListProcesses();
    uint32_t id = FindUserProcess(ids, "explorer.exe");
    // A second pass without the module filter takes any interactive process of the user. The
    // module name is queried only in the first pass.
    return id != 0 ? id : FindUserProcess(ids, nullptr);
}

uint32_t CUserSwitcher::FindUserProcess(const std::vector<uint32_t>& ids, const char* moduleName) {
    for (uint32_t id : ids) {
        CUserContextPlatform::SProcessInfo info;
        if (!m_Platform.VQueryProcess(id, moduleName != nullptr, info)) continue;
        if (moduleName && !EqualNoCase(info.moduleName, moduleName)) continue;
        if (!info.interactive || info.userName.empty()) continue;
        // With no name given, the first qualifying process fixes m_UserName, so later searches
        // match only that account. That comparison is case-sensitive, unlike the module name
        // check.
        if (m_UserName.empty()) {
            m_UserName = info.userName;
            return id;
        }
        if (info.userName == m_UserName) return id;
    }
    return 0;
}

bool CUserSwitcher::SwitchToLoggedOnUser() {
    if (m_Switched) return true;
    if (!m_HasToken) return false;
    uint32_t error = 0;
    if (!m_Platform.VImpersonate(m_Token, error)) {
        LogDebug("CUserSwitcher::SwitchToLoggedOnUser() failed to impersonate user. error code: %lu (%s)",
                 static_cast<unsigned long>(error), m_Platform.VErrorText(error).c_str());
        return false;
    }
    m_Switched = true;
    // The profile and environment are loaded on the first successful impersonation only. A load
    // that fails is not retried on later switches.
    if (!m_ProfileTried) LoadProfileAndEnvironment();
    return true;
}

void CUserSwitcher::LoadProfileAndEnvironment() {
    m_ProfileTried = true;
    // Read from the thread while it impersonates, so this is the user's account name.
    std::string user = m_Platform.VGetThreadUserName();
    LogDebug("CUserSwitcher::SwitchToLoggedOnUser() successfully switched to user %s.", user.c_str());
    uint32_t error = 0;
    m_Profile = m_Platform.VLoadUserProfile(m_Token, user, error);
    if (!m_Profile)
        LogDebug("CUserSwitcher::SwitchToLoggedOnUser() failed to load user profile. error code: %lu (%s)",
                 static_cast<unsigned long>(error), m_Platform.VErrorText(error).c_str());
    error = 0;
    m_HasEnvironment = m_Platform.VCreateEnvironment(m_Token, m_Environment, error);
    if (!m_HasEnvironment) {
        // Cleared so that lookups find nothing rather than a partly filled list.
        m_Environment.clear();
        LogDebug("CUserSwitcher::SwitchToLoggedOnUser() failed to create environment block. error code: %lu (%s)",
                 static_cast<unsigned long>(error), m_Platform.VErrorText(error).c_str());
    }
    if (m_Profile) m_Platform.VFlushCurrentUserKey();
}

bool CUserSwitcher::SwitchToLocalSystem() {
    if (!m_Switched) return false;
    // Cleared before the revert, so a failed revert still leaves the switcher marked as not
    // switched.
    m_Switched = false;
    uint32_t error = 0;
    if (m_Platform.VRevertToSelf(error)) {
        LogDebug("CUserSwitcher::SwitchToLocalSystem() successfully reverted to local system account.");
        return true;
    }
    LogDebug("CUserSwitcher::SwitchToLocalSystem() failed to revert to local system account. error code: %lu (%s)",
             static_cast<unsigned long>(error), m_Platform.VErrorText(error).c_str());
    return false;
}

const char* CUserSwitcher::GetEnvEntry(int32_t n) const {
    if (n < 0 || static_cast<size_t>(n) >= m_Environment.size()) return nullptr;
    return m_Environment[static_cast<size_t>(n)].c_str();
}

std::string CUserSwitcher::GetEnvVar(const std::string& name) const {
    for (const std::string& entry : m_Environment) {
        // The entry must have '=' right after the name. For "PATH", the entry "Path=C:\x" gives
        // "C:\x", but "PATHEXT=.com" is skipped.
        if (entry.size() <= name.size() || entry[name.size()] != '=') continue;
        if (EqualNoCase(entry.substr(0, name.size()), name)) return entry.substr(name.size() + 1);
    }
    return {};
}

// ---------------------------------------------------------------- the module

int32_t StartUserContext() {
    // Under any other account no worker or switcher exists, so IsUserLoggedOn stays true.
    if (!GetUserContextPlatform().VIsLocalSystem()) return 0;
    if (StartAdminThread() != 0) {
        LogDebug("CAdminThread::CAdminThread() can not create the wxThread!");
        return 1;
    }
    CreateUserSwitcher();
    return 0;
}

void CreateUserSwitcher() {
    // The old switcher's hand-off and hooks are reset, and its destructor reverts, before the new
    // one is built.
    DeleteUserSwitcher();
    g_UserSwitcher = std::make_unique<CUserSwitcher>(std::string(), GetUserContextPlatform());
    // Without a token, the hand-off stays off and the process hooks stay in place.
    if (!g_UserSwitcher->HasToken()) return;
    g_UserSwitcher->SwitchToLoggedOnUser();
    SetAdminHandOff(true);
    InstallEnvironmentHooks(g_UserSwitcher->HasEnvironment());
}

void SwitchUserContext(bool toSystem) {
    if (!g_UserSwitcher || !g_UserSwitcher->HasToken()) return;
    if (toSystem)
        g_UserSwitcher->SwitchToLocalSystem();
    else
        g_UserSwitcher->SwitchToLoggedOnUser();
}

bool IsImpersonatingUser() { return g_UserSwitcher && g_UserSwitcher->IsSwitched(); }

bool IsUserLoggedOn() { return !g_UserSwitcher || g_UserSwitcher->HasToken(); }

void WaitForLoggedOnUser(int32_t delaySecs, const std::function<bool(int32_t)>& sleep) {
    int32_t remaining = delaySecs > 0 ? delaySecs : 0;
    // Loops until a user is found and the delay is spent, rebuilding the switcher before each
    // sleep. A zero delay with a user already present returns at once.
    while (!(IsUserLoggedOn() && remaining == 0)) {
        CreateUserSwitcher();
        // An interrupted sleep ends the wait whatever the state.
        if (!sleep(kWaitRoundSecs)) return;
        remaining = remaining > kWaitRoundSecs ? remaining - kWaitRoundSecs : 0;
    }
}

bool DeleteFileAsAdmin(const std::string& path) {
    SDeleteFile job{path};
    // False when the worker could not run the job or the file still exists.
    return RunOnAdminThread(DeleteFileJob, &job) == 0 && job.gone;
}

void EndUserContext() {
    // The hand-off is turned off before the worker stops, so no job goes to it while it shuts
    // down.
    SetAdminHandOff(false);
    StopAdminThread();
    DeleteUserSwitcher();
}

// Null without a switcher, the same answer as past the end.
const char* GetUserEnvEntry(int32_t n) { return g_UserSwitcher ? g_UserSwitcher->GetEnvEntry(n) : nullptr; }

std::string GetUserEnvVar(const std::string& name) {
    return g_UserSwitcher ? g_UserSwitcher->GetEnvVar(name) : std::string();
}
