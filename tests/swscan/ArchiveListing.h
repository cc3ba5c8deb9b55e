// Lists an archive through the archive search, for the listing tests.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "swscan/QSEDirSearchARC.h"

namespace tmtest {

struct ListedMember {
    std::string name;
    uint64_t size = 0;
    int64_t modified = -1;
    uint32_t checksum = 0;
    uint32_t ratio = 0;
    uint32_t attributes = 0;
};

struct ArchiveListing {
    int32_t firstResult = 0;
    int32_t lastResult = 0;
    std::vector<ListedMember> members;
};

inline ArchiveListing ListArchive(const std::string& path, uint32_t type, bool throughGZip = false) {
    ArchiveListing out;
    CQSEDirSearchARC search(std::make_unique<CArchiveInput>(path + "/*", throughGZip), type);
    int32_t r = out.firstResult = search.FindFirst();
    // Bounded so that a reader that never ends fails the test instead of hanging it.
    for (int guard = 0; r == 0 && guard < 1000000; ++guard) {
        ListedMember m;
        m.name = search.GetFullName();
        search.GetSize(m.size);
        search.GetModified(m.modified);
        m.checksum = search.GetStoredChecksum();
        m.ratio = search.GetSizeRatio();
        CffAttribFlags attributes;
        search.GetAttributes(attributes);
        m.attributes = attributes.GetValue();
        out.members.push_back(m);
        r = search.FindNext();
    }
    out.lastResult = r;
    return out;
}

// Local time is pinned so that DOS date-times convert the same everywhere.
inline void PinTimeZoneToUtc() {
#ifdef _WIN32
    _putenv_s("TZ", "UTC0");
    _tzset();
#else
    setenv("TZ", "UTC0", 1);
    tzset();
#endif
}

// Seconds since 1970 of a UTC calendar time, without the local time zone.
inline int64_t UtcSeconds(int year, int month, int day, int hour, int minute, int second) {
    // Days from civil (proleptic Gregorian).
    int y = year - (month <= 2);
    int era = (y >= 0 ? y : y - 399) / 400;
    int yoe = y - era * 400;
    int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    int64_t days = static_cast<int64_t>(era) * 146097 + doe - 719468;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

}  // namespace tmtest
