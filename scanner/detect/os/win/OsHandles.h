// Owners of the service manager's and the registry's handles.
#pragma once
#include <winsock2.h>
#include <windows.h>

// Owns one service-manager handle and closes it on destruction; copying is disabled, so each
// handle has only one owner.
class CServiceHandle {
public:
    explicit CServiceHandle(SC_HANDLE handle = nullptr) : m_Handle(handle) {}
    ~CServiceHandle() { Reset(); }
    CServiceHandle(const CServiceHandle&) = delete;
    CServiceHandle& operator=(const CServiceHandle&) = delete;
    // Closes the current handle before taking the new one, so Reset() with no argument simply
    // closes and empties the holder.
    void Reset(SC_HANDLE handle = nullptr) {
        if (m_Handle) CloseServiceHandle(m_Handle);
        m_Handle = handle;
    }
    SC_HANDLE Get() const { return m_Handle; }
    explicit operator bool() const { return m_Handle != nullptr; }

private:
    SC_HANDLE m_Handle;
};

class CRegKeyHandle {
public:
    CRegKeyHandle() = default;
    explicit CRegKeyHandle(HKEY key) : m_Key(key) {}
    ~CRegKeyHandle() {
        if (Valid()) RegCloseKey(m_Key);
    }
    CRegKeyHandle(const CRegKeyHandle&) = delete;
    CRegKeyHandle& operator=(const CRegKeyHandle&) = delete;
    // Hands out the field's address for an API that writes a key, without closing a key already
    // held; call it on an empty holder.
    HKEY* Out() { return &m_Key; }
    HKEY Get() const { return m_Key; }
    // Null and INVALID_HANDLE_VALUE both count as no key, and the destructor closes neither.
    bool Valid() const { return m_Key && m_Key != INVALID_HANDLE_VALUE; }

private:
    HKEY m_Key = nullptr;
};
