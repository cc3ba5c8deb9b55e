/*
 * Turns one CPUID leaf-2 descriptor byte into enumeration values of the cache group and stores
 * them. Each attribute has its own small classifier, which returns -1 when the byte says nothing
 * for that attribute. DescribeCacheDescriptor gathers all six values. StoreCacheDescriptor writes
 * the raw byte, then only the values that are not -1, all at the same index.
 */
#include "detect/cpu/CacheDescriptor.h"

#include "core/HwIndex.h"
#include "core/HwRoot.h"

namespace {

constexpr int32_t kIdDescription = 0x15BB;   // hwCPUCacheDescription
constexpr int32_t kIdLevel = 0x15BD;         // hwCPUCacheLevel
constexpr int32_t kIdSize = 0x15BE;          // hwCPUCacheSize
constexpr int32_t kIdTraceSize = 0x15BF;     // hwCPUCacheTraceSize
constexpr int32_t kIdAssociativity = 0x15C0; // hwCPUCacheAssociativity
constexpr int32_t kIdLineSize = 0x15C1;      // hwCPUCacheLineSize
constexpr int32_t kIdEntries = 0x15C2;       // hwCPUCacheEntries

// Inclusive range test: both low and high count as inside.
bool In(uint8_t d, uint8_t low, uint8_t high) { return d >= low && d <= high; }

// The makers' published leaf-2 table: 0Ah is 2-way, 66h-68h are 4-way, and
// in 66h-85h only the descriptors listed there as 8-way are.
int32_t Associativity(uint8_t d) {
    // Returns 1 for 4-way and 2 for 8-way, as in the header's enumeration. For example, 0x43 lies
    // in 41h-45h and gives 1.
    if (In(d, 0x01, 0x04) || d == 0x06 || d == 0x08 || d == 0x0C || In(d, 0x41, 0x45) || In(d, 0x66, 0x68))
        return 1;
    if (In(d, 0x6A, 0x6C) || In(d, 0x70, 0x73) || In(d, 0x79, 0x7E) || In(d, 0x80, 0x85)) return 2;
    return -1;
}

int32_t Level(uint8_t d) {
    if (d == 0x06 || d == 0x08 || d == 0x0A || d == 0x0C || In(d, 0x66, 0x68)) return 1;
    if (In(d, 0x41, 0x45) || In(d, 0x79, 0x85)) return 2;
    // Level 4 marks the trace caches, descriptors 70h-72h; they also get a trace size and no cache
    // size.
    if (In(d, 0x70, 0x72)) return 4;
    return -1;
}

// Bytes that share a case share one size value. Any byte not listed, 0x01-0x04 among them, gives
// -1.
int32_t Size(uint8_t d) {
    switch (d) {
        case 0x06: case 0x0A: case 0x66: return 3;
        case 0x08: case 0x0C: case 0x67: return 4;
        case 0x68: return 5;
        case 0x41: case 0x79: return 7;
        case 0x42: case 0x7A: case 0x82: return 8;
        case 0x43: case 0x7B: return 9;
        case 0x44: case 0x7C: case 0x84: return 10;
        case 0x45: case 0x85: return 11;
        default: return -1;
    }
}

// The trace size follows the byte directly: 0x70 gives 1, 0x71 gives 2 and 0x72 gives 3.
int32_t TraceSize(uint8_t d) { return In(d, 0x70, 0x72) ? d - 0x70 + 1 : -1; }

int32_t LineSize(uint8_t d) {
    if (d == 0x06 || d == 0x08 || d == 0x0A || d == 0x0C || In(d, 0x41, 0x45) || In(d, 0x82, 0x85)) return 2;
    if (In(d, 0x66, 0x68) || In(d, 0x79, 0x7C)) return 3;
    return -1;
}

// Only the listed bytes get an entry count, and 0x50 and 0x5B share the value 6.
int32_t Entries(uint8_t d) {
    switch (d) {
        case 0x01: return 5;
        case 0x02: return 1;
        case 0x03: case 0x50: case 0x5B: return 6;
        case 0x04: return 3;
        case 0x51: case 0x5C: return 7;
        case 0x52: case 0x5D: return 8;
        default: return -1;
    }
}

}  // namespace

SCacheDescription DescribeCacheDescriptor(uint8_t d) {
    SCacheDescription c;
    c.associativity = Associativity(d);
    c.level = Level(d);
    c.size = Size(d);
    c.traceSize = TraceSize(d);
    c.lineSize = LineSize(d);
    c.entries = Entries(d);
    return c;
}

void StoreCacheDescriptor(CHwRoot& store, uint8_t descriptor, const CHwIndex& index) {
    // The raw byte is stored first and unconditionally, so a byte with no known meaning still
    // appears, with no other attributes.
    store.AddInt(kIdDescription, &index, descriptor);
    const SCacheDescription c = DescribeCacheDescriptor(descriptor);
    // A table of ids and values lets one loop skip the -1 entries. Writes happen in the table's
    // order.
    const struct {
        int32_t id;
        int32_t value;
    } values[] = {{kIdAssociativity, c.associativity}, {kIdLevel, c.level},        {kIdSize, c.size},
                  {kIdTraceSize, c.traceSize},         {kIdLineSize, c.lineSize}, {kIdEntries, c.entries}};
    for (const auto& v : values)
        if (v.value >= 0) store.AddEnum(v.id, &index, v.value);
}
