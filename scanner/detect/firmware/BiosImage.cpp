/*
 * Keeps one process-wide buffer that mirrors physical memory from kBiosImageBase for
 * kBiosImageSize bytes, plus the readers that search it. The state is g_Image together with
 * g_ImageFilled: allocating leaves a zeroed buffer that still reports no image, only a successful
 * CopyIntoBiosImage makes HasBiosImage true, and FreeBiosImage clears both. Readers reach bytes
 * through GetBiosImagePointer, which returns null while there is no image. FindBiosSignature scans
 * a region for a literal, ExtractBiosTextLine builds on it to pull one readable line around a
 * keyword, and ParseBiosDate turns month/day/year text into a stored date.
 */
#include "detect/firmware/BiosImage.h"

#include <cstring>
#include <memory>
#include <new>

#include "core/Parameters.h"
#include "core/ScanLogger.h"

namespace {

std::unique_ptr<uint8_t[]> g_Image;
// Set only by a copy, so an allocated but never-written buffer still counts as no image.
bool g_ImageFilled = false;

// Every search region is clamped to this length by both FindBiosSignature and ExtractBiosTextLine.
constexpr size_t kMaxSearchLength = 65535;

// ASCII-only case fold, so case-insensitive matching does not depend on the C locale.
uint8_t UpperAscii(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 'a' + 'A') : c; }
bool IsPrintable(uint8_t c) { return c >= 0x20 && c <= 0x7E; }
// CR and LF count as line bytes, so text split across several lines is gathered into one line.
bool IsLineByte(uint8_t c) { return IsPrintable(c) || c == '\r' || c == '\n'; }

// The caller must guarantee n readable bytes at p; FindBiosSignature does this with its i + n <
// length bound.
bool MatchesAt(const uint8_t* p, const char* signature, size_t n, bool caseSensitive) {
    for (size_t i = 0; i < n; ++i) {
        const uint8_t a = p[i], b = static_cast<uint8_t>(signature[i]);
        if (caseSensitive ? a != b : UpperAscii(a) != UpperAscii(b)) return false;
    }
    return true;
}

// The C library's atoi over text from pos, without its overflow: digits
// beyond what 64 bits hold saturate.
int64_t ReadDecimal(const std::string& text, size_t pos) {
    while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) ++pos;
    // Parsing stops at the first non-digit, so for "12/31/99" starting at 0 the result is 12.
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    int64_t n = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
        n = n > 100000000000LL ? n : n * 10 + (text[pos] - '0');
    return negative ? -n : n;
}

// The line that the keyword match at p lies in, from region [start, end);
// lineEnd receives where copying stopped.
std::string LineAround(const uint8_t* start, const uint8_t* end, const uint8_t* p, const uint8_t** lineEnd) {
    while (p > start && IsLineByte(p[-1])) --p;
    while (p < end && (*p == ' ' || *p == '\r' || *p == '\n')) ++p;
    // Leading spaces were already skipped above; inside the loop CR and LF become spaces and runs
    // of spaces collapse, so "AB\r\n  CD" yields "AB CD".
    std::string line;
    for (; p < end && IsLineByte(*p); ++p) {
        const char c = (*p == '\r' || *p == '\n') ? ' ' : static_cast<char>(*p);
        if (c == ' ' && (line.empty() || line.back() == ' ')) continue;
        line += c;
    }
    *lineEnd = p;
    return line;
}

}  // namespace

// An existing buffer is kept with its contents; only a fresh allocation is zeroed and marked
// unfilled.
size_t AllocateBiosImage() {
    if (!g_Image) {
        g_Image.reset(new (std::nothrow) uint8_t[kBiosImageSize]);
        if (!g_Image) return 0;
        memset(g_Image.get(), 0, kBiosImageSize);
        g_ImageFilled = false;
    }
    return kBiosImageSize;
}

void FreeBiosImage() {
    g_Image.reset();
    g_ImageFilled = false;
}

