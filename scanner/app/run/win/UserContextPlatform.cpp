/*
 * Windows side of the user-context interface: whether the process runs as LocalSystem, privilege
 * enabling, a process list with each process's module, interactive logon and user, token opening,
 * impersonation and revert, user profiles and a user's environment. Functions of psapi.dll and
 * userenv.dll are resolved on first use into function-local statics; one that cannot be resolved
 * makes its call fail, return empty or do nothing. Tokens from VOpenProcessToken are the caller's
 * to close with VCloseToken, while handles used within one method are closed by CHandle.
 */
#include "app/run/UserContextPlatform.h"

#include <windows.h>

#include <userenv.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/win/SystemLibrary.h"

namespace {

// VListProcesses reads at most this many ids; further processes are left out.
constexpr DWORD kMaxProcessIds = 1024;
constexpr DWORD kMaxNameChars = 260;

// A null module yields null pointers, so a library that did not load leaves every function unset.
template <class Fn>
Fn Resolve(HMODULE module, const char* name) {
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// psapi.dll, bound at run time.
struct CPsapiBinding {
    using EnumProcessesFn = BOOL(WINAPI*)(DWORD*, DWORD, DWORD*);
    using EnumProcessModulesFn = BOOL(WINAPI*)(HANDLE, HMODULE*, DWORD, DWORD*);
    using GetModuleBaseNameFn = DWORD(WINAPI*)(HANDLE, HMODULE, LPSTR, DWORD);
    CPsapiBinding() {
        HMODULE m = WinLoadSystemLibrary("psapi.dll");
        enumProcesses = Resolve<EnumProcessesFn>(m, "EnumProcesses");
        enumProcessModules = Resolve<EnumProcessModulesFn>(m, "EnumProcessModules");
        getModuleBaseName = Resolve<GetModuleBaseNameFn>(m, "GetModuleBaseNameA");
    }
    EnumProcessesFn enumProcesses = nullptr;
    EnumProcessModulesFn enumProcessModules = nullptr;
    GetModuleBaseNameFn getModuleBaseName = nullptr;
};

// userenv.dll, bound at run time.
struct CUserEnvBinding {
    using LoadUserProfileFn = BOOL(WINAPI*)(HANDLE, LPPROFILEINFOA);
    using UnloadUserProfileFn = BOOL(WINAPI*)(HANDLE, HANDLE);
    using CreateEnvironmentBlockFn = BOOL(WINAPI*)(LPVOID*, HANDLE, BOOL);
    using DestroyEnvironmentBlockFn = BOOL(WINAPI*)(LPVOID);
    CUserEnvBinding() {
        HMODULE m = WinLoadSystemLibrary("userenv.dll");
        loadUserProfile = Resolve<LoadUserProfileFn>(m, "LoadUserProfileA");
        unloadUserProfile = Resolve<UnloadUserProfileFn>(m, "UnloadUserProfile");
        createEnvironmentBlock = Resolve<CreateEnvironmentBlockFn>(m, "CreateEnvironmentBlock");
        destroyEnvironmentBlock = Resolve<DestroyEnvironmentBlockFn>(m, "DestroyEnvironmentBlock");
    }
    LoadUserProfileFn loadUserProfile = nullptr;
    UnloadUserProfileFn unloadUserProfile = nullptr;
    CreateEnvironmentBlockFn createEnvironmentBlock = nullptr;
    DestroyEnvironmentBlockFn destroyEnvironmentBlock = nullptr;
};

// Bound once, on the first call.
const CPsapiBinding& Psapi() {
    static CPsapiBinding binding;
    return binding;
}

const CUserEnvBinding& UserEnv() {
    static CUserEnvBinding binding;
    return binding;
}

struct CHandleCloser {
    void operator()(void* h) const {
        if (h) CloseHandle(static_cast<HANDLE>(h));
    }
};
using CHandle = std::unique_ptr<void, CHandleCloser>;

// The token's information of one class, sized by a first call.
std::vector<BYTE> TokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
    // The first call, given no buffer, fails but sets size to the bytes needed; zero or more than
    // 1 MiB gives an empty vector, which callers check against the structure they cast to.
    DWORD size = 0;
    GetTokenInformation(token, kind, nullptr, 0, &size);
    if (size == 0 || size > 1024 * 1024) return {};
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(token, kind, buffer.data(), size, &size)) return {};
    return buffer;
}

// True only for a SID under the given authority with exactly one sub-authority, equal to
// subAuthority; e.g. S-1-5-18 matches the NT authority (5) with SECURITY_LOCAL_SYSTEM_RID (18).
bool SidIs(PSID sid, const SID_IDENTIFIER_AUTHORITY& authority, DWORD subAuthority) {
    if (!sid || !IsValidSid(sid)) return false;
    return memcmp(GetSidIdentifierAuthority(sid), &authority, sizeof authority) == 0 &&
           *GetSidSubAuthorityCount(sid) == 1 && *GetSidSubAuthority(sid, 0) == subAuthority;
}

