// Decisions of the installed-applications reader that need no Windows:
// the installer's packed GUIDs, the control panel's usage record, the
// registry view of each pass, the bounded enumeration of installer lists,
// component key paths and dates as WMI writes them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The 32-character form the installer uses in key names; empty when text is
// not a braced GUID of 38 characters.
std::string PackMsiGuid(const std::string& text);

// The "SlowInfoCache" value of an uninstall entry's usage key.
struct SArpUsage {
    static constexpr uint32_t kRecordSize = 552;
    static constexpr size_t kFieldsEnd = 28;  // size, flag, bytes, last used, times used
    uint64_t sizeBytes = 0;
    uint64_t lastUsed = 0;  // FILETIME
    uint32_t timesUsed = 0;
};
// false unless the record names its own size and holds every field read.
bool ParseSlowInfoCache(const uint8_t* data, size_t length, SArpUsage& usage);
// Milliseconds since 1970 of a FILETIME; -1 for 0, all ones or a time the
// system would not convert.
int64_t FileTimeToDateMs(uint64_t fileTime);
// The "times used" value stored: 0 for the unknown marker.
inline uint32_t ArpTimesUsed(uint32_t raw) { return raw == 0xFFFFFFFFu ? 0 : raw; }
// What a usage record gives to store; -1 leaves a value out. The record's
// unknown markers (a size of all ones) and values the stored integers and
// dates cannot hold are left out, not stored as they stand.
struct SArpUsageValues {
    int64_t sizeKb = -1;
    int64_t timesUsed = -1;
    int64_t lastUsedMs = -1;
};
SArpUsageValues ArpUsageValues(const SArpUsage& usage);

// Which registry view a pass of the reader opens.
enum class ERegView { kDefault, k32, k64 };
// Pass 0 is the program's own view; a 64-bit program names the 32-bit view,
// else pass 0 and pass 1 would both read the 64-bit one.
ERegView RegViewOfPass(int32_t pass, bool program64);
// Updates do not depend on the registry view: read them in the first pass only.
inline bool PassReadsUpdates(int32_t pass) { return pass == 0; }

// One installer enumeration (components, or the clients of one component):
// enumerate(i) answers 0 with an item, 259 at the end, else an error.
struct SMsiEnumResult {
    uint32_t nextIndex = 0;
    uint32_t items = 0;
    uint32_t lastError = 0;
    bool stoppedOnErrors = false;
};
struct SMsiEnumRules {
    static constexpr uint32_t kMaxConsecutiveErrors = 16;
    bool stopOnInvalidParameter = false;  // error 87 ends the list at once
    uint32_t maxConsecutiveErrors = kMaxConsecutiveErrors;
};
SMsiEnumResult RunMsiEnumeration(const std::function<uint32_t(uint32_t index)>& enumerate,
                                 const std::function<void(uint32_t index)>& onItem,
                                 const std::function<void(uint32_t index, uint32_t error)>& onError,
                                 const SMsiEnumRules& rules);

// A cached key path "C?\dir\file" written with '?' for the drive colon.
std::string FixCachedComponentPath(const std::string& path);
// "NN:..." names a registry key, not a file.
bool IsRegistryKeyPath(const std::string& path);
// The install folder without one leading and one trailing double quote.
std::string StripInstallDirQuotes(const std::string& dir);

// The edition text of one SQL Server instance; empty when edition is.
std::string ComposeSqlEdition(const std::string& edition, const std::string& editionType, bool machine64);

// A WMI "LastUse" text (yyyymmdd...) as milliseconds since 1970; -1 when
// it is short or names no date between 1981 and 2099.
int64_t ParseWmiLastUse(const std::string& text);
