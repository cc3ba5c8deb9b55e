// One leaf-2 cache or TLB descriptor byte as the values of the cache group.
#pragma once
#include <cstdint>

class CHwIndex;
class CHwRoot;

// Enumeration values of the cache group's attributes; -1 where the
// descriptor says nothing the enumeration can hold.
struct SCacheDescription {
    int32_t associativity = -1;  // 1 4-way, 2 8-way
    int32_t level = -1;          // 1 L1, 2 L2, 4 trace
    int32_t size = -1;           // 3 8 KB ... 11 2048 KB
    int32_t traceSize = -1;      // 1 12 K, 2 16 K, 3 32 K
    int32_t lineSize = -1;       // 2 32 bytes, 3 64 bytes
    int32_t entries = -1;        // 1 2 ... 8 256
};

SCacheDescription DescribeCacheDescriptor(uint8_t descriptor);
// Stores the descriptor and its description at index (an instance of hwCPUCacheInformation).
void StoreCacheDescriptor(CHwRoot& store, uint8_t descriptor, const CHwIndex& index);
