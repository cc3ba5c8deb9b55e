/*
 * Holds the installed-applications reader's logic that needs no Windows calls, so it can be tested
 * alone. It packs installer GUIDs into key-name form and decodes the usage record's fields. It
 * also filters those fields into storable values, picks the registry view of each pass, bounds
 * installer enumerations that keep failing, and normalizes path, edition and date texts.
 */
#include "detect/software/InstalledApps.h"

#include <algorithm>
#include <cctype>

#include "core/LittleEndian.h"
#include "core/Parameters.h"


namespace {

constexpr uint32_t kErrorNoMoreItems = 259;
constexpr uint32_t kErrorInvalidParameter = 87;
// 100-ns intervals from 1601 to 1970.
constexpr uint64_t kFileTimeEpochOffset = 116444736000000000ull;

// The caller must keep from + count within text; PackMsiGuid checks the length of 38 first.
bool IsHexText(const std::string& text, size_t from, size_t count) {
    for (size_t i = from; i < from + count; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

}  // namespace

std::string PackMsiGuid(const std::string& text) {
    // {AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}
    if (text.size() != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' || text[14] != '-' ||
        text[19] != '-' || text[24] != '-')
        return {};
    if (!IsHexText(text, 1, 8) || !IsHexText(text, 10, 4) || !IsHexText(text, 15, 4) || !IsHexText(text, 20, 4) ||
        !IsHexText(text, 25, 12))
        return {};
    std::string packed;
    packed.reserve(32);
    // {12345678-ABCD-EF01-2345-6789ABCDEF01} packs to 87654321DCBA10FE32547698BADCFE10. The first
    // three groups are reversed whole, the last 16 digits are swapped in pairs, and letter case is
    // kept.
    packed.append(text.rbegin() + 29, text.rbegin() + 37);  // 1-8 reversed
    packed.append(text.rbegin() + 24, text.rbegin() + 28);  // 10-13 reversed
    packed.append(text.rbegin() + 19, text.rbegin() + 23);  // 15-18 reversed
    const std::string rest = text.substr(20, 4) + text.substr(25, 12);
    for (size_t i = 0; i + 1 < rest.size(); i += 2) {
        packed += rest[i + 1];
        packed += rest[i];
    }
    return packed;
}

bool ParseSlowInfoCache(const uint8_t* data, size_t length, SArpUsage& usage) {
    // The first little-endian 32-bit value must equal the record size. Fields are read at offsets
    // 8, 16 and 24; bytes 4 to 7 are not read.
    if (!data || length < SArpUsage::kFieldsEnd) return false;
    if (LoadLe32(data) != SArpUsage::kRecordSize) return false;
    usage.sizeBytes = LoadLe64(data + 8);
    usage.lastUsed = LoadLe64(data + 16);
    usage.timesUsed = LoadLe32(data + 24);
    return true;
}

int64_t FileTimeToDateMs(uint64_t fileTime) {
    // The system refuses times with the top bit set.
    if (fileTime == 0 || fileTime == ~0ull || (fileTime >> 63) != 0) return CParameters::kNoDate;
    // Times before 1970 have no date. Otherwise, dividing the 100-ns intervals by 10000 gives
    // milliseconds: the offset plus 10000 yields 1.
    if (fileTime < kFileTimeEpochOffset) return CParameters::kNoDate;
    return static_cast<int64_t>((fileTime - kFileTimeEpochOffset) / 10000);
}

SArpUsageValues ArpUsageValues(const SArpUsage& usage) {
    constexpr int64_t kMaxStoredInt = 0x7FFFFFFF;
    // The last moment every platform's calendar formats: 3000-01-01 UTC.
    constexpr int64_t kLastDateMs = 32503680000000LL;
    SArpUsageValues values;
    // The size is kept in KiB, and 0 and all ones are dropped: 5,000,000 bytes gives 4882. A KiB
    // count above 0x7FFFFFFF is dropped too.
    if (usage.sizeBytes != 0 && usage.sizeBytes != ~0ull && usage.sizeBytes / 1024 <= kMaxStoredInt)
        values.sizeKb = static_cast<int64_t>(usage.sizeBytes / 1024);
    const uint32_t times = ArpTimesUsed(usage.timesUsed);
    // The all-ones marker becomes 0 and is stored as 0; counts above 0x7FFFFFFF are left out.
    if (times <= kMaxStoredInt) values.timesUsed = times;
    const int64_t lastUsed = FileTimeToDateMs(usage.lastUsed);
    if (lastUsed != CParameters::kNoDate && lastUsed < kLastDateMs) values.lastUsedMs = lastUsed;
    return values;
}

ERegView RegViewOfPass(int32_t pass, bool program64) {
    // Any pass other than 0 reads the 64-bit view.
    if (pass != 0) return ERegView::k64;
    return program64 ? ERegView::k32 : ERegView::kDefault;
}

SMsiEnumResult RunMsiEnumeration(const std::function<uint32_t(uint32_t index)>& enumerate,
                                 const std::function<void(uint32_t index)>& onItem,
                                 const std::function<void(uint32_t index, uint32_t error)>& onError,
                                 const SMsiEnumRules& rules) {
    SMsiEnumResult result;
    uint32_t consecutive = 0;
    // nextIndex is the index of the call that ended the loop. Items at 0 and 1, errors at 2 and 3,
    // and 259 at 4 give 2 items and nextIndex 4. A success resets the error run; error 87 with
    // stopOnInvalidParameter breaks before counting and leaves stoppedOnErrors false.
    for (uint32_t i = 0;; ++i) {
        result.nextIndex = i;
        const uint32_t rc = enumerate(i);
        if (rc == kErrorNoMoreItems) break;
        if (rc == 0) {
            consecutive = 0;
            ++result.items;
            if (onItem) onItem(i);
            continue;
        }
        result.lastError = rc;
        if (onError) onError(i, rc);
        if (rules.stopOnInvalidParameter && rc == kErrorInvalidParameter) break;
        // An error that does not go away would never reach the end of the list.
        if (++consecutive >= rules.maxConsecutiveErrors) {
            result.stoppedOnErrors = true;
            break;
        }
    }
    return result;
}

std::string FixCachedComponentPath(const std::string& path) {
    std::string fixed = path;
    // Only the second character changes, and only when a backslash follows: "C?\dir" becomes
    // "C:\dir".
    if (fixed.size() >= 3 && fixed[1] == '?' && fixed[2] == '\\') fixed[1] = ':';
    return fixed;
}

bool IsRegistryKeyPath(const std::string& path) {
    size_t digits = 0;
    while (digits < path.size() && digits < 3 && std::isdigit(static_cast<unsigned char>(path[digits]))) ++digits;
    // One or two digits then a colon: "01:\x" is true, while "123:" and ":" are false, since a
    // third digit stops the count at 3.
    return (digits == 1 || digits == 2) && digits < path.size() && path[digits] == ':';
}

std::string StripInstallDirQuotes(const std::string& dir) {
    std::string text = dir;
    // At most one quote is removed from each end; a lone '"' becomes empty.
    if (!text.empty() && text.back() == '"') text.pop_back();
    if (!text.empty() && text.front() == '"') text.erase(0, 1);
    return text;
}

std::string ComposeSqlEdition(const std::string& edition, const std::string& editionType, bool machine64) {
    if (edition.empty()) return {};
    std::string text = edition;
    // The edition type is added only for exactly "Express Edition": "Express Edition" with type
    // "T" on a 64-bit machine gives "Express Edition T x64".
    if (edition == "Express Edition" && !editionType.empty()) text += " " + editionType;
    if (machine64) text += " x64";
    return text;
}

int64_t ParseWmiLastUse(const std::string& text) {
    if (text.size() < 8 || !std::all_of(text.begin(), text.begin() + 8, [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) != 0;
        }))
        return CParameters::kNoDate;
    // stoi cannot fail here, since the first eight characters were checked to be digits; anything
    // after them is ignored.
    const int year = std::stoi(text.substr(0, 4));
    const int month = std::stoi(text.substr(4, 2));
    const int day = std::stoi(text.substr(6, 2));
    // Day 31 passes this check for every month; a date such as 20240231 goes on to ParseLocalDate.
    if (year < 1981 || year > 2099 || month < 1 || month > 12 || day < 1 || day > 31) return CParameters::kNoDate;
    return CParameters::ParseLocalDate(text.substr(0, 4) + "-" + text.substr(4, 2) + "-" + text.substr(6, 2));
}
