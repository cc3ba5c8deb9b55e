/*
 * Looks up the computer, user, user-domain and workgroup names on Windows. Each function returns
 * an empty string when its lookup fails. CTokenHandle and CNetApiBuffer close or free what a
 * system call handed out when they leave scope.
 */
#include <windows.h>
#include <lm.h>

#include <memory>

#include "core/CodePage.h"
#include "detect/os/AccountNames.h"

namespace {

class CTokenHandle {
public:
    CTokenHandle() = default;
    ~CTokenHandle() {
        if (m_Handle) CloseHandle(m_Handle);
    }
    CTokenHandle(const CTokenHandle&) = delete;
    CTokenHandle& operator=(const CTokenHandle&) = delete;
    HANDLE* Out() { return &m_Handle; }
    HANDLE Get() const { return m_Handle; }

private:
    HANDLE m_Handle = nullptr;
};

// A buffer of the network API, freed on scope exit.
template <class T>
class CNetApiBuffer {
public:
    ~CNetApiBuffer() {
        if (m_Buffer) NetApiBufferFree(m_Buffer);
    }
    LPBYTE* Out() { return reinterpret_cast<LPBYTE*>(&m_Buffer); }
    const T* Get() const { return m_Buffer; }

private:
    T* m_Buffer = nullptr;
};

bool OpenCallerToken(CTokenHandle& token) {
    // The thread token is used while the thread impersonates. Only ERROR_NO_TOKEN, which means it
    // does not, falls back to the process token; any other error gives up.
    if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, token.Out())) return true;
    if (GetLastError() != ERROR_NO_TOKEN) return false;
    return OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Out()) != 0;
}

}  // namespace

std::string WinGetComputerName() {
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    if (!GetComputerNameA(name, &size)) return {};
    // On success size is the length without the NUL; the clamp keeps the string inside the buffer.
    return std::string(name, size < sizeof name ? size : sizeof name - 1);
}

std::string WinGetUserName() {
    char name[257] = {};
    DWORD size = sizeof name;
    if (!GetUserNameA(name, &size)) return {};
    // The last byte is forced to NUL so the string always ends inside the buffer.
    name[sizeof name - 1] = 0;
    return name;
}

std::string WinGetUserDomainName() {
    CTokenHandle token;
    if (!OpenCallerToken(token)) return {};
    constexpr DWORD kBufferSize = 16384;
    auto buffer = std::make_unique<BYTE[]>(kBufferSize);
    DWORD used = 0;
    // An answer shorter than TOKEN_USER is rejected before its SID pointer is used.
    if (!GetTokenInformation(token.Get(), TokenUser, buffer.get(), kBufferSize, &used) || used < sizeof(TOKEN_USER))
        return {};
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.get());
    char name[260] = {}, domain[260] = {};
    DWORD nameSize = sizeof name, domainSize = sizeof domain;
    SID_NAME_USE use;
    // Only the domain of the token's user is returned; the account name is looked up and then
    // dropped.
    if (!LookupAccountSidA(nullptr, user->User.Sid, name, &nameSize, domain, &domainSize, &use)) return {};
    domain[sizeof domain - 1] = 0;
    return domain;
}

std::string WinGetWorkgroupName() {
    CNetApiBuffer<WKSTA_INFO_100> info;
    // A failed call, a null buffer or a null group name all give an empty string. The group name
    // is UTF-16 and is converted.
    if (NetWkstaGetInfo(nullptr, 100, info.Out()) != NERR_Success || !info.Get() || !info.Get()->wki100_langroup)
        return {};
    return WideToAnsi(info.Get()->wki100_langroup);
}
