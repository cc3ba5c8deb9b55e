/*
 * Writes the scan's own attributes into the data store: the masked command line, the scan date,
 * fixed scanner and FSF version numbers and build, the description, the definitions' metadata
 * version, the creation method and the store's memory usage. AddStatistics adds the scan duration
 * in whole minutes.
 */
#include "app/scanfile/ScanInfo.h"

#include <ctime>

#include "core/Credentials.h"
#include "core/HwDefinitions.h"
#include "core/HwRoot.h"
#include "core/TextHelpers.h"

namespace {
constexpr int32_t kIdScanCmdLine = 0x106B;              // hwScanCmdLine
constexpr int32_t kIdScanDate = 0x1424;                 // hwScanDate
constexpr int32_t kIdScannerVersionMajor = 0x1425;      // hwScannerVersionMajor
constexpr int32_t kIdScannerVersionMinor = 0x1426;      // hwScannerVersionMinor
constexpr int32_t kIdScannerVersionRelease = 0x174F;    // hwScannerVersionRelease
constexpr int32_t kIdScannerVersionPatch = 0x17BF;      // hwScannerVersionPatch
constexpr int32_t kIdScannerBuild = 0x1427;             // hwScannerBuild
constexpr int32_t kIdFSFVersionMajor = 0x1428;          // hwFSFVersionMajor
constexpr int32_t kIdFSFVersionMinor = 0x1429;          // hwFSFVersionMinor
constexpr int32_t kIdFSFRevision = 0x142A;              // hwFSFRevision
constexpr int32_t kIdScannerDescription = 0x1423;       // hwScannerDescription
constexpr int32_t kIdMetaDataVersion = 0x16EC;          // hwMetaDataVersion
constexpr int32_t kIdCreationMethod = 0x1422;           // hwCreationMethod
constexpr int32_t kIdMemUsage = 0x142B;                 // hwMemUsage
constexpr int32_t kIdScanDuration = 0x17D0;             // hwScanDuration
constexpr int32_t kCreationMethodWindowsScanner = 4;    // "Windows (x86) Scanner"
constexpr int32_t kBuildNumber = 2444;

// The moment shifted so that its local-time form reads as the UTC time:
// date values are shown in local time, and the scan date is kept in UTC.
int64_t AsUtcWallClock(int64_t ms) {
    // gmtime splits the moment into UTC fields and mktime reads those fields as local time,
    // shifting the result by the zone offset; e.g. at UTC+2, 12:00 UTC becomes the moment 10:00
    // UTC, whose local form reads 12:00. Milliseconds carry over, and on any failure the moment is
    // returned unchanged.
    const time_t t = static_cast<time_t>(ms / 1000);
    struct tm utc = {};
#ifdef _WIN32
    if (gmtime_s(&utc, &t) != 0) return ms;
#else
    if (!gmtime_r(&t, &utc)) return ms;
#endif
    // -1 lets mktime decide whether daylight saving applies on that date.
    utc.tm_isdst = -1;
    const time_t shifted = mktime(&utc);
    if (shifted == static_cast<time_t>(-1)) return ms;
    return static_cast<int64_t>(shifted) * 1000 + ms % 1000;
}

std::string TrimBlanks(const std::string& s) {
    // Only spaces count; a string of nothing but spaces gives an empty result.
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}
}  // namespace

std::string CScanInfo::CommandLineText(const std::vector<std::string>& args) {
    static const std::string kPathsOption = "-paths:";
    std::string line;
    // Index 0, the program name, is skipped; each argument goes in after a blank and the trim
    // removes the leading one, so {"scan", "-a", "-b"} gives "-a -b".
    for (size_t i = 1; i < args.size(); ++i) {
        // A "-paths:" list: every reading of the whole list, which no
        // remembered login need hold, is hidden as its warnings hide it.
        const bool paths = args[i].compare(0, kPathsOption.size(), kPathsOption) == 0;
        const std::string value = paths ? kPathsOption + MaskedList(args[i].substr(kPathsOption.size())) : args[i];
        line += " " + MaskCredentialsInValue(value);
    }
    return TrimBlanks(line);
}

void CScanInfo::Add(CHwRoot& store, const std::vector<std::string>& args, const std::string& description,
                    int64_t nowMs) {
    store.AddString(kIdScanCmdLine, nullptr, CommandLineText(args));
    store.AddDate(kIdScanDate, nullptr, AsUtcWallClock(nowMs));
    store.AddInt(kIdScannerVersionMajor, nullptr, 9);
    store.AddInt(kIdScannerVersionMinor, nullptr, 3);
    store.AddInt(kIdScannerVersionRelease, nullptr, 2);
    store.AddInt(kIdScannerVersionPatch, nullptr, 0);
    store.AddInt(kIdScannerBuild, nullptr, kBuildNumber);
    store.AddInt(kIdFSFVersionMajor, nullptr, 7);
    store.AddInt(kIdFSFVersionMinor, nullptr, 6);
    store.AddInt(kIdFSFRevision, nullptr, 0);
    store.AddString(kIdScannerDescription, nullptr, description);
    store.AddString(kIdMetaDataVersion, nullptr, store.Definitions().GetVersion());
    store.AddEnum(kIdCreationMethod, nullptr, kCreationMethodWindowsScanner);
    // Memory usage as the store reports it at this call, after the values above are added.
    store.AddInt(kIdMemUsage, nullptr, store.GetMemoryUsage());
}

int32_t CScanInfo::DurationMinutes(int64_t seconds) {
    // Truncating division plus one for a remainder of 30 or more: 89 s gives 1 minute, 90 s gives
    // 2.
    int64_t minutes = seconds / 60 + (seconds % 60 >= 30 ? 1 : 0);
    return static_cast<int32_t>(minutes);
}

void CScanInfo::AddStatistics(CHwRoot& store, int64_t seconds) {
    store.AddInt(kIdScanDuration, nullptr, DurationMinutes(seconds));
}
