/*
 * Text helpers for code-page strings, in which the trail byte of a double-byte character can look
 * like ASCII. The case-insensitive tests fold both sides with FoldCase. They then use
 * GetMbcsByteClasses to reject matches that start or end on a trail byte, and they compute the
 * classes only when the text has a byte of 0x80 or above. The wildcard matcher steps through
 * pattern and text one character at a time using the same classes.
 */
#include "core/TextHelpers.h"

#include <cctype>
#include <vector>

#include "core/CodePage.h"
#include "core/ScanLogger.h"

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char LowerAscii(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

bool CutToken(std::string& text, std::string& token, char separator) {
    return CutTokenAny(text, token, std::string(1, separator));
}

bool CutTokenAny(std::string& text, std::string& token, const std::string& separators) {
    if (text.empty()) return false;
    const size_t pos = text.find_first_of(separators);
    if (pos == std::string::npos) {
        token = text;
        text.clear();
    } else {
        token = text.substr(0, pos);
        // Only one separator is removed: cutting "a,,b" at "," gives "a" and leaves ",b", so the
        // next cut gives an empty token.
        text.erase(0, pos + 1);
    }
    return true;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    if (prefix.size() > text.size()) return false;
    if (prefix.size() < text.size() && !IsPlainAscii(text)) {
        std::vector<uint8_t> classes;
        GetMbcsByteClasses(text, classes);
        // The prefix must end on a character boundary; if the byte after it is a trail byte, the
        // prefix would end in half a character.
        if (classes[prefix.size()] == kMbcsTrail) return false;
    }
    return FoldCase(text.substr(0, prefix.size())) == FoldCase(prefix);
}

bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
    if (suffix.size() > text.size()) return false;
    const size_t at = text.size() - suffix.size();
    // When at is 0, the suffix is the whole text, which always starts on a boundary.
    if (at > 0 && !IsPlainAscii(text)) {
        std::vector<uint8_t> classes;
        GetMbcsByteClasses(text, classes);
        if (classes[at] == kMbcsTrail) return false;
    }
    return FoldCase(text.substr(at)) == FoldCase(suffix);
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && FoldCase(a) == FoldCase(b);
}

size_t FindNoCase(const std::string& text, const std::string& part) {
    const std::string t = FoldCase(text), p = FoldCase(part);
    std::vector<uint8_t> classes;
    if (!IsPlainAscii(text)) GetMbcsByteClasses(text, classes);
    // A position past the last byte counts as a boundary, so a match that ends the text is
    // allowed.
    auto isBoundary = [&classes](size_t i) { return classes.empty() || i >= classes.size() || classes[i] != kMbcsTrail; };
    // After a match is rejected for splitting a character, the search resumes one byte later.
    for (size_t at = t.find(p); at != std::string::npos; at = t.find(p, at + 1))
        if (isBoundary(at) && isBoundary(at + p.size())) return at;
    return std::string::npos;
}

size_t HexToBytes(const std::string& text, size_t& position, uint8_t* bytes, size_t max) {
    size_t count = 0;
    bool half = false;
    while (position < text.size()) {
        const int d = HexDigit(text[position]);
        if (d < 0) break;
        if (!half) {
            // Once max bytes are full, the loop stops at the next high digit and leaves position
            // on it. For example, "ABC" with max 1 gives the single byte 0xAB and position 2.
            if (count >= max) break;
            bytes[count++] = static_cast<uint8_t>(d);
            half = true;
        } else {
            bytes[count - 1] = static_cast<uint8_t>((bytes[count - 1] << 4) | d);
            half = false;
        }
        ++position;
    }
    return count;
}

std::string BytesToHex(const uint8_t* bytes, size_t n) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        s += kDigits[bytes[i] >> 4];
        s += kDigits[bytes[i] & 0xF];
    }
    return s;
}

std::string FormatCpuSerialNumber(uint32_t a, uint32_t b, uint32_t c) {
    // Each 32-bit value prints as two 4-digit hex groups, high half first: 0x12345678 gives
    // 1234-5678.
    return Format("%04X-%04X-%04X-%04X-%04X-%04X", a >> 16, a & 0xFFFF, b >> 16, b & 0xFFFF, c >> 16, c & 0xFFFF);
}

