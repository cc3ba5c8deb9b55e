/*
 * Converts Win32 find attributes, errors and FILETIMEs into the record's own flags, error codes
 * and millisecond times. Outside Windows it supplies a search that finds nothing. The record
 * closes an open search itself when it is destroyed.
 */
#include "core/OSFindData.h"

#include "core/PathHelpers.h"

namespace {
constexpr int64_t kEpochDifferenceMs = 11644473600000LL;  // 1601-01-01 to 1970-01-01
}

COSFindData::~COSFindData() {
    if (m_Handle != -1) OSFindClose(*this);
}

uint32_t OwnFlagsFromWin32(uint32_t a, bool hasLinkTarget) {
    uint32_t f = a & (kOSFileReadOnly | kOSFileHidden | kOSFileSystem | kOSFileVolumeLabel | kOSFileDirectory |
                      kOSFileArchive);
    // These two bits sit elsewhere among the own flags, so they are moved across rather than
    // masked through.
    if (a & 0x800) f |= kOSFileCompressed;
    if (a & 0x4000) f |= kOSFileEncrypted;
    if (hasLinkTarget) f |= kOSFileLink;
    return f;
}

uint32_t SkipMaskFromAllowed(int32_t allowed) {
    const uint32_t candidates = kOSFileHidden | kOSFileSystem | kOSFileVolumeLabel | kOSFileDirectory;
    // Example: allowed = kOSFileDirectory leaves hidden, system and volume-label entries to skip,
    // while -1 skips none.
    return candidates & ~static_cast<uint32_t>(allowed);
}

int32_t MapFindError(uint32_t err) {
    // The three listed errors all end a search as kOSFindNoMore, and any other error passes
    // through as its own number.
    if (err == 18 || err == 5 || err == 21) return kOSFindNoMore;
    return static_cast<int32_t>(err);
}

int64_t FileTimeToMilliseconds(uint64_t ft) {
    if (ft == 0) return 0;
    // Example: ft 116444736000010000 / 10000 = 11644473600001, and subtracting the offset gives 1
    // ms.
    return static_cast<int64_t>(ft / 10000) - kEpochDifferenceMs;
}

uint64_t MillisecondsToFileTime(int64_t ms) {
    if (ms == 0) return 0;
    const int64_t since1601 = ms + kEpochDifferenceMs;
    // Times earlier than 1601 clamp to 0.
    return since1601 <= 0 ? 0 : static_cast<uint64_t>(since1601) * 10000;
}

std::string DirectoryOfPattern(const std::string& pattern) {
    const size_t pos = FindLastPathSeparatorOrColon(pattern);
    // The separator or colon is kept, so "C:x" gives "C:".
    return pos == std::string::npos ? std::string() : pattern.substr(0, pos + 1);
}

#if !defined(_WIN32)
// Outside Windows nothing is found.
int32_t OSFindFirstFile(const std::string& pattern, int32_t allowed, COSFindData& record) {
    record.m_Directory = DirectoryOfPattern(pattern);
    record.m_SkipMask = SkipMaskFromAllowed(allowed);
    return MapFindError(18);
}
int32_t OSFindNextFile(COSFindData&) { return MapFindError(18); }
int32_t OSFindClose(COSFindData& record) {
    record.m_Handle = -1;
    return 0;
}
int32_t OSSetFileTimes(const COSFindData&) { return 0; }
#endif
