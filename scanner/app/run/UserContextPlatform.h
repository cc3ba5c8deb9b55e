// What the user context asks of the operating system: the process's own
// account, the running processes and their users, tokens, impersonation,
// profiles and environment blocks. Replaceable so that the local-system
// branch can be exercised where the scanner never runs as local system.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CUserContextPlatform {
public:
    struct SProcessInfo {
        // Base name of the process's first module; empty when not asked for.
        std::string moduleName;
        // The token's groups hold LOCAL, a logon-session SID and INTERACTIVE.
        bool interactive = false;
        // "domain\account" of the token's user.
        std::string userName;
    };

    virtual ~CUserContextPlatform() = default;

    // The process's own token belongs to the local system account.
    virtual bool VIsLocalSystem() = 0;
    virtual bool VEnablePrivilege(const char* name) = 0;
    virtual std::vector<uint32_t> VListProcesses() = 0;
    // false when the process cannot be opened for query and read.
    virtual bool VQueryProcess(uint32_t id, bool withModule, SProcessInfo& info) = 0;
    // The process's primary token, or null (error set).
    virtual void* VOpenProcessToken(uint32_t id, uint32_t& error) = 0;
    virtual void VCloseToken(void* token) = 0;
    virtual bool VImpersonate(void* token, uint32_t& error) = 0;
    virtual bool VRevertToSelf(uint32_t& error) = 0;
    // Account name of the calling thread's user.
    virtual std::string VGetThreadUserName() = 0;
    // A profile handle, or null (error set).
    virtual void* VLoadUserProfile(void* token, const std::string& userName, uint32_t& error) = 0;
    virtual void VUnloadUserProfile(void* token, void* profile) = 0;
    // The user's environment as NAME=value texts in the active code page.
    virtual bool VCreateEnvironment(void* token, std::vector<std::string>& entries, uint32_t& error) = 0;
    // Drops the cached HKEY_CURRENT_USER so that later reads open the user's hive.
    virtual void VFlushCurrentUserKey() = 0;
    virtual std::string VErrorText(uint32_t error) = 0;
};

// The platform in force: the real one unless a test installed another.
CUserContextPlatform& GetUserContextPlatform();
// null restores the real one.
void SetUserContextPlatform(CUserContextPlatform* platform);
// The real platform of this build.
CUserContextPlatform& GetNativeUserContextPlatform();
