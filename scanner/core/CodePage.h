// Text conversions between UTF-16, UTF-8 and the active ANSI code page.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

std::string WideToUtf8(const std::wstring& wide);
std::wstring Utf8ToWide(const std::string& text);
// Strict UTF-8: no overlong form, surrogate or code point above U+10FFFF.
bool IsValidUtf8(std::string_view text);
std::string Utf8ToAnsi(const std::string& text);
std::string WideToAnsi(const std::wstring& wide);
std::string WideBufferToAnsi(const wchar_t* wide, size_t n);
// sanitize: control characters other than TAB, LF and CR become '?'.
std::wstring AnsiToWide(const std::string& text, bool sanitize = false);
std::string AnsiToUtf8(const std::string& text, bool sanitize = false);
// Windows-1252 bytes -> active code page.
std::string Cp1252ToAnsi(const std::string& bytes);
std::wstring Cp1252ToWide(const std::string& bytes);

// Logs and returns the C library's character-type locale; changes nothing.
std::string SetDefaultLocale();
// The active ANSI code page (logged).
uint32_t GetActiveCodePage();

enum EMbcsByteClass : uint8_t { kMbcsSingle = 0, kMbcsLead = 1, kMbcsTrail = 2 };
// Through g_pfnIsLeadByte: a lead byte and the byte after it are one character.
void GetMbcsByteClasses(const std::string& text, std::vector<uint8_t>& classes);
// The text with each trail byte replaced by its lead byte: a double-byte
// character's second byte may be a backslash, "@", "[" or "|", and no byte-wise
// reading may take it for one. Same length, so positions hold in both.
std::string CharacterView(const std::string& text);
// Upper case by characters (g_pfnIsLeadByte): a single-byte character as the
// platform folds it, a double-byte one as a whole through the platform and
// never byte by byte (ネ, 83 6C, is no キ, 83 4C). A character the platform
// cannot fold into one of the same length stays as it is, so the result has
// the text's length and characters at the same places.
std::string FoldCase(const std::string& text);

// The lead-byte test of the code page code-page text is in: the active
// one's, or a double-byte code page's where a test reads text in one.
using LeadByteTest = bool (*)(uint8_t byte);
extern LeadByteTest g_pfnIsLeadByte;

// Platform layer: the active code page and its conversions. Outside Windows
// the active code page is taken to be 1252 so the logic can be exercised.
uint32_t PlatformActiveCodePage();
std::wstring PlatformAnsiToWide(const std::string& text);
std::string PlatformWideToAnsi(const wchar_t* wide, size_t n);
bool PlatformIsLeadByte(uint8_t byte);
// One single-byte character upper-cased in the active code page.
uint8_t PlatformUpperSingleByte(uint8_t byte);
// One double-byte character (lead, trail) upper-cased as a whole; false where
// the platform has no such character or no upper case of two bytes for it.
bool PlatformUpperDoubleByte(uint8_t lead, uint8_t trail, uint8_t upper[2]);
