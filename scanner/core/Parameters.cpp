/*
 * CParameters holds one value tagged by m_Type, with a separate field for each kind of value. Each
 * setter writes the type and only its own field, so the other fields keep whatever they held
 * before. The getters switch on the type, convert where they can, and return 0 or kNoDate for the
 * rest. SetEnumFromInt and SetBitmapFromInt read m_Integer, so they must follow a SetInt or
 * SetHex. Dates are kept as milliseconds since 1970 and pass through the C library's local-time
 * conversions.
 */
#include "core/Parameters.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// Floors first, then saturates: -2.5 gives -3, NaN gives 0, and ±infinity gives the int64 limits.
// 2^63 is exactly representable as a double, so the >= test catches it before the cast could
// overflow.
int64_t FloorToInt64(double value) {
    double f = std::floor(value);
    if (std::isnan(f)) return 0;
    if (f <= -9223372036854775808.0) return INT64_MIN;
    if (f >= 9223372036854775807.0) return INT64_MAX;
    return static_cast<int64_t>(f);
}

bool ToLocalTm(int64_t ms, struct tm* out) {
    // Floor division: dates before 1970 belong to the earlier second.
    int64_t seconds = ms / 1000;
    // With ms = -1, the quotient is 0 and the remainder is -1, so seconds becomes -1, the last
    // second of 1969.
    if (ms % 1000 < 0) --seconds;
    time_t t = static_cast<time_t>(seconds);
    // Where time_t is narrower than 64 bits, a value that does not survive the round trip is
    // rejected rather than wrapped.
    if (static_cast<int64_t>(t) != seconds) return false;
#ifdef _WIN32
    return localtime_s(out, &t) == 0;
#else
    return localtime_r(&t, out) != nullptr;
#endif
}

// Reads up to maxDigits decimal digits; false when there is none.
bool ReadNumber(const char*& p, int maxDigits, int* value) {
    // Advances p past the digits it reads. With "12345" and maxDigits 4 it reads 1234 and leaves p
    // on '5', which then fails the caller's '-' test.
    int n = 0;
    int digits = 0;
    while (digits < maxDigits && isdigit(static_cast<unsigned char>(*p))) {
        n = n * 10 + (*p - '0');
        ++p;
        ++digits;
    }
    *value = n;
    return digits > 0;
}

// 2024 and 2000 are leap years; 1900 is not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must already be 1 to 12, because it indexes kDays; ParseLocalDate checks this before
    // calling. For example, (2024, 2) gives 29.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

void CParameters::SetString(const std::string& text) {
    m_Type = kString;
    m_Text = text;
}

void CParameters::SetHex(int64_t value) {
    m_Type = kHex;
    m_Integer = value;
}

void CParameters::SetInt(int64_t value) {
    m_Type = kInt;
    m_Integer = value;
}

void CParameters::SetFloat(double value) {
    m_Type = kFloat;
    m_Float = value;
}

void CParameters::SetDate(int64_t ms) {
    m_Type = kDate;
    m_Date = ms;
}

void CParameters::SetDateTime(int64_t ms) {
    m_Type = kDateTime;
    m_Date = ms;
}

void CParameters::SetEnum(int32_t value, const std::string& text) {
    m_Type = kEnum;
    m_EnumValue = value;
    m_Text = text;
}

// The text id goes into m_Integer and the text is cleared, so ToString prints the id as a number.
void CParameters::SetEnumTextId(int32_t value, int32_t textId) {
    m_Type = kEnumTextId;
    m_EnumValue = value;
    m_Integer = textId;
    m_Text.clear();
}

void CParameters::SetBitmap(int64_t bits, const std::string& text) {
    m_Type = kBitmap;
    m_Bits = bits;
    m_Text = text;
}

// Keeps only the low 32 bits of m_Integer, so 0x100000005 gives 5; type is stored as given.
void CParameters::SetEnumFromInt(int32_t type) {
    m_Type = type;
    m_EnumValue = static_cast<int32_t>(static_cast<uint32_t>(m_Integer));
}

// m_Text is left as it was, and ToString of a kBitmap returns that text.
void CParameters::SetBitmapFromInt() {
    m_Type = kBitmap;
    m_Bits = m_Integer;
}

