// One service or driver as the service manager describes it, and how it is
// stored in the services group.
#pragma once
#include <cstdint>
#include <string>

class CHwRoot;

namespace osid {
enum : int32_t {
    kServices = 0x1736,
    kServiceName = 0x1737,
    kServiceDisplayName = 0x1738,
    kServiceFileName = 0x173A,
    kServiceUser = 0x173B,
    kServiceType = 0x173C,
    kServiceStartup = 0x173D,
    kServiceStatus = 0x173E,
};
}  // namespace osid

struct SServiceRecord {
    std::string name;
    std::string displayName;
    uint32_t type = 0;   // the manager's service type word
    uint32_t state = 0;  // current state, 1 stopped .. 7 paused
    bool configRead = false;
    uint32_t startType = 0;
    std::string binaryPath;
    std::string account;
};

// The startup value (0 automatic, 1 manual, 2 disabled) of a start type;
// -1 for a start type that stores nothing.
int32_t ServiceStartupValue(uint32_t startType);
// One new instance of the services group.
void StoreService(CHwRoot& store, const SServiceRecord& service);
