/*
 * Converts text among wide strings, UTF-8 and the active ANSI code page, and upper-cases text
 * character by character. Wide and UTF-8 meet through AppendUtf8, AppendWide and the strict reader
 * ReadUtf8Character, with U+FFFD standing for anything malformed. ANSI conversions go through the
 * Platform functions, which outside Windows implement Windows-1252 over kCp1252High. Double-byte
 * handling comes from g_pfnIsLeadByte through GetMbcsByteClasses, which CharacterView and FoldCase
 * share. Case folds are cached for the process: a static table for single bytes and an atomic
 * array for double-byte pairs.
 */
#include "core/CodePage.h"

#include <array>
#include <atomic>
#include <clocale>

#include "core/ScanLogger.h"
#include "core/TextHelpers.h"

namespace {

// Windows-1252 0x80..0x9F; 0 marks the five unassigned positions.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Picks 1 to 4 bytes by the range of cp, putting the payload bits under the UTF-8 prefixes; for
// example U+20AC gives E2 82 AC. Its one shown caller passes only values up to U+10FFFF that are
// not surrogates.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Where wchar_t has 16 bits, a code point above the BMP is split into a surrogate pair. For
// U+1F600, 0xF600 remains after subtracting 0x10000, giving 0xD83D then 0xDE00. A 32-bit wchar_t
// takes cp as it is.
void AppendWide(std::wstring& out, uint32_t cp) {
    if (sizeof(wchar_t) == 2 && cp >= 0x10000) {
        cp -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (cp >> 10));
        out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
    } else {
        out += static_cast<wchar_t>(cp);
    }
}

}  // namespace

std::string WideToUtf8(const std::wstring& wide) {
    std::string out;
    out.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        uint32_t cp = static_cast<uint32_t>(wide[i]);
        // Only a high surrogate that is directly followed by a low one is joined into one code
        // point, and both units are consumed. A lone surrogate of either kind falls through to the
        // check below.
        if (sizeof(wchar_t) == 2 && cp >= 0xD800 && cp < 0xDC00 && i + 1 < wide.size()) {
            const uint32_t lo = static_cast<uint32_t>(wide[i + 1]);
            if (lo >= 0xDC00 && lo < 0xE000) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
            }
        }
        // Unpaired surrogates and, with a 32-bit wchar_t, values above U+10FFFF have no UTF-8
        // form, so each becomes U+FFFD.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) cp = 0xFFFD;
        AppendUtf8(out, cp);
    }
    return out;
}

