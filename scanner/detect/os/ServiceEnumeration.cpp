#include "detect/os/ServiceEnumeration.h"

#include <algorithm>

#include "core/ScanLogger.h"
#include "core/ScanThrottle.h"

namespace {

constexpr const char* kMethod = "CHWWin32::DetectServices";

// A call that reports more data hands over a batch only when it says where
// the next one starts; without that (Wine) its entries are not to be used,
// and asking again from the same place would repeat them.
bool IsBatch(const IServiceManager::SAnswer& answer, uint32_t resume) {
    return answer.result == IServiceManager::kMoreData && !answer.entries.empty() && answer.resume != 0 &&
           answer.resume != resume;
}

uint32_t StoreEntries(CHwRoot& store, IServiceManager& manager, std::vector<SServiceRecord>& entries) {
    uint32_t stored = 0;
    for (SServiceRecord& record : entries) {
        CScanThrottle::Pause(kThrottleSmallItem);
        if (record.name.empty()) continue;
        manager.ReadConfig(record);
        StoreService(store, record);
        ++stored;
    }
    return stored;
}

}  // namespace

uint32_t CollectServices(CHwRoot& store, IServiceManager& manager, const SServiceEnumLimits& limits) {
    size_t bufferBytes = limits.firstBuffer;
    uint32_t resume = 0;
    uint32_t stored = 0;
    for (uint32_t call = 0; call < limits.maxCalls; ++call) {
        IServiceManager::SAnswer answer = manager.Enumerate(bufferBytes, resume);
        if (answer.result == IServiceManager::kFailed) {
            LogDebug("%s: EnumServicesStatus failed: error %lu, %lu bytes needed", kMethod,
                     static_cast<unsigned long>(answer.error), static_cast<unsigned long>(answer.needed));
            return stored;
        }
        if (answer.result == IServiceManager::kComplete || IsBatch(answer, resume)) {
            stored += StoreEntries(store, manager, answer.entries);
            if (answer.malformed) {
                LogDebug("%s: an entry lies outside the answer; the enumeration ends there", kMethod);
                return stored;
            }
            // An answer that gave nothing would repeat for ever.
            if (answer.resume == 0 || answer.entries.empty()) return stored;
            resume = answer.resume;
            continue;
        }
        if (bufferBytes < limits.maxBuffer) {
            // What a call from the same place needs may include what this one
            // returned: room for both.
            bufferBytes = std::min(limits.maxBuffer, bufferBytes + std::max<size_t>(answer.needed, bufferBytes));
            continue;
        }
        LogWarning("%s: the next services do not fit in %lu bytes (%lu needed); %lu services stored, the rest not",
                   kMethod, static_cast<unsigned long>(bufferBytes), static_cast<unsigned long>(answer.needed),
                   static_cast<unsigned long>(stored));
        return stored;
    }
    LogWarning("%s: the service manager gave no end after %lu calls; %lu services stored", kMethod,
               static_cast<unsigned long>(limits.maxCalls), static_cast<unsigned long>(stored));
    return stored;
}
