// Small text helpers: tokens, hexadecimal forms, URL and wildcard tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// false for an empty text; else token = the text before the first separator
// (all of it when there is none) and text keeps what follows the separator.
bool CutToken(std::string& text, std::string& token, char separator);
bool CutTokenAny(std::string& text, std::string& token, const std::string& separators);
// Case-insensitive by characters (FoldCase): a double-byte character is
// never read as two, nor a prefix or part found from or up to half of one.
bool StartsWithNoCase(const std::string& text, const std::string& prefix);
bool EndsWithNoCase(const std::string& text, const std::string& suffix);
bool EqualNoCase(const std::string& a, const std::string& b);
// Where part first stands in text, or npos.
size_t FindNoCase(const std::string& text, const std::string& part);
// Only A to Z change, as the C locale maps them, and only where they stand as
// characters: a double-byte character's second byte (0x41 in ア) is no letter.
std::string AsciiLowerCase(const std::string& text);
// No byte of 0x80 or above.
bool IsPlainAscii(const std::string& text);

// Reads hex digits from position, two per byte, into at most max bytes;
// advances position; returns the number of bytes begun (a trailing single
// digit fills the low half of its byte).
size_t HexToBytes(const std::string& text, size_t& position, uint8_t* bytes, size_t max);
std::string BytesToHex(const uint8_t* bytes, size_t n);
std::string FormatCpuSerialNumber(uint32_t a, uint32_t b, uint32_t c);

bool IsValidFileNameChar(uint8_t byte);
// true for http://, https://, ftp:// and ftps:// (any case).
bool IsUrl(const std::string& text, bool* isHttp = nullptr, bool* isSecure = nullptr);
// A value that is a URL once the blanks and double quotes around it are
// gone, in that form; any other value as it is.
std::string TrimToUrl(const std::string& text);
// A file name made fit to end a URL: "%", "#", "?", "@", blanks and control
// characters percent-escaped, so that it can neither end the path nor move
// where the URL's login ends.
std::string EscapeUrlFileName(const std::string& name);
// "*" and "?" wildcards, case-insensitive; "." and "\" are ordinary
// characters. Both step by characters: "?" is one double-byte character.
bool MatchWildcardNoCase(const std::string& pattern, const std::string& text);
// The same for a pattern and a text already folded (FoldCase): a pattern
// matched against many names is folded once.
bool MatchUpperCaseWildcard(std::string_view pattern, std::string_view text);
