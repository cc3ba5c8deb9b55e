// libFuzzer harness: any bytes as a usage record, as registry texts for the
// packed GUID, the cached component path and WMI's date, and as the edition
// fields of a database instance.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "detect/software/InstalledApps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so any read past the value's end is caught.
    const std::vector<uint8_t> value(data, data + size);
    SArpUsage usage;
    if (ParseSlowInfoCache(value.data(), value.size(), usage)) {
        FileTimeToDateMs(usage.lastUsed);
        ArpTimesUsed(usage.timesUsed);
        // What is stored fits the stored integers and dates.
        const SArpUsageValues values = ArpUsageValues(usage);
        if (values.sizeKb > 0x7FFFFFFF || values.timesUsed > 0x7FFFFFFF || values.lastUsedMs >= 32503680000000LL)
            __builtin_trap();
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string packed = PackMsiGuid(text);
    if (!packed.empty() && packed.size() != 32) __builtin_trap();
    FixCachedComponentPath(text);
    IsRegistryKeyPath(text);
    StripInstallDirQuotes(text);
    ParseWmiLastUse(text);
    const size_t half = size / 2;
    ComposeSqlEdition(text.substr(0, half), text.substr(half), size % 2 != 0);
    return 0;
}