namespace {

// The character that starts at i, strictly: no overlong form, no surrogate,
// nothing above U+10FFFF. Its length, or 0 where none starts there.
size_t ReadUtf8Character(std::string_view text, size_t i, uint32_t& cp) {
    const uint8_t b = static_cast<uint8_t>(text[i]);
    size_t len = 0;
    cp = 0;
    if (b < 0x80) { len = 1; cp = b; }
    else if ((b & 0xE0) == 0xC0) { len = 2; cp = b & 0x1F; }
    else if ((b & 0xF0) == 0xE0) { len = 3; cp = b & 0x0F; }
    else if ((b & 0xF8) == 0xF0) { len = 4; cp = b & 0x07; }
    // A stray continuation byte, a byte of 0xF8 or above, or a sequence cut off by the end of the
    // text starts no character.
    if (len == 0 || i + len > text.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        const uint8_t c = static_cast<uint8_t>(text[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    // kMin holds the smallest code point each length may carry; C0 80 decodes to 0, which is below
    // 0x80, so this overlong form is refused.
    static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return 0;
    return len;
}

}  // namespace

std::wstring Utf8ToWide(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        const size_t len = ReadUtf8Character(text, i, cp);
        // Each byte where no valid character starts gives one U+FFFD and advances by one byte. E2
        // 82 41 therefore gives two U+FFFD and then 'A'.
        AppendWide(out, len ? cp : 0xFFFD);
        i += len ? len : 1;
    }
    return out;
}

bool IsValidUtf8(std::string_view text) {
    uint32_t cp = 0;
    // Stops at the first byte where no valid character starts; an empty text counts as valid.
    for (size_t i = 0, len = 0; i < text.size(); i += len)
        if ((len = ReadUtf8Character(text, i, cp)) == 0) return false;
    return true;
}

std::string WideToAnsi(const std::wstring& wide) { return PlatformWideToAnsi(wide.data(), wide.size()); }

std::string WideBufferToAnsi(const wchar_t* wide, size_t n) {
    // A null buffer or a length of zero returns an empty string without calling the platform.
    if (!wide || n == 0) return {};
    return PlatformWideToAnsi(wide, n);
}

// The conversion runs through the wide form, so malformed UTF-8 reaches the code page as U+FFFD;
// outside Windows that character becomes '?'.
std::string Utf8ToAnsi(const std::string& text) { return WideToAnsi(Utf8ToWide(text)); }

std::wstring AnsiToWide(const std::string& text, bool sanitize) {
    std::wstring wide = PlatformAnsiToWide(text);
    // Only code points below 32 other than TAB, LF and CR are replaced; 127 and everything above
    // it stay.
    if (sanitize) {
        for (auto& c : wide)
            if (c < 32 && c != L'\t' && c != L'\n' && c != L'\r') c = L'?';
    }
    return wide;
}

std::string AnsiToUtf8(const std::string& text, bool sanitize) { return WideToUtf8(AnsiToWide(text, sanitize)); }

// Decodes without the platform. Every byte below 32 becomes '?', TAB and LF included, unlike
// AnsiToWide's sanitize. An unassigned byte from 0x80 to 0x9F becomes '_', and every other byte
// keeps its value as its code point.
std::wstring Cp1252ToWide(const std::string& bytes) {
    std::wstring wide;
    wide.reserve(bytes.size());
    for (char ch : bytes) {
        const uint8_t b = static_cast<uint8_t>(ch);
        if (b < 32)
            wide += L'?';
        else if (b >= 0x80 && b <= 0x9F)
            wide += kCp1252High[b - 0x80] ? static_cast<wchar_t>(kCp1252High[b - 0x80]) : L'_';
        else
            wide += static_cast<wchar_t>(b);
    }
    return wide;
}

std::string Cp1252ToAnsi(const std::string& bytes) { return WideToAnsi(Cp1252ToWide(bytes)); }

std::string SetDefaultLocale() {
    // Passing nullptr only queries the current LC_CTYPE locale; a null answer is logged and
    // returned as an empty string.
    const char* loc = std::setlocale(LC_CTYPE, nullptr);
    std::string text = loc ? loc : "";
    LogDebug("%s: setlocale(): [%s]", "SetDefaultLocale", text.c_str());
    return text;
}

uint32_t GetActiveCodePage() {
    const uint32_t cp = PlatformActiveCodePage();
    LogDebug("%s: GetOEMCP/GetACP(): %u", "GetActiveCodePage", cp);
    return cp;
}

// GetMbcsByteClasses, CharacterView and FoldCase take their lead-byte decisions from this pointer,
// so replacing it switches all of them to another code page's byte classes together.
LeadByteTest g_pfnIsLeadByte = PlatformIsLeadByte;

// A lead byte claims the next byte as its trail, and the loop skips that byte, so a trail is never
// itself tested as a lead. With a test true for 0x83, the bytes 83 5C 41 classify as lead, trail,
// single. A lead on the last byte stays single.
void GetMbcsByteClasses(const std::string& text, std::vector<uint8_t>& classes) {
    classes.assign(text.size(), kMbcsSingle);
    for (size_t i = 0; i < text.size(); ++i) {
        if (g_pfnIsLeadByte(static_cast<uint8_t>(text[i])) && i + 1 < text.size()) {
            classes[i] = kMbcsLead;
            classes[++i] = kMbcsTrail;
        }
    }
}

std::string CharacterView(const std::string& text) {
    // Every lead byte is 0x81 or above: plain ASCII has no trail byte.
    if (IsPlainAscii(text)) return text;
    std::vector<uint8_t> classes;
    GetMbcsByteClasses(text, classes);
    std::string view = text;
    // The trail is overwritten, not removed. For 83 5C the view holds 83 83, so a byte search for
    // a backslash finds none there. i - 1 is always the lead, because a trail never stands at
    // index 0.
    for (size_t i = 1; i < text.size(); ++i)
        if (classes[i] == kMbcsTrail) view[i] = text[i - 1];
    return view;
}

namespace {

// Asked for every non-ASCII single-byte character of every folded name: the
// platform is asked once per byte and process.
const std::array<uint8_t, 256>& SingleByteUpperTable() {
    // Built once on first use under C++ static initialization. ASCII is folded directly, so the
    // platform is asked only about bytes 0x80 and above.
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const auto byte = static_cast<uint8_t>(b);
            t[b] = b < 0x80 ? (b >= 'a' && b <= 'z' ? static_cast<uint8_t>(b - 'a' + 'A') : byte)
                            : PlatformUpperSingleByte(byte);
        }
        return t;
    }();
    return table;
}

// A double-byte character's fold, asked of the platform once per character
// and process (names repeat in every key and comparison of the walk): 0 not
// asked yet, else kAsked with the folded pair, the character itself where the
// platform has no fold. Atomic: any thread may fold.
constexpr uint32_t kAsked = 0x10000;
// Indexed by the lead and trail pair. Every stored value carries the kAsked bit, so even a fold to
// 0x0000 is told apart from 0, which means not yet asked.
std::array<std::atomic<uint32_t>, 0x10000> g_DoubleByteUpper{};

uint16_t DoubleByteUpper(uint8_t lead, uint8_t trail) {
    const uint16_t pair = static_cast<uint16_t>(lead << 8 | trail);
    // Relaxed order is enough because each entry is one self-contained value. Two threads may both
    // ask the platform for the same pair, and the later store stays.
    uint32_t known = g_DoubleByteUpper[pair].load(std::memory_order_relaxed);
    if (known == 0) {
        uint8_t upper[2];
        const bool folded = PlatformUpperDoubleByte(lead, trail, upper);
        known = kAsked | (folded ? static_cast<uint32_t>(upper[0] << 8 | upper[1]) : pair);
        g_DoubleByteUpper[pair].store(known, std::memory_order_relaxed);
    }
    // Masks off the kAsked bit, leaving the folded lead in the high byte and the trail in the low
    // byte.
    return static_cast<uint16_t>(known & 0xFFFF);
}

}  // namespace

