// The service manager's enumeration behind a seam: Windows answers for real,
// tests with made-up answers. Long lists come in batches from a resume
// point; an answer too large for the biggest buffer keeps what came before it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "detect/os/ServiceRecords.h"

class CHwRoot;

class IServiceManager {
public:
    enum EResult : int32_t { kComplete = 0, kMoreData = 1, kFailed = 2 };
    struct SAnswer {
        EResult result = kFailed;
        uint32_t error = 0;   // the system error of a failed call
        uint32_t needed = 0;  // bytes the manager says the rest needs
        uint32_t resume = 0;  // the resume point the call returned
        // The entries the call handed over, in its order (names, types, states).
        std::vector<SServiceRecord> entries;
        // An entry lay outside the buffer: the ones before it are kept, nothing after.
        bool malformed = false;
    };
    virtual ~IServiceManager() = default;
    // One enumeration call with a buffer of bufferBytes from resume on.
    virtual SAnswer Enumerate(size_t bufferBytes, uint32_t resume) = 0;
    // Fills the start type, binary path and account when they can be read.
    virtual void ReadConfig(SServiceRecord& record) = 0;
};

struct SServiceEnumLimits {
    size_t firstBuffer = 10240;
    // What a few thousand services with long names need.
    size_t maxBuffer = size_t(16) << 20;
    // Calls in all: a manager that never says it is done ends here.
    uint32_t maxCalls = 4096;
};

// Stores every service the manager hands over, in its order; returns how
// many were stored.
uint32_t CollectServices(CHwRoot& store, IServiceManager& manager, const SServiceEnumLimits& limits = {});
