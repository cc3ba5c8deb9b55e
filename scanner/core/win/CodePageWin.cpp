/*
 * Windows side of the code page helpers, always using the active ANSI code page. Conversions to
 * and from wide text first ask the system for the needed length, then convert into a buffer of
 * that size. Upper-casing treats a lone lead byte as no character. A double-byte pair is folded
 * only when it round-trips exactly, and only when its upper case is again a double-byte pair.
 */
#include <windows.h>

#include <climits>

#include "core/CodePage.h"

uint32_t PlatformActiveCodePage() { return GetACP(); }

std::wstring PlatformAnsiToWide(const std::string& text) {
    // The system calls take int lengths, so empty input and input longer than INT_MAX both give
    // empty text.
    if (text.empty() || text.size() > INT_MAX) return {};
    const int n = static_cast<int>(text.size());
    // Called with a null buffer, this only reports the number of wide characters needed.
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

uint8_t PlatformUpperSingleByte(uint8_t byte) {
    // A lead byte alone is no character.
    if (IsDBCSLeadByte(byte)) return byte;
    char text[2] = {static_cast<char>(byte), 0};
    // Folds the one byte in place, using the system's case rules for the active code page.
    CharUpperBuffA(text, 1);
    return static_cast<uint8_t>(text[0]);
}

bool PlatformUpperDoubleByte(uint8_t lead, uint8_t trail, uint8_t upper[2]) {
    const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    wchar_t wide[2] = {};
    // One character that goes back to the same two bytes: an invalid pair
    // (the system reads it as its default character) is no character to fold.
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, pair, 2, wide, 2) != 1) return false;
    char back[4] = {};
    BOOL defaulted = FALSE;
    // The pair must convert back to exactly the same two bytes without the default character, or
    // it is not treated as a real character.
    if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, 1, back, sizeof back, nullptr, &defaulted) != 2 ||
        defaulted || back[0] != pair[0] || back[1] != pair[1])
        return false;
    CharUpperBuffW(wide, 1);
    defaulted = FALSE;
    // The upper case must again be two bytes starting with a lead byte. If it maps to a single
    // byte, or to no exact form, the pair is left unfolded.
    if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, 1, back, sizeof back, nullptr, &defaulted) != 2 ||
        defaulted || !IsDBCSLeadByte(static_cast<BYTE>(back[0])))
        return false;
    upper[0] = static_cast<uint8_t>(back[0]);
    upper[1] = static_cast<uint8_t>(back[1]);
    return true;
}