std::string FoldCase(const std::string& text) {
    std::string folded = text;
    // Pure ASCII takes a short path that needs neither the lead-byte test nor either cache.
    if (IsPlainAscii(text)) {
        for (char& c : folded)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return folded;
    }
    const auto& single = SingleByteUpperTable();
    std::vector<uint8_t> classes;
    GetMbcsByteClasses(text, classes);
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (classes[i] == kMbcsLead) {
            // text[i + 1] exists because GetMbcsByteClasses marks a lead only when a byte follows
            // it.
            const uint16_t upper = DoubleByteUpper(b, static_cast<uint8_t>(text[i + 1]));
            folded[i] = static_cast<char>(upper >> 8);
            folded[i + 1] = static_cast<char>(upper & 0xFF);
            ++i;
        } else if (b < 0x80) {
            folded[i] = static_cast<char>(single[b]);
        } else if (!g_pfnIsLeadByte(b) && !g_pfnIsLeadByte(single[b])) {
            // A lead byte the text ends on is no character of its own, and no
            // fold may make one of a character: both kept.
            folded[i] = static_cast<char>(single[b]);
        }
    }
    return folded;
}

#if !defined(_WIN32)
// Outside Windows the active code page is fixed at 1252, and the functions below implement it with
// kCp1252High and no system call.
uint32_t PlatformActiveCodePage() { return 1252; }

std::wstring PlatformAnsiToWide(const std::string& text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (char ch : text) {
        const uint8_t b = static_cast<uint8_t>(ch);
        // An unassigned byte from 0x80 to 0x9F keeps its value as its code point, unlike
        // Cp1252ToWide, which gives '_'; no control byte is replaced.
        if (b >= 0x80 && b <= 0x9F && kCp1252High[b - 0x80])
            wide += static_cast<wchar_t>(kCp1252High[b - 0x80]);
        else
            wide += static_cast<wchar_t>(b);
    }
    return wide;
}

std::string PlatformWideToAnsi(const wchar_t* wide, size_t n) {
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = static_cast<uint32_t>(wide[i]);
        char mapped = '?';
        // Code points below 0x80 and from 0xA0 to 0xFF map to themselves. Any other is looked up
        // in the table; the zero entries never match here, so U+0081 ends up as '?'.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            mapped = static_cast<char>(c);
        } else {
            for (int k = 0; k < 32; ++k)
                if (kCp1252High[k] == c) mapped = static_cast<char>(0x80 + k);
        }
        out += mapped;
    }
    return out;
}

// Windows-1252 has no double-byte characters, so every byte is classified single.
bool PlatformIsLeadByte(uint8_t) { return false; }

// Windows-1252's upper case.
uint8_t PlatformUpperSingleByte(uint8_t b) {
    // Lowercase ASCII and 0xE0 to 0xFE except 0xF7 move down by 0x20, so 0xE9 gives 0xC9. 0x9A,
    // 0x9C and 0x9E move down by 0x10, 0xFF maps to 0x9F, and every other byte stays.
    if ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7)) return static_cast<uint8_t>(b - 0x20);
    if (b == 0x9A || b == 0x9C || b == 0x9E) return static_cast<uint8_t>(b - 0x10);
    if (b == 0xFF) return 0x9F;
    return b;
}

// 1252 has no double-byte characters; a test's double-byte code page has no
// case table here.
bool PlatformUpperDoubleByte(uint8_t, uint8_t, uint8_t[2]) { return false; }
#endif
