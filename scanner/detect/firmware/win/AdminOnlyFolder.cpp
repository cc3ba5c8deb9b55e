/*
 * Creates a new folder whose protected DACL, built from an SDDL string, gives full access only to
 * SYSTEM and the administrators. The folder is kept open with a directory handle for the object's
 * life and removed only if this object made it. Remove must close that handle before it deletes
 * the folder. Beside the class sit small Win32 helpers: a check that a path is really gone, a test
 * for impersonation, a read-only open that locks a file, and a null-tolerant handle close.
 */
#include "detect/firmware/win/AdminOnlyFolder.h"

#include <windows.h>
#include <sddl.h>

namespace {

// Owned by the administrators, whoever makes it; protected DACL: full access
// for SYSTEM and the administrators, inherited by the files created inside.
constexpr char kAdminOnlySddl[] = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

class CLocalSecurityDescriptor {
public:
    explicit CLocalSecurityDescriptor(const char* sddl) {
        // On failure the descriptor stays null, and the constructor then creates nothing; a
        // converted descriptor is freed with LocalFree.
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &m_Descriptor, nullptr))
            m_Descriptor = nullptr;
    }
    ~CLocalSecurityDescriptor() {
        if (m_Descriptor) LocalFree(m_Descriptor);
    }
    CLocalSecurityDescriptor(const CLocalSecurityDescriptor&) = delete;
    CLocalSecurityDescriptor& operator=(const CLocalSecurityDescriptor&) = delete;
    PSECURITY_DESCRIPTOR Get() const { return m_Descriptor; }

private:
    PSECURITY_DESCRIPTOR m_Descriptor = nullptr;
};

}  // namespace

CAdminOnlyFolder::CAdminOnlyFolder(const std::string& path) : m_Path(path) {
    CLocalSecurityDescriptor descriptor(kAdminOnlySddl);
    // With no descriptor or an empty path, no folder is made: IsCreated is false and m_Made stays
    // false, so Remove deletes nothing.
    if (!descriptor.Get() || path.empty()) return;
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor.Get(), FALSE};
    // CreateDirectoryA fails when the path already exists, so a folder made by someone else is
    // never adopted.
    if (!CreateDirectoryA(path.c_str(), &attributes)) return;
    // FILE_FLAG_BACKUP_SEMANTICS is required to open a directory. Without FILE_SHARE_DELETE,
    // others cannot rename or delete the folder while this handle lives.
    HANDLE handle = CreateFileA(path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // The folder just made is taken away again, so a failed object owns nothing.
        RemoveDirectoryA(path.c_str());
        return;
    }
    m_Handle = handle;
    m_Made = true;
}

CAdminOnlyFolder::~CAdminOnlyFolder() {
    Remove();
}

bool CAdminOnlyFolder::Remove() {
    // The handle goes first: it shares no delete access, so RemoveDirectoryA would be refused
    // while it is open.
    if (m_Handle) CloseHandle(m_Handle);
    m_Handle = nullptr;
    // A folder this object did not make is never removed.
    if (m_Made && RemoveDirectoryA(m_Path.c_str())) m_Made = false;
    // A folder that is not empty stays, m_Made stays true, and a later call retries.
    return WinIsPathGone(m_Path);
}

bool WinIsPathGone(const std::string& path) {
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    const DWORD error = GetLastError();
    // Any other error, such as access denied, counts as still present.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool WinThreadUsesProcessToken() {
    HANDLE token = nullptr;
    if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
        CloseHandle(token);
        return false;
    }
    // A thread that impersonates has a token and gives false; any failure other than
    // ERROR_NO_TOKEN also gives false.
    return GetLastError() == ERROR_NO_TOKEN;
}

void* WinLockFileForLoading(const std::string& path) {
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

void WinCloseHandle(void* handle) {
    if (handle) CloseHandle(handle);
}
