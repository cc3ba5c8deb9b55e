/*
 * Turns one service record into a new instance of the services group. Name, display name, type and
 * state are always written. The start-up value, binary path and account are written only when the
 * configuration was read, and each only when it has something to store.
 */
#include "detect/os/ServiceRecords.h"

#include <memory>

#include "core/HwIndex.h"
#include "core/HwRoot.h"

// Boot, system and automatic all store 0, so a stored record cannot tell them apart. Start types 3
// and 4 become 1 and 2. Any other value gives -1, and StoreService then writes no start-up field.
int32_t ServiceStartupValue(uint32_t startType) {
    switch (startType) {
        case 0:  // boot
        case 1:  // system
        case 2:  // automatic
            return 0;
        case 3:
            return 1;
        case 4:
            return 2;
        default:
            return -1;
    }
}

void StoreService(CHwRoot& store, const SServiceRecord& service) {
    std::unique_ptr<CHwIndex> item = store.NewInstance(osid::kServices, nullptr);
    // When the store gives no instance, nothing of the service is written.
    if (!item) return;
    store.AddString(osid::kServiceName, item.get(), service.name);
    store.AddString(osid::kServiceDisplayName, item.get(), service.displayName);
    store.AddBitmap(osid::kServiceType, item.get(), service.type);
    store.AddEnum(osid::kServiceStatus, item.get(), static_cast<int32_t>(service.state));
    if (!service.configRead) return;
    const int32_t startup = ServiceStartupValue(service.startType);
    if (startup >= 0) store.AddEnum(osid::kServiceStartup, item.get(), startup);
    if (!service.binaryPath.empty()) store.AddString(osid::kServiceFileName, item.get(), service.binaryPath);
    if (!service.account.empty()) store.AddString(osid::kServiceUser, item.get(), service.account);
}
