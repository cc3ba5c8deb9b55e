// libFuzzer harness: a sequence of helper blocks and driver answers of any
// content into the pass's store. Each block: u32 dwData, u32 size, bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "detect/firmware/DriverPassStore.h"
#include "detect/firmware/HelperBlocks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CDriverPassStore store;
    CHelperBlockSink sink(store);
    size_t at = 0;
    while (size - at >= 8) {
        uint32_t dwData, length;
        std::memcpy(&dwData, data + at, 4);
        std::memcpy(&length, data + at + 4, 4);
        at += 8;
        // Segment numbers near the protocol's; lengths within what is left.
        if (dwData & 0x80000000u) dwData = 0xC000 + (dwData & 0x3FFF);
        length = static_cast<uint32_t>(length % (size - at + 1));
        sink.Accept(dwData, data + at, length);
        at += length;
    }
    store.AppendPciRecords(data, size);
    store.AppendEisaRecords(data, size);
    SEisaCursor cursor;
    while (store.ReadEisaRecord(cursor)) ++cursor.index;
    return 0;
}