// Logon-session SIDs read S-1-5-5-X-Y, with X and Y differing per session, so only the count and
// the first sub-authority are compared.
bool IsLogonSessionSid(PSID sid) {
    static const SID_IDENTIFIER_AUTHORITY kNt = SECURITY_NT_AUTHORITY;
    if (!sid || !IsValidSid(sid)) return false;
    return memcmp(GetSidIdentifierAuthority(sid), &kNt, sizeof kNt) == 0 && *GetSidSubAuthorityCount(sid) == 3 &&
           *GetSidSubAuthority(sid, 0) == SECURITY_LOGON_IDS_RID;
}

// LOCAL, a logon session and INTERACTIVE among the token's groups.
bool HasInteractiveGroups(HANDLE token) {
    static const SID_IDENTIFIER_AUTHORITY kLocal = SECURITY_LOCAL_SID_AUTHORITY;
    static const SID_IDENTIFIER_AUTHORITY kNt = SECURITY_NT_AUTHORITY;
    std::vector<BYTE> buffer = TokenInformation(token, TokenGroups);
    if (buffer.size() < sizeof(TOKEN_GROUPS)) return false;
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
    // room caps the loop at the entries the buffer holds, so a GroupCount beyond the data read
    // cannot run past it.
    size_t room = (buffer.size() - offsetof(TOKEN_GROUPS, Groups)) / sizeof(SID_AND_ATTRIBUTES);
    bool local = false, logon = false, interactive = false;
    for (DWORD i = 0; i < groups->GroupCount && i < room; ++i) {
        PSID sid = groups->Groups[i].Sid;
        local = local || SidIs(sid, kLocal, SECURITY_LOCAL_RID);
        logon = logon || IsLogonSessionSid(sid);
        interactive = interactive || SidIs(sid, kNt, SECURITY_INTERACTIVE_RID);
    }
    return local && logon && interactive;
}

// Empty when the token or the account lookup fails, including a name or domain longer than
// kMaxNameChars.
std::string TokenUserName(HANDLE token) {
    std::vector<BYTE> buffer = TokenInformation(token, TokenUser);
    if (buffer.size() < sizeof(TOKEN_USER)) return {};
    PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
    char name[kMaxNameChars + 1] = {}, domain[kMaxNameChars + 1] = {};
    DWORD nameSize = kMaxNameChars, domainSize = kMaxNameChars;
    SID_NAME_USE use;
    if (!LookupAccountSidA(nullptr, sid, name, &nameSize, domain, &domainSize, &use)) return {};
    return std::string(domain) + "\\" + name;
}

// Wide NAME=value entries of an environment block, ended by an empty one.
std::vector<std::string> ConvertEnvironment(const wchar_t* block) {
    // Each entry is converted to the ANSI code page in two calls, one for the size and one for the
    // text; the walk stops at the closing empty entry, a null block gives none, and an entry that
    // fails to convert stays as an empty string.
    std::vector<std::string> entries;
    UINT codePage = GetACP();
    for (const wchar_t* p = block; p && *p; p += wcslen(p) + 1) {
        int wide = static_cast<int>(wcslen(p));
        int n = WideCharToMultiByte(codePage, 0, p, wide, nullptr, 0, nullptr, nullptr);
        std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
        if (n > 0) WideCharToMultiByte(codePage, 0, p, wide, text.data(), n, nullptr, nullptr);
        entries.push_back(std::move(text));
    }
    return entries;
}

class CWinUserContextPlatform : public CUserContextPlatform {
public:
    bool VIsLocalSystem() override {
        HANDLE raw = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
        CHandle token(raw);
        std::vector<BYTE> buffer = TokenInformation(raw, TokenUser);
        if (buffer.size() < sizeof(TOKEN_USER)) return false;
        static const SID_IDENTIFIER_AUTHORITY kNt = SECURITY_NT_AUTHORITY;
        return SidIs(reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid, kNt, SECURITY_LOCAL_SYSTEM_RID);
    }

