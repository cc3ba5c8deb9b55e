// The services enumeration over a made-up service manager: batches from the
// resume point, a buffer grown up to its limit, and what is kept when the
// manager's answer cannot fit.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/ScanLogger.h"
#include "detect/os/ServiceEnumeration.h"
#include "../network/NetworkFixture.h"

namespace {

// Answers like the service manager does: as many entries as fit from the
// resume point; with more left, ERROR_MORE_DATA, the bytes the rest needs
// and the point to resume from. A manager that ignores the resume point
// (Wine's) starts from the first service every time and never names one.
class CFakeServiceManager : public IServiceManager {
public:
    std::vector<SServiceRecord> services;
    bool ignoresResume = false;
    uint32_t neededFactor = 1;  // an ANSI answer may report the wide size
    uint32_t failAtCall = 0;    // 1-based; 0: never
    std::vector<size_t> bufferSizes;

    static size_t EntryBytes(const SServiceRecord& s) { return 36 + s.name.size() + 1 + s.displayName.size() + 1; }

    SAnswer Enumerate(size_t bufferBytes, uint32_t resume) override {
        bufferSizes.push_back(bufferBytes);
        SAnswer answer;
        if (bufferSizes.size() == failAtCall) {
            answer.error = 5;
            answer.needed = 77;
            return answer;
        }
        const size_t first = ignoresResume ? 0 : resume;
        size_t end = first, used = 0;
        while (end < services.size() && used + EntryBytes(services[end]) <= bufferBytes)
            used += EntryBytes(services[end++]);
        answer.entries.assign(services.begin() + static_cast<ptrdiff_t>(first),
                              services.begin() + static_cast<ptrdiff_t>(end));
        if (end == services.size()) {
            answer.result = kComplete;
            return answer;
        }
        answer.result = kMoreData;
        for (size_t i = end; i < services.size(); ++i)
            answer.needed += static_cast<uint32_t>(EntryBytes(services[i]) * neededFactor);
        answer.resume = ignoresResume ? resume : static_cast<uint32_t>(end);
        return answer;
    }
    void ReadConfig(SServiceRecord& record) override {
        record.configRead = true;
        record.startType = 3;
        record.binaryPath = "C:\\svc\\" + record.name + ".exe";
    }
};

std::vector<SServiceRecord> MakeServices(int count, int longAt = -1, size_t longLength = 0) {
    std::vector<SServiceRecord> services;
    for (int i = 0; i < count; ++i) {
        char name[16];
        snprintf(name, sizeof name, "Svc%03d", i);
        SServiceRecord s;
        s.name = name;
        s.displayName = i == longAt ? std::string(longLength, 'D') : std::string("Service ") + name;
        s.type = 0x10;
        s.state = 1;
        services.push_back(s);
    }
    return services;
}

class ServiceEnumeration : public NetworkStoreTest {
protected:
    void SetUp() override {
        NetworkStoreTest::SetUp();
        m_Console = tmpfile();
        m_Logger = StartLogging(false, m_Console);
        SetLogLevel(kScanLogDebug);
    }
    void TearDown() override {
        SetLogLevel(kScanLogOff);
        StopLogging();
        if (m_Console) fclose(m_Console);
    }
    static std::vector<std::string> StoredNames(const CHwRoot& store) {
        std::vector<std::string> names;
        for (int32_t i = 0; i < store.GetInstanceCount(osid::kServiceName); ++i) {
            const CHwIndex at = At(i);
            names.push_back(store.GetValueText(osid::kServiceName, &at));
        }
        return names;
    }
    std::string Log() const { return m_Logger->BufferedText(); }

