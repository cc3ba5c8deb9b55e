// libFuzzer harness: the input is a whole file; identification reads its
// first block and, through the listing, the rest (new header, ELF tables).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "MemDirSearch.h"
#include "swscan/FileIdentify.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    CMemDirSearch search(file);
    uint32_t n = static_cast<uint32_t>(size < 8192 ? size : 8192);
    // A copy of exactly the block, so reads past it are caught.
    std::vector<uint8_t> block(data, data + n);
    bool prelinked = false;
    uint32_t code = IdentifyExecutable(block.data(), n, &search, &prelinked);
    if (code > kExePEOther) __builtin_trap();
    return 0;
}
