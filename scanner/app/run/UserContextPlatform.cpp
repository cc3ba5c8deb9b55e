/*
 * Chooses which platform the user-context code talks to: a platform installed by
 * SetUserContextPlatform wins, otherwise the build's native one. On builds without _WIN32 the
 * native platform is a stub: it reports the process as not local system, lists no processes, and
 * fails every token, profile and environment request with error 1.
 */
#include "app/run/UserContextPlatform.h"

namespace {
// Null means nothing is installed. Only the pointer is stored, so an installed platform must
// outlive every call that reaches it.
CUserContextPlatform* g_Platform = nullptr;

#ifndef _WIN32
// Elsewhere the scanner is never the local system account, so none of the
// user switching applies.
class CPlainUserContextPlatform : public CUserContextPlatform {
public:
    bool VIsLocalSystem() override { return false; }
    bool VEnablePrivilege(const char*) override { return false; }
    std::vector<uint32_t> VListProcesses() override { return {}; }
    bool VQueryProcess(uint32_t, bool, SProcessInfo&) override { return false; }
    void* VOpenProcessToken(uint32_t, uint32_t& error) override {
        error = 1;
        return nullptr;
    }
    void VCloseToken(void*) override {}
    bool VImpersonate(void*, uint32_t& error) override {
        error = 1;
        return false;
    }
    // Reverting counts as success because nothing was ever switched.
    bool VRevertToSelf(uint32_t&) override { return true; }
    std::string VGetThreadUserName() override { return {}; }
    void* VLoadUserProfile(void*, const std::string&, uint32_t& error) override {
        error = 1;
        return nullptr;
    }
    void VUnloadUserProfile(void*, void*) override {}
    bool VCreateEnvironment(void*, std::vector<std::string>&, uint32_t& error) override {
        error = 1;
        return false;
    }
    void VFlushCurrentUserKey() override {}
    std::string VErrorText(uint32_t) override { return {}; }
};
#endif
}  // namespace

#ifndef _WIN32
CUserContextPlatform& GetNativeUserContextPlatform() {
    // A function-local static, built on the first call and then shared by every caller.
    static CPlainUserContextPlatform platform;
    return platform;
}
#endif

CUserContextPlatform& GetUserContextPlatform() { return g_Platform ? *g_Platform : GetNativeUserContextPlatform(); }

void SetUserContextPlatform(CUserContextPlatform* platform) { g_Platform = platform; }
