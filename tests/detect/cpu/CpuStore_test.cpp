// What the CPU step stores for a processor, read back through the
// definitions file's texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "detect/cpu/CpuFixture.h"
#include "detect/cpu/CpuRecord.h"
#include "detect/cpu/CpuStore.h"
#include "detect/firmware/SmbiosFixture.h"
#include "detect/firmware/SmbiosTable.h"

namespace {

// These are the value ids the store and its definitions use. The tests read values back by these
// numbers only, and a wrong number reads another value or nothing.
enum : int32_t {
    kIdCPUType = 0x1010,
    kIdCPUSerialNo = 0x1016,
    kIdCPUIntelBrand = 0x138C,
    kIdCPUSpeedMeasured = 0x1012,
    kIdCPUSpeedRated = 0x138F,
    kIdCPUSummary = 0x1955,
    kIdLegacyFPUType = 0x1011,
    kIdCacheDescription = 0x15BB,
    kIdCacheLevel = 0x15BD,
    kIdCacheSize = 0x15BE,
    kIdCacheAssociativity = 0x15C0,
    kIdCacheLineSize = 0x15C1,
    kIdCacheEntries = 0x15C2,
};

class CpuStore : public ::testing::Test {
protected:
    // Each test starts with a fresh m_Store, but the definitions are loaded only once for the
    // whole run; GetValueText needs them to turn stored values into text.
    void SetUp() override { LoadDefinitionsOnce(); }
    // Fills positions 1 and 2 of a two-level index with the processor number and the cache number,
    // the same addressing StoreCpuValues uses for each cache value.
    std::string Cache(int32_t id, int32_t cpu, int32_t cache) const {
        CHwIndex index(2);
        index.SetAt(1, cpu);
        index.SetAt(2, cache);
        return m_Store.GetValueText(id, &index);
    }
    CHwRoot m_Store;
};

SCpuRecord ReadDump(const char* name) {
    SCpuRecord r;
    // This uses EXPECT, not ASSERT, so a failed read is reported and the test goes on with
    // whatever the record holds.
    EXPECT_TRUE(ReadCpuRecord(LoadCpuDump(name), r)) << name;
    return r;
}

// A made-up Pentium III with its serial number on (leaf 3), brand index 3
// and seven leaf-2 descriptors; "cpuid -f" decodes the same dump alike.
TEST_F(CpuStore, IntelSerialNumberBrandAndCaches) {
    const SCpuRecord r = ReadDump("intel-pentium3-serial.txt");
    StoreCpuValues(m_Store, CHwIndex::Single(0), r);
    EXPECT_EQ(ValueAt(m_Store, kIdCPUSerialNo), "0000-0686-0007-1A44-3FA1-C9D2");
    EXPECT_EQ(ValueAt(m_Store, kIdCPUIntelBrand), "Pentium III Xeon");
    EXPECT_EQ(ValueAt(m_Store, kIdCPUType), "Pentium III Xeon");
    // Descriptors in register order EDX, ECX, EBX, EAX: 82h 08h 04h 0Ch, then 01h 02h 03h.
    const struct {
        const char* descriptor;
        const char *level, *size, *associativity, *lineSize, *entries;
    } caches[] = {
        {"$00000082", "L2", "256", "8-way set", "32 bytes", ""},
        {"$00000008", "L1", "16", "4-way set", "32 bytes", ""},
        {"$00000004", "", "", "4-way set", "", "8"},
        {"$0000000C", "L1", "16", "4-way set", "32 bytes", ""},
        {"$00000001", "", "", "4-way set", "", "32"},
        {"$00000002", "", "", "4-way set", "", "2"},
        {"$00000003", "", "", "4-way set", "", "64"},
    };
    // There is one cache instance per nonzero descriptor, seven here. An empty text in the table
    // means that field was not stored for that descriptor.
    ASSERT_EQ(m_Store.GetInstanceCount(kIdCacheDescription), 7);
    for (int32_t i = 0; i < 7; ++i) {
        const auto& c = caches[i];
        EXPECT_EQ(Cache(kIdCacheDescription, 0, i), c.descriptor) << i;
        EXPECT_EQ(Cache(kIdCacheLevel, 0, i), c.level) << c.descriptor;
        EXPECT_EQ(Cache(kIdCacheSize, 0, i), c.size) << c.descriptor;
        EXPECT_EQ(Cache(kIdCacheAssociativity, 0, i), c.associativity) << c.descriptor;
        EXPECT_EQ(Cache(kIdCacheLineSize, 0, i), c.lineSize) << c.descriptor;
        EXPECT_EQ(Cache(kIdCacheEntries, 0, i), c.entries) << c.descriptor;
    }
}

// Each case gets its own store and a freshly read record. Changing only vendorCode, while the
// vendor string stays "GenuineIntel", removes both values, so StoreCpuValues goes by the code. The
// serial number also needs leaf-1 feature bit 18, and the brand needs a nonzero intelBrand.
TEST_F(CpuStore, SerialNumberAndBrandAreIntelsOnly) {
    const struct {
        const char* name;
        void (*change)(SCpuRecord&);
        bool serial, brand;
    } cases[] = {
        {"as read", [](SCpuRecord&) {}, true, true},
        {"serial number switched off", [](SCpuRecord& r) { r.features &= ~(1u << 18); }, false, true},
        {"another maker", [](SCpuRecord& r) { r.vendorCode = kVendorAmd; }, false, false},
        {"no brand", [](SCpuRecord& r) { r.intelBrand = 0; }, true, false},
    };
    for (const auto& c : cases) {
        CHwRoot store;
        SCpuRecord r = ReadDump("intel-pentium3-serial.txt");
        c.change(r);
        StoreCpuValues(store, CHwIndex::Single(0), r);
        EXPECT_EQ(store.HasData(kIdCPUSerialNo), c.serial) << c.name;
        EXPECT_EQ(store.HasData(kIdCPUIntelBrand), c.brand) << c.name;
    }
}

TEST_F(CpuStore, NamelessProcessorIsUnknownAndCoprocessorOnlyOnce) {
    SCpuRecord r = ReadDump("amd-this-machine.txt");
    r.fpuType = DecideFpuType(r, true);
    CHwIndex cpu = CHwIndex::Single(0);
    // The same record is stored for processors 0, 1 and 2. The type is stored per processor, but
    // the coprocessor value is stored only once.
    for (int i = 0; i < 3; ++i, cpu.IncrementLast()) StoreCpuValues(m_Store, cpu, r);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(ValueAt(m_Store, kIdCPUType, i), "Unknown") << i;
    EXPECT_EQ(m_Store.GetInstanceCount(kIdLegacyFPUType), 1);
    // The AMD record stores no serial number.
    EXPECT_FALSE(m_Store.HasData(kIdCPUSerialNo));
}

// Two processor structures (SMBIOS type 4) after a system structure (type 1).
void DecodeSmbios(CHwRoot& store, const char* maker, const char* product, const char* version) {
    CSmbiosBuilder b;
    b.Add(1, 0x1, {1, 2, 3, 4}, {maker, product, version, "SERIAL"});
    for (uint16_t mhz : {2400, 3000}) {
        // Socket, type, family, maker, id, version, voltage, external clock, maximum, current speed.
        b.Add(4, static_cast<uint16_t>(0x10 + mhz / 100),
              Cat({{1, 3, 2, 2}, U64(0), {0, 0}, U16(100), U16(4000), U16(mhz), {0x41, 1}}), {"CPU", "Maker"});
    }
    b.End();
    const std::vector<uint8_t> entry = b.Entry(2, 4);
    CSmbiosTable(entry.data() + 16, b.Table().data()).DecodeInto(store);
}

TEST_F(CpuStore, RatedSpeedFromSmbiosExceptInVirtualPc) {
    const struct {
        const char *maker, *product, *version;
        bool stored;
    } cases[] = {
        {"Maker", "Model", "1.0", true},
        {"Microsoft Corporation", "Virtual Machine", "5.0", false},  // Virtual PC: the host's speed
        {"Microsoft Corporation", "Virtual Machine", "7.0", true},   // Hyper-V
        {"Microsoft Corporation", "Surface", "5.0", true},
    };
    for (const auto& c : cases) {
        CHwRoot store;
        DecodeSmbios(store, c.maker, c.product, c.version);
        // Confirms that the system structure was decoded before the rated-speed copy is tested.
        ASSERT_EQ(ValueAt(store, 0x146B, 0), c.maker);
        const CHwIndex cpu = CHwIndex::Single(3);
        // SMBIOS processor 1 is the second structure, 3000 MHz, and its rated speed goes to
        // processor 3's value. Only the Microsoft "Virtual Machine" with version 5.0 is refused.
        EXPECT_EQ(CopySmbiosRatedSpeed(store, CHwIndex::Single(1), cpu), c.stored) << c.product << " " << c.version;
        EXPECT_EQ(ValueAt(store, kIdCPUSpeedRated, 3), c.stored ? "3000" : "") << c.product << " " << c.version;
        EXPECT_EQ(store.GetInstanceCount(kIdCPUSpeedRated), c.stored ? 1 : 0);
    }
    CHwRoot store;
    DecodeSmbios(store, "Maker", "Model", "1.0");
    // SMBIOS index 2 is past the two decoded processors, so the copy fails and stores nothing.
    EXPECT_FALSE(CopySmbiosRatedSpeed(store, CHwIndex::Single(2), CHwIndex::Single(2)));  // no third processor
    EXPECT_FALSE(store.HasData(kIdCPUSpeedRated));
}

// The summary names the speed: the rated one, else the measured one.
TEST_F(CpuStore, SummaryCarriesASpeed) {
    const SCpuRecord r = ReadDump("amd-this-machine.txt");
    const CHwIndex cpu = CHwIndex::Single(0);
    StoreCpuValues(m_Store, cpu, r);
    // The summary is built from the values stored at the time it is read, so adding a rated speed
    // later changes it from 2096 to 2100.
    m_Store.AddInt(kIdCPUSpeedMeasured, &cpu, 2096);
    EXPECT_EQ(ValueAt(m_Store, kIdCPUSummary), "AuthenticAMD Unknown 2096 MHz");
    m_Store.AddInt(kIdCPUSpeedRated, &cpu, 2100);
    EXPECT_EQ(ValueAt(m_Store, kIdCPUSummary), "AuthenticAMD Unknown 2100 MHz");
}

}  // namespace
