// libFuzzer harness: archive and self-extractor signatures of one block.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "swscan/FileIdentify.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Identification sees at most 16384 bytes, copied into a vector of exactly that size so any
    // read past the block leaves the allocation.
    uint32_t n = static_cast<uint32_t>(size < 16384 ? size : 16384);
    std::vector<uint8_t> block(data, data + n);
    // Any result above kArcCAB traps.
    if (IdentifyArchive(block.data(), n) > kArcCAB) __builtin_trap();
    if (IdentifySelfExtractor(block.data(), n) > kArcCAB) __builtin_trap();
    IsTarHeader(block.data(), n);
    return 0;
}
