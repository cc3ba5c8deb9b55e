// The user context of a run started as the local system account: the main
// thread impersonates the logged-on interactive user for most of the run
// and switches back for the few things that need the service's own rights.
// Under any other account none of this is set up.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CUserContextPlatform;

class CUserSwitcher {
public:
    // userName "domain\account"; empty takes the first interactive user found.
    CUserSwitcher(const std::string& userName, CUserContextPlatform& platform);
    ~CUserSwitcher();
    CUserSwitcher(const CUserSwitcher&) = delete;
    CUserSwitcher& operator=(const CUserSwitcher&) = delete;

    // The first process of the user with the module "explorer.exe", else any
    // process of the user; 0 when none.
    uint32_t FindLoggedOnUserProcess();
    // The first of ids that runs interactively for the user (and, when
    // moduleName is given, has that first module); 0 when none.
    uint32_t FindUserProcess(const std::vector<uint32_t>& ids, const char* moduleName);

    bool SwitchToLoggedOnUser();
    bool SwitchToLocalSystem();

    bool HasToken() const { return m_HasToken; }
    bool IsSwitched() const { return m_Switched; }
    bool HasEnvironment() const { return m_HasEnvironment; }
    const std::string& GetUserName() const { return m_UserName; }
    // The n-th NAME=value entry of the user's environment, null past the end.
    const char* GetEnvEntry(int32_t n) const;
    std::string GetEnvVar(const std::string& name) const;

private:
    void LoadProfileAndEnvironment();

    CUserContextPlatform& m_Platform;
    void* m_Token = nullptr;
    std::string m_UserName;
    std::vector<std::string> m_Environment;
    void* m_Profile = nullptr;
    bool m_HasEnvironment = false;
    bool m_HasToken = false;
    bool m_ProfileTried = false;
    bool m_Switched = false;
};

// Sets up the user context once per run: when the process is the local
// system account, starts the privileged worker and switches the main thread
// to the logged-on user. 0, or 1 when the worker could not be started.
int32_t StartUserContext();
// A fresh switcher (switched to the user when one is found).
void CreateUserSwitcher();
// toSystem: back to the process's own account; else to the user again.
// Nothing without a user's token.
void SwitchUserContext(bool toSystem);
// True while the main thread runs as the logged-on user.
bool IsImpersonatingUser();

// The service's own rights for a scope: switched on when made, back to the
// user when left, an exception included.
class CSystemRightsScope {
public:
    CSystemRightsScope() { SwitchUserContext(true); }
    ~CSystemRightsScope() { SwitchUserContext(false); }
    CSystemRightsScope(const CSystemRightsScope&) = delete;
    CSystemRightsScope& operator=(const CSystemRightsScope&) = delete;
};
// True unless the scanner runs as the local system account and found no user.
bool IsUserLoggedOn();
// Rounds of 30 seconds until a user is logged on and the delay is used up.
// sleep(seconds) answers false when the run is interrupted, which ends the wait.
void WaitForLoggedOnUser(int32_t delaySecs, const std::function<bool(int32_t)>& sleep);
// Deletes a file with the process's own rights; true when it is gone.
bool DeleteFileAsAdmin(const std::string& path);
// Ends the switch and the worker; the environment hooks return to the defaults.
void EndUserContext();

const char* GetUserEnvEntry(int32_t n);
std::string GetUserEnvVar(const std::string& name);