// strtoll skips leading blanks, takes a sign, and stops at the first non-digit: "42abc" gives 42,
// "abc" gives 0, and "5000000000" clamps to INT32_MAX.
int32_t CParameters::LeadingInt(const std::string& text) {
    // A 32-bit strtol: out-of-range values clamp.
    errno = 0;
    long long v = strtoll(text.c_str(), nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Text is parsed only to 32 bits, so large numeric strings clamp. kDate, kDateTime, kBitmap and
// kEnumTextId give 0.
int64_t CParameters::GetInt64() const {
    switch (m_Type) {
    case kString: return LeadingInt(m_Text);
    case kHex:
    case kInt:
    case kEnum: return m_Integer;
    case kFloat: return FloorToInt64(m_Float);
    default: return 0;
    }
}

int32_t CParameters::GetInt() const {
    switch (m_Type) {
    case kString: return LeadingInt(m_Text);
    case kHex:
    case kInt:
    case kEnum: return static_cast<int32_t>(static_cast<uint32_t>(m_Integer));
    case kFloat: {
        int64_t v = FloorToInt64(m_Float);
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
    }
    default: return 0;
    }
}

// Strings and every other type give 0.0; text is not parsed.
double CParameters::GetFloat() const {
    switch (m_Type) {
    case kHex:
    case kInt: return static_cast<double>(m_Integer);
    case kFloat: return m_Float;
    default: return 0.0;
    }
}

int32_t CParameters::GetEnum() const { return m_Type == kEnum || m_Type == kEnumTextId ? m_EnumValue : 0; }

int64_t CParameters::GetBitmap() const { return m_Type == kBitmap ? m_Bits : 0; }

// kEnumTextId has no text and falls to kNoDate.
int64_t CParameters::GetDate() const {
    switch (m_Type) {
    case kString:
    case kEnum: return ParseLocalDate(m_Text);
    case kDate:
    case kDateTime: return m_Date;
    default: return kNoDate;
    }
}

// Up to 4, 2 and 2 digits are accepted, so "2024-2-5" parses. Text after the day is ignored, so
// "2024-02-05 10:00" gives that day's local midnight.
int64_t CParameters::ParseLocalDate(const std::string& text) {
    const char* p = text.c_str();
    int year = 0, month = 0, day = 0;
    if (!ReadNumber(p, 4, &year) || *p++ != '-') return kNoDate;
    if (!ReadNumber(p, 2, &month) || *p++ != '-') return kNoDate;
    if (!ReadNumber(p, 2, &day)) return kNoDate;
    // mktime normalizes out-of-range fields (Feb 30 would become early March), so the calendar is
    // checked here first.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return kNoDate;
    struct tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    // -1 lets mktime decide whether daylight saving time applies on that date.
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    if (t == static_cast<time_t>(-1)) return kNoDate;
    return static_cast<int64_t>(t) * 1000;
}

std::string CParameters::FormatLocal(int64_t ms, const char* format) {
    struct tm tm = {};
    if (!ToLocalTm(ms, &tm)) return std::string();
    char buf[64];
    // strftime returns 0 when the result does not fit in 64 bytes, which yields an empty string.
    size_t n = strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

std::string CParameters::ToString() const {
    char buf[64];
    switch (m_Type) {
    case kString:
    case kEnum:
    case kBitmap: return m_Text;
    case kHex: {
        // The result is 8 hex digits when the high half is zero and 16 otherwise: 255 gives
        // "$000000FF", and any negative value takes 16 digits.
        uint64_t v = static_cast<uint64_t>(m_Integer);
        uint32_t high = static_cast<uint32_t>(v >> 32), low = static_cast<uint32_t>(v);
        if (high == 0)
            snprintf(buf, sizeof buf, "$%8.8lX", static_cast<unsigned long>(low));
        else
            snprintf(buf, sizeof buf, "$%8.8lX%8.8lX", static_cast<unsigned long>(high), static_cast<unsigned long>(low));
        return buf;
    }
    case kInt:
    case kEnumTextId: snprintf(buf, sizeof buf, "%lld", static_cast<long long>(m_Integer)); return buf;
    case kFloat: {
        // The first call only measures the length. "%f" of a value such as 1e300 runs to over 300
        // characters, too many for buf.
        int n = snprintf(nullptr, 0, "%f", m_Float);
        std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
        if (n > 0) snprintf(s.data(), s.size() + 1, "%f", m_Float);
        return s;
    }
    // "No date" reads as no text rather than the day before 1970.
    case kDate: return m_Date == kNoDate ? std::string() : FormatLocal(m_Date, "%Y-%m-%d");
    case kDateTime: return m_Date == kNoDate ? std::string() : FormatLocal(m_Date, "%Y-%m-%d %H:%M:%S");
    default: return std::string();
    }
}
