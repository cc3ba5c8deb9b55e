/*
 * Checks the processor-counting arithmetic and the processor switcher. The counting functions turn
 * APIC ids and per-package core and logical counts into package, core and logical totals, and they
 * must survive zero or inconsistent counts without shifting or dividing badly. CCpuSwitcher is
 * built with injected functions that set an affinity mask, yield, and report a value, so the tests
 * can log every mask it sets. A switcher steps through the set bits of its mask with
 * SwitchToNextCpu until it returns false.
 */
#include <gtest/gtest.h>

#include <vector>

#include "detect/cpu/CpuCount.h"

namespace {

// Returns the bit width of the value itself, so 253 needs 8 bits and 0 needs none.
TEST(CpuCount, BitsNeeded) {
    const uint32_t cases[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {253, 8}, {0xFFFFFFFFu, 32}};
    for (const auto& c : cases) EXPECT_EQ(BitsNeeded(c[0]), c[1]) << c[0];
}

TEST(CpuCount, ApicIdsOfTwoPackagesOfTwoCoresOfTwoThreads) {
    // Package in bit 2, core in bit 1, thread in bit 0.
    const std::vector<uint32_t> ids = {0, 1, 2, 3, 4, 5, 6, 7};
    const SCpuCounts c = CountFromApicIds(ids, 2, 4);
    EXPECT_EQ(c.logical, 8u);
    EXPECT_EQ(c.cores, 4u);
    EXPECT_EQ(c.packages, 2u);
    // Fields stay in place rather than being shifted down: 7 (binary 111) gives thread 1, core 2
    // and package 4.
    const SApicFields f = SplitApicId(7, 2, 4);
    EXPECT_EQ(f.smt, 1u);
    EXPECT_EQ(f.core, 2u);
    EXPECT_EQ(f.package, 4u);
}

TEST(CpuCount, OddLeafValuesNeitherShiftTooFarNorDivideByZero) {
    const struct {
        uint32_t coresPerPackage, logicalPerPackage;
        std::vector<uint32_t> ids;
        uint32_t packages, cores;
    } cases[] = {
        {1, 0, {0, 1}, 2, 2},          // no logical count (leaf 1 without HTT): one thread per core
        {4, 2, {0, 1, 2, 3}, 1, 4},    // fewer logical than cores
        {0, 0, {5}, 1, 1},
        {1, 254, {0xEA, 0xEB, 0x10}, 1, 1},  // what this hypervisor reports
        {64, 255, {0xFF}, 1, 1},
    };
    for (const auto& c : cases) {
        const SCpuCounts counts = CountFromApicIds(c.ids, c.coresPerPackage, c.logicalPerPackage);
        EXPECT_EQ(counts.logical, c.ids.size());
        EXPECT_EQ(counts.packages, c.packages) << c.coresPerPackage << "/" << c.logicalPerPackage;
        EXPECT_EQ(counts.cores, c.cores) << c.coresPerPackage << "/" << c.logicalPerPackage;
    }
    // An empty id list gives no packages at all.
    EXPECT_EQ(CountFromApicIds({}, 1, 1).packages, 0u);
}

TEST(CpuCount, VirtualMachineCounts) {
    const uint32_t cases[][5] = {
        // count, logical per package, cores per package -> packages, cores
        {8, 2, 1, 4, 4}, {8, 1, 4, 8, 8}, {8, 16, 4, 1, 4}, {1, 0, 1, 1, 1}, {4, 4, 8, 1, 4},
    };
    for (const auto& c : cases) {
        const SCpuCounts v = CountInVirtualMachine(c[0], c[1], c[2]);
        EXPECT_EQ(v.packages, c[3]) << c[0] << " " << c[1] << " " << c[2];
        EXPECT_EQ(v.cores, c[4]) << c[0] << " " << c[1] << " " << c[2];
    }
}

// Eight processors over 2 packages put 4 in each, so processor 5 is in package 1. With no packages
// counted, the processor number itself comes back.
TEST(CpuCount, PackageOfProcessor) {
    EXPECT_EQ(PackageOfProcessor(5, 8, 2), 1u);
    EXPECT_EQ(PackageOfProcessor(3, 8, 2), 0u);
    EXPECT_EQ(PackageOfProcessor(3, 8, 0), 3u);  // no packages counted
    EXPECT_EQ(PackageOfProcessor(1, 2, 4), 1u);  // more packages than processors
}

struct SwitchLog {
    std::vector<uint64_t> sets;
    int yields = 0;
    uint64_t failing = 0;
};

// The set function logs each mask. It returns 0, meaning failure, when the mask hits a failing
// bit, and otherwise returns a fixed earlier mask.
CCpuSwitcher MakeSwitcher(SwitchLog& log, uint64_t mask, unsigned bits) {
    return CCpuSwitcher(
        mask, bits,
        [&log](uint64_t m) -> uint64_t {
            log.sets.push_back(m);
            return (m & log.failing) ? 0 : 0x8000000000000001ull;
        },
        [&log] { ++log.yields; }, [] { return 87u; });
}

// Only set bits below bits are visited, in ascending order, and a zero mask visits nothing. After
// a walk, the last mask set must be the earlier mask the first set returned.
TEST(CpuSwitcher, WalksEveryProcessorUpToTheTopBitAndRestores) {
    const struct {
        uint64_t mask;
        unsigned bits;
        std::vector<uint64_t> visited;
    } cases[] = {
        {0x8000000000000001ull, 64, {1, 0x8000000000000000ull}},
        {0x80000005ull, 32, {1, 4, 0x80000000ull}},
        {0xFFFFFFFFFFFFFFFFull, 64, {}},  // filled in below
        {0, 64, {}},
    };
    // The case is copied so that the all-ones case can fill in its 64 expected masks.
    for (auto c : cases) {
        if (c.mask == ~0ull) {
            for (unsigned i = 0; i < 64; ++i) c.visited.push_back(1ull << i);
        }
        SwitchLog log;
        std::vector<uint64_t> visited;
        {
            // The switcher lives in its own block so that it is gone before log.sets is checked.
            CCpuSwitcher switcher = MakeSwitcher(log, c.mask, c.bits);
            while (switcher.SwitchToNextCpu()) {
                visited.push_back(switcher.GetCurrentMask());
                ASSERT_LE(visited.size(), 64u);
            }
            EXPECT_FALSE(switcher.SwitchToNextCpu());
        }
        EXPECT_EQ(visited, c.visited) << std::hex << c.mask;
        if (!visited.empty()) {
            EXPECT_EQ(log.sets.back(), 0x8000000000000001ull);  // the earlier mask again
        }
    }
}

// Setting mask 2 fails, so the walk goes straight on to 4 instead of stopping.
TEST(CpuSwitcher, AFailedSwitchTriesTheNextProcessor) {
    SwitchLog log;
    log.failing = 2;
    std::vector<uint64_t> visited;
    CCpuSwitcher switcher = MakeSwitcher(log, 7, 64);
    while (switcher.SwitchToNextCpu()) visited.push_back(switcher.GetCurrentMask());
    EXPECT_EQ(visited, (std::vector<uint64_t>{1, 4}));
}

}  // namespace