bool CopyIntoBiosImage(uint32_t physicalAddress, const uint8_t* bytes, size_t size) {
    // Addresses below the base are rejected before the subtraction, so offset cannot wrap around.
    if (!bytes || size == 0 || physicalAddress < kBiosImageBase) return false;
    const size_t offset = physicalAddress - kBiosImageBase;
    // Written as size > size - offset so that offset + size cannot overflow; for example 0xF0000
    // with 0x10000 bytes gives offset 0x30000, which fills exactly to the end.
    if (offset >= kBiosImageSize || size > kBiosImageSize - offset) return false;
    if (AllocateBiosImage() == 0) return false;
    memcpy(g_Image.get() + offset, bytes, size);
    g_ImageFilled = true;
    return true;
}

bool HasBiosImage() { return g_Image && g_ImageFilled; }

const uint8_t* GetBiosImagePointer(uint32_t segment, uint32_t offset, uint32_t length) {
    if (!HasBiosImage() || segment < 0xC000 || segment > 0xFFFF) return nullptr;
    // Real-mode address relative to segment C000h, computed in 64 bits: F000:FFF5 gives 0x30000 +
    // 0xFFF5 = 0x3FFF5, and a length of 8 still fits below 0x40000.
    const uint64_t start = (static_cast<uint64_t>(segment) - 0xC000) * 16 + offset;
    if (start > kBiosImageSize || length > kBiosImageSize - start) return nullptr;
    return g_Image.get() + start;
}

const uint8_t* FindBiosSignature(const char* signature, const uint8_t* start, size_t length, bool caseSensitive) {
    if (!signature || !start) return nullptr;
    const size_t n = strlen(signature);
    if (length > kMaxSearchLength) length = kMaxSearchLength;
    // Only start positions below length - n are tried; for example, length 10 and a 4-byte
    // signature try positions 0 through 5.
    if (n == 0 || length <= n) return nullptr;
    for (size_t i = 0; i + n < length; ++i)
        if (MatchesAt(start + i, signature, n, caseSensitive)) return start + i;
    return nullptr;
}

bool ExtractBiosTextLine(const uint8_t* start, size_t length, std::string& line) {
    // The list order is a priority order: every occurrence of one keyword is tried before the next
    // keyword.
    static const char* const kKeywords[] = {"MODULAR BIOS", "BIOS VERSION", "(C)", "COPR.", "COPYRIGHT", "ROM BIOS"};
    line.clear();
    if (!start) return false;
    if (length > kMaxSearchLength) length = kMaxSearchLength;
    const uint8_t* const end = start + length;
    for (const char* keyword : kKeywords) {
        const uint8_t* from = start;
        while (from < end) {
            const uint8_t* match = FindBiosSignature(keyword, from, static_cast<size_t>(end - from), false);
            if (!match) break;
            const uint8_t* lineEnd = match;
            std::string text = LineAround(start, end, match, &lineEnd);
            const size_t copyright = text.find("(C)");
            if (text.find("KESTON") != std::string::npos && copyright != std::string::npos) text.erase(0, copyright);
            // Lines shorter than 10 characters are skipped, and the search resumes past them.
            if (text.size() >= 10) {
                line = text;
                return true;
            }
            // Always move on, also when the line was empty.
            from = lineEnd > match ? lineEnd : match + 1;
        }
    }
    return false;
}

int64_t ParseBiosDate(const std::string& text) {
    // Fields are read at fixed offsets 0, 3 and 6. For "12/31/99" this gives 1999-12-31, while
    // "01/02/05" gives 2005-01-02 because years below 80 fall in the 2000s.
    if (text.size() < 8) return CParameters::kNoDate;
    const uint16_t month = static_cast<uint16_t>(ReadDecimal(text, 0));
    const uint16_t day = static_cast<uint16_t>(ReadDecimal(text, 3));
    uint32_t year = static_cast<uint16_t>(ReadDecimal(text, 6));
    if (year < 80) year += 2000;
    else if (year < 100) year += 1900;
    return CParameters::ParseLocalDate(Format("%04u-%02u-%02u", static_cast<unsigned>(year),
                                              static_cast<unsigned>(month), static_cast<unsigned>(day)));
}
