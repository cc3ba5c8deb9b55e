// Text form of an IPv4 or IPv6 address on Windows.
#pragma once
#include <cstddef>

// family AF_INET (4 address bytes) or AF_INET6 (16); text on success, null
// when the family is neither or the buffer is too small. Uses inet_ntop
// where the system has it (Vista and later).
const char* WinAddressText(int family, const void* address, char* text, size_t size);
// The same through WSAAddressToStringA, for systems without inet_ntop.
const char* WinAddressTextWithoutNtop(int family, const void* address, char* text, size_t size);