bool IsValidFileNameChar(uint8_t byte) {
    // Bytes 0 to 32 (controls and space) and 0xFF are refused, along with the listed punctuation,
    // which includes ".".
    if (byte < 33 || byte == 0xFF) return false;
    switch (byte) {
        case '"': case '*': case '.': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
            return false;
        default:
            return true;
    }
}

bool IsUrl(const std::string& text, bool* isHttp, bool* isSecure) {
    std::string lower = text.substr(0, 8);
    for (auto& c : lower) c = LowerAscii(c);
    auto starts = [&](const char* p) { return lower.rfind(p, 0) == 0; };
    const bool http = starts("http://") || starts("https://");
    const bool secure = starts("https://") || starts("ftps://");
    if (isHttp) *isHttp = http;
    if (isSecure) *isSecure = secure;
    return http || starts("ftp://") || starts("ftps://");
}

std::string TrimToUrl(const std::string& text) {
    const size_t b = text.find_first_not_of(" \t\"");
    // A text made only of blanks and quotes comes back unchanged.
    if (b == std::string::npos) return text;
    const std::string trimmed = text.substr(b, text.find_last_not_of(" \t\"") - b + 1);
    return IsUrl(trimmed) ? trimmed : text;
}

std::string EscapeUrlFileName(const std::string& name) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes are escaped one at a time as two uppercase hex digits, so "a b#" becomes
        // "a%20b%23".
        if (byte <= ' ' || byte == 0x7F || c == '%' || c == '#' || c == '?' || c == '@') {
            out += '%';
            out += kDigits[byte >> 4];
            out += kDigits[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

bool MatchWildcardNoCase(const std::string& pattern, const std::string& text) {
    // A lone star matches any text without folding either side.
    if (pattern == "*") return true;
    return MatchUpperCaseWildcard(FoldCase(pattern), FoldCase(text));
}

namespace {

// Byte classes of code-page text, none for plain ASCII.
std::vector<uint8_t> CharacterClasses(std::string_view text) {
    std::vector<uint8_t> classes;
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            GetMbcsByteClasses(std::string(text), classes);
            break;
        }
    }
    return classes;
}

size_t CharacterLength(const std::vector<uint8_t>& classes, size_t i) {
    // Classes are empty for plain ASCII, so every step is then one byte.
    return i < classes.size() && classes[i] == kMbcsLead ? 2 : 1;
}

}  // namespace

bool MatchUpperCaseWildcard(std::string_view p, std::string_view t) {
    const std::vector<uint8_t> pc = CharacterClasses(p), tc = CharacterClasses(t);
    size_t pi = 0, ti = 0;
    size_t starP = std::string_view::npos, starT = 0;
    while (ti < t.size()) {
        const size_t tl = CharacterLength(tc, ti);
        const size_t pl = pi < p.size() ? CharacterLength(pc, pi) : 0;
        const bool single = pl == 1;
        // Characters compare only as wholes, so equal bytes of characters with different lengths
        // do not match. A "?" takes one character of either length.
        if (pl != 0 && ((single && p[pi] == '?') || (pl == tl && p.substr(pi, pl) == t.substr(ti, tl)))) {
            pi += pl;
            ti += tl;
        } else if (single && p[pi] == '*') {
            // A star that ends the pattern takes whatever is left.
            if (pi + 1 == p.size()) return true;
            // Remembers the star and the text position, so the star first tries to match nothing.
            starP = pi++;
            starT = ti;
        } else if (starP != std::string_view::npos) {
            pi = starP + 1;
            // To backtrack, the last star takes one more text character and matching resumes after
            // it. For example, "A*B" on "AXB" tries B against X, fails, then lets the star take X.
            starT += CharacterLength(tc, starT);
            ti = starT;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    // Trailing stars are skipped first, so "AB**" matches "AB".
    return pi == p.size();
}

bool IsPlainAscii(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

std::string AsciiLowerCase(const std::string& text) {
    std::string lower = text;
    std::vector<uint8_t> classes;
    if (!IsPlainAscii(text)) GetMbcsByteClasses(text, classes);
    for (size_t i = 0; i < lower.size(); ++i) {
        char& c = lower[i];
        if (c >= 'A' && c <= 'Z' && (classes.empty() || classes[i] != kMbcsTrail))
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}