    FILE* m_Console = nullptr;
    CScanLogger* m_Logger = nullptr;
};

std::vector<std::string> NamesOf(const std::vector<SServiceRecord>& services, size_t count) {
    std::vector<std::string> names;
    for (size_t i = 0; i < count && i < services.size(); ++i) names.push_back(services[i].name);
    return names;
}

TEST_F(ServiceEnumeration, KeepsWhatFitsAndWarnsOfTheRest) {
    constexpr size_t kFirst = 400, kMax = 4096;
    struct Case {
        const char* what;
        std::vector<SServiceRecord> services;
        bool ignoresResume;
        uint32_t neededFactor;
        size_t storedCount;  // the first so many services, each once, in order
        bool warned;
    };
    const Case cases[] = {
        // Together far more than the largest buffer: only batches get them all.
        {"batches from the resume point", MakeServices(200), false, 1, 200, false},
        // One entry larger than the first buffer, the rest after it in batches.
        {"one entry needs a larger buffer", MakeServices(100, 3, 3000), false, 1, 100, false},
        // The rest reported as needing more than the limit: the buffer stops
        // at the limit, which holds the entry.
        {"more reported than the limit", MakeServices(100, 3, 3000), false, 2, 100, false},
        {"an entry that never fits ends the list after what came before it", MakeServices(100, 60, 5000), false, 1,
         60, true},
        // Its answers that report more data repeat the first entries; the
        // buffer grows until one answer holds everything.
        {"a manager that ignores the resume point", MakeServices(40), true, 2, 40, false},
        {"a manager that ignores the resume point, beyond the limit", MakeServices(100), true, 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CHwRoot store;
        const size_t logStart = Log().size();
        CFakeServiceManager manager;
        manager.services = c.services;
        manager.ignoresResume = c.ignoresResume;
        manager.neededFactor = c.neededFactor;
        SServiceEnumLimits limits;
        limits.firstBuffer = kFirst;
        limits.maxBuffer = kMax;
        EXPECT_EQ(CollectServices(store, manager, limits), c.storedCount);
        EXPECT_EQ(StoredNames(store), NamesOf(c.services, c.storedCount));
        for (size_t size : manager.bufferSizes) EXPECT_LE(size, kMax);
        const std::string log = Log().substr(logStart);
        const bool warned =
            log.find("Warning: CHWWin32::DetectServices: the next services do not fit in 4096") != std::string::npos;
        EXPECT_EQ(warned, c.warned) << log;
    }
}

// Each stored service carries its entry's values and its configuration;
// an entry without a name is passed over.
TEST_F(ServiceEnumeration, EntriesAcrossBatchesKeepTheirValues) {
    CFakeServiceManager manager;
    manager.services = MakeServices(30, 7, 500);
    manager.services[2].name.clear();
    SServiceEnumLimits limits;
    limits.firstBuffer = 300;
    limits.maxBuffer = 1024;
    ASSERT_EQ(CollectServices(m_Store, manager, limits), 29u);
    EXPECT_GT(manager.bufferSizes.size(), 3u);
    EXPECT_EQ(Text(osid::kServiceName, 2), "Svc003");
    for (const auto& [stored, made] : {std::pair{0, 0}, {6, 7}, {28, 29}}) {
        const SServiceRecord& service = manager.services[static_cast<size_t>(made)];
        EXPECT_EQ(Text(osid::kServiceName, stored), service.name);
        const std::string display = Text(osid::kServiceDisplayName, stored);
        EXPECT_FALSE(display.empty());
        EXPECT_EQ(display, service.displayName.substr(0, display.size()));
        EXPECT_EQ(Text(osid::kServiceStartup, stored), "Manual");
        EXPECT_EQ(Text(osid::kServiceFileName, stored), "C:\\svc\\" + service.name + ".exe");
    }
}

// A call that fails for another reason ends the list with a debug line; what
// earlier batches gave stays.
TEST_F(ServiceEnumeration, AFailedCallKeepsEarlierBatches) {
    CFakeServiceManager manager;
    manager.services = MakeServices(100);
    manager.failAtCall = 3;
    SServiceEnumLimits limits;
    limits.firstBuffer = 400;
    const uint32_t perBatch = static_cast<uint32_t>(400 / CFakeServiceManager::EntryBytes(manager.services[0]));
    EXPECT_EQ(CollectServices(m_Store, manager, limits), 2 * perBatch);
    EXPECT_EQ(StoredNames(m_Store), NamesOf(manager.services, 2 * perBatch));
    EXPECT_NE(Log().find("EnumServicesStatus failed: error 5, 77 bytes needed"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("Warning"), std::string::npos) << Log();
}

// A manager whose resume point goes round for ever is stopped after a
// bounded number of calls.
TEST_F(ServiceEnumeration, EndlessAnswersStop) {
    class CEndless : public IServiceManager {
    public:
        uint32_t calls = 0;
        SAnswer Enumerate(size_t, uint32_t resume) override {
            ++calls;
            SAnswer answer;
            answer.result = kMoreData;
            answer.entries = MakeServices(1);
            answer.resume = resume % 2 + 1;  // 1, 2, 1, 2, ...
            return answer;
        }
        void ReadConfig(SServiceRecord&) override {}
    } manager;
    SServiceEnumLimits limits;
    limits.maxCalls = 10;
    CollectServices(m_Store, manager, limits);
    EXPECT_EQ(manager.calls, 10u);
    EXPECT_NE(Log().find("Warning: CHWWin32::DetectServices: the service manager gave no end after 10 calls"),
              std::string::npos)
        << Log();
}

}  // namespace
