// Owners of what the system's network calls hand back, and a bounded view
// of a buffer the IP helper filled.
#pragma once
#include <winsock2.h>
#include <windows.h>
#include <lm.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A buffer of the network management API, freed on scope exit.
template <class T>
class CNetApiBuffer {
public:
    CNetApiBuffer() = default;
    ~CNetApiBuffer() { Free(); }
    CNetApiBuffer(const CNetApiBuffer&) = delete;
    CNetApiBuffer& operator=(const CNetApiBuffer&) = delete;
    LPBYTE* Out() {
        Free();
        return reinterpret_cast<LPBYTE*>(&m_Buffer);
    }
    T* Get() const { return m_Buffer; }
    void Free() {
        if (m_Buffer) NetApiBufferFree(m_Buffer);
        m_Buffer = nullptr;
    }

private:
    T* m_Buffer = nullptr;
};

class CWinSockSession {
public:
    CWinSockSession() {
        WSADATA data;
        m_Started = WSAStartup(MAKEWORD(2, 0), &data) == 0;
    }
    ~CWinSockSession() {
        if (m_Started) WSACleanup();
    }
    CWinSockSession(const CWinSockSession&) = delete;
    CWinSockSession& operator=(const CWinSockSession&) = delete;
    bool Started() const { return m_Started; }

private:
    bool m_Started = false;
};

class CHandle {
public:
    explicit CHandle(HANDLE handle) : m_Handle(handle) {}
    ~CHandle() {
        if (Valid()) CloseHandle(m_Handle);
    }
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;
    bool Valid() const { return m_Handle && m_Handle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return m_Handle; }

private:
    HANDLE m_Handle;
};

class CSocket {
public:
    explicit CSocket(SOCKET s) : m_Socket(s) {}
    ~CSocket() {
        if (Valid()) closesocket(m_Socket);
    }
    CSocket(const CSocket&) = delete;
    CSocket& operator=(const CSocket&) = delete;
    bool Valid() const { return m_Socket != INVALID_SOCKET; }
    SOCKET Get() const { return m_Socket; }

private:
    SOCKET m_Socket;
};

// An 8-byte aligned buffer that a sized call fills, and the checks that
// keep every record and text read from it inside it.
class CSystemBuffer {
public:
    void Resize(size_t bytes) {
        m_Words.assign((bytes + 7) / 8, 0);
        m_Size = bytes;
    }
    void* Data() { return m_Words.data(); }
    size_t Size() const { return m_Size; }

    // True when the size bytes at p lie inside the buffer.
    bool Holds(const void* p, size_t size) const {
        const auto* base = reinterpret_cast<const uint8_t*>(m_Words.data());
        const auto* at = static_cast<const uint8_t*>(p);
        return p && at >= base && static_cast<size_t>(at - base) <= m_Size && size <= m_Size - (at - base);
    }
    template <class T>
    bool HoldsRecord(const T* p) const {
        return Holds(p, sizeof(T));
    }
    // A NUL-terminated text inside the buffer; empty when it is not inside
    // or has no end there.
    std::wstring WideText(const wchar_t* p) const;
    std::string AnsiText(const char* p) const;

private:
    std::vector<uint64_t> m_Words;
    size_t m_Size = 0;
};