    // AdjustTokenPrivileges succeeds even when the token lacks the privilege, setting
    // ERROR_NOT_ALL_ASSIGNED, so the last error decides the result rather than the return value.
    bool VEnablePrivilege(const char* name) override {
        HANDLE raw = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw)) return false;
        CHandle token(raw);
        TOKEN_PRIVILEGES privileges{};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (!LookupPrivilegeValueA(nullptr, name, &privileges.Privileges[0].Luid)) return false;
        AdjustTokenPrivileges(raw, FALSE, &privileges, sizeof privileges, nullptr, nullptr);
        return GetLastError() == ERROR_SUCCESS;
    }

    std::vector<uint32_t> VListProcesses() override {
        if (!Psapi().enumProcesses) return {};
        std::vector<DWORD> ids(kMaxProcessIds);
        DWORD bytes = 0;
        if (!Psapi().enumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes)) return {};
        // bytes is what was written, so e.g. 412 bytes become 103 ids; the min keeps the count
        // within the buffer.
        ids.resize(std::min<size_t>(bytes / sizeof(DWORD), ids.size()));
        return std::vector<uint32_t>(ids.begin(), ids.end());
    }

    bool VQueryProcess(uint32_t id, bool withModule, SProcessInfo& info) override {
        // False only when the process cannot be opened; after that the result is true even if the
        // module name or token cannot be read, and those fields keep the defaults of the reset.
        CHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id));
        if (!process) return false;
        info = SProcessInfo();
        if (withModule && Psapi().enumProcessModules && Psapi().getModuleBaseName) {
            HMODULE first = nullptr;
            DWORD needed = 0;
            char name[kMaxNameChars + 1] = {};
            // Room for one module handle is enough, as only the first listed module, the
            // executable's, is named.
            if (Psapi().enumProcessModules(process.get(), &first, sizeof first, &needed) &&
                Psapi().getModuleBaseName(process.get(), first, name, kMaxNameChars))
                info.moduleName = name;
        }
        HANDLE raw = nullptr;
        if (!OpenProcessToken(process.get(), TOKEN_QUERY, &raw)) return true;
        CHandle token(raw);
        info.interactive = HasInteractiveGroups(raw);
        if (info.interactive) info.userName = TokenUserName(raw);
        return true;
    }

    // The token goes to the caller, who closes it with VCloseToken; error is written only on
    // failure.
    void* VOpenProcessToken(uint32_t id, uint32_t& error) override {
        CHandle process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, id));
        if (!process) {
            error = GetLastError();
            return nullptr;
        }
        HANDLE token = nullptr;
        if (!OpenProcessToken(process.get(), TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_IMPERSONATE, &token)) {
            error = GetLastError();
            return nullptr;
        }
        return token;
    }

    void VCloseToken(void* token) override {
        if (token) CloseHandle(static_cast<HANDLE>(token));
    }

    bool VImpersonate(void* token, uint32_t& error) override {
        if (ImpersonateLoggedOnUser(static_cast<HANDLE>(token))) return true;
        error = GetLastError();
        return false;
    }

    bool VRevertToSelf(uint32_t& error) override {
        if (RevertToSelf()) return true;
        error = GetLastError();
        return false;
    }

    // Names the impersonated user while the thread impersonates; empty on failure.
    std::string VGetThreadUserName() override {
        char name[kMaxNameChars + 1] = {};
        DWORD size = kMaxNameChars;
        return GetUserNameA(name, &size) ? std::string(name) : std::string();
    }

    void* VLoadUserProfile(void* token, const std::string& userName, uint32_t& error) override {
        if (!UserEnv().loadUserProfile) {
            error = ERROR_PROC_NOT_FOUND;
            return nullptr;
        }
        // PROFILEINFOA takes a non-const name pointer, hence the copy; PI_NOUI keeps the call from
        // showing dialogs, and the returned handle goes back to VUnloadUserProfile with the same
        // token.
        std::string name = userName;
        PROFILEINFOA info{};
        info.dwSize = sizeof info;
        info.dwFlags = PI_NOUI;
        info.lpUserName = name.data();
        if (!UserEnv().loadUserProfile(static_cast<HANDLE>(token), &info)) {
            error = GetLastError();
            return nullptr;
        }
        return info.hProfile;
    }

    void VUnloadUserProfile(void* token, void* profile) override {
        if (profile && UserEnv().unloadUserProfile)
            UserEnv().unloadUserProfile(static_cast<HANDLE>(token), static_cast<HANDLE>(profile));
    }

    bool VCreateEnvironment(void* token, std::vector<std::string>& entries, uint32_t& error) override {
        // Both functions are required so a block is never made that cannot be freed; FALSE leaves
        // the current process's variables out, and the block is freed once its entries are copied.
        if (!UserEnv().createEnvironmentBlock || !UserEnv().destroyEnvironmentBlock) {
            error = ERROR_PROC_NOT_FOUND;
            return false;
        }
        void* block = nullptr;
        if (!UserEnv().createEnvironmentBlock(&block, static_cast<HANDLE>(token), FALSE)) {
            error = GetLastError();
            return false;
        }
        entries = ConvertEnvironment(static_cast<const wchar_t*>(block));
        UserEnv().destroyEnvironmentBlock(block);
        return true;
    }

    // Drops the process's handle to HKEY_CURRENT_USER, so its next use opens the key anew for
    // whichever user is then in effect.
    void VFlushCurrentUserKey() override { RegCloseKey(HKEY_CURRENT_USER); }

    std::string VErrorText(uint32_t error) override {
        char* text = nullptr;
        // The system allocates the text, freed with LocalFree; trailing CR, LF and blanks are
        // stripped, so "Access is denied.\r\n" becomes "Access is denied.", and an unknown code
        // gives an empty string.
        DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, error, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
        std::string result = n && text ? std::string(text, n) : std::string();
        if (text) LocalFree(text);
        while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' '))
            result.pop_back();
        return result;
    }
};

}  // namespace

CUserContextPlatform& GetNativeUserContextPlatform() {
    static CWinUserContextPlatform platform;
    return platform;
}
