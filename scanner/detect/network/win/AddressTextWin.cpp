/*
 * Turns a raw IPv4 or IPv6 address into text. On first use it picks between the system's
 * inet_ntop, looked up by name in ws2_32, and a fallback that wraps the address in a zeroed socket
 * address and formats it with WSAAddressToStringA.
 */
#include "detect/network/win/AddressText.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

namespace {

using NtopFn = const char*(WSAAPI*)(INT, const VOID*, char*, size_t);

// Looked up: the program must start on Windows XP, which lacks it.
NtopFn ResolveNtop() {
    // GetModuleHandleA does not load the library; when ws2_32 is not loaded yet, the lookup gives
    // null and every call takes the fallback.
    HMODULE ws2 = GetModuleHandleA("ws2_32.dll");
    return ws2 ? reinterpret_cast<NtopFn>(reinterpret_cast<void*>(GetProcAddress(ws2, "inet_ntop"))) : nullptr;
}

}  // namespace

const char* WinAddressTextWithoutNtop(int family, const void* address, char* text, size_t size) {
    // Zero-initialised, so port, flow info and scope id stay zero.
    sockaddr_storage storage{};
    int length = 0;
    if (family == AF_INET) {
        auto* in = reinterpret_cast<sockaddr_in*>(&storage);
        in->sin_family = AF_INET;
        std::memcpy(&in->sin_addr, address, 4);
        length = sizeof(sockaddr_in);
    } else if (family == AF_INET6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        std::memcpy(&in6->sin6_addr, address, 16);
        length = sizeof(sockaddr_in6);
    } else {
        return nullptr;
    }
    // The length goes to WSAAddressToStringA as a DWORD that is read and written, so a larger size
    // is refused.
    if (!text || size == 0 || size > 0xFFFFFFFFu) return nullptr;
    DWORD chars = static_cast<DWORD>(size);
    // Port and scope are zero, so the text is the bare address.
    if (WSAAddressToStringA(reinterpret_cast<sockaddr*>(&storage), length, nullptr, text, &chars) != 0) return nullptr;
    return text;
}

const char* WinAddressText(int family, const void* address, char* text, size_t size) {
    // A function-local static, so the lookup runs once and later calls reuse its result.
    static const NtopFn ntop = ResolveNtop();
    if (ntop) return ntop(family, address, text, size);
    return WinAddressTextWithoutNtop(family, address, text, size);
}
