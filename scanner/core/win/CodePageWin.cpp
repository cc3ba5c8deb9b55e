#include <windows.h>

#include <climits>

#include "core/CodePage.h"

uint32_t PlatformActiveCodePage() { return GetACP(); }

std::wstring PlatformAnsiToWide(const std::string& text) {
    if (text.empty() || text.size() > INT_MAX) return {};
    const int n = static_cast<int>(text.size());
    const int need = MultiByteToWideChar(CP_ACP, 0, text.data(), n, nullptr, 0);
    if (need <= 0) return {};
    std::wstring wide(static_cast<size_t>(need), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), n, wide.data(), need);
    return wide;
}

std::string PlatformWideToAnsi(const wchar_t* wide, size_t n) {
    if (!wide || n == 0 || n > INT_MAX) return {};
    const int len = static_cast<int>(n);
    const int need = WideCharToMultiByte(CP_ACP, 0, wide, len, nullptr, 0, nullptr, nullptr);
    if (need <= 0) return {};
    std::string out(static_cast<size_t>(need), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide, len, out.data(), need, nullptr, nullptr);
    return out;
}

bool PlatformIsLeadByte(uint8_t byte) { return IsDBCSLeadByte(byte) != FALSE; }

std::string PlatformToUpper(const std::string& text) {
    std::string out = text;
    // Plain ASCII, the usual path or file name, needs no trip through the
    // system: every code page maps a-z to A-Z and leaves the rest of it alone.
    bool ascii = true;
    for (char& c : out) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (!ascii && out.size() <= 0xFFFFFFFFu) CharUpperBuffA(out.data(), static_cast<DWORD>(out.size()));
    return out;
}
