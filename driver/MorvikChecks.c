/* Request rules and firmware-table walks shared by the driver and its tests. */
#include "MorvikChecks.h"

/* Little-endian read that works on unaligned bytes, so request and firmware formats read the same
   on any host byte order. */
uint32_t MorvikReadU32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

void MorvikWriteU32(uint8_t* p, uint32_t value) {
    p[0] = (uint8_t)value;
    p[1] = (uint8_t)(value >> 8);
    p[2] = (uint8_t)(value >> 16);
    p[3] = (uint8_t)(value >> 24);
}

void MorvikCopyBytes(uint8_t* to, const uint8_t* from, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) to[i] = from[i];
}

void MorvikZeroBytes(uint8_t* to, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) to[i] = 0;
}

/* The end is computed in 64 bits, so address FFFFFFF0h with length 20h gives 1_0000_0010h and
   fails the window test instead of wrapping to 10h. A zero length is refused. */
int MorvikIsRangeInWindow(uint32_t address, uint32_t length) {
    const uint64_t end = (uint64_t)address + length;
    return length != 0 && address >= MORVIK_MEMORY_WINDOW_START && end <= MORVIK_MEMORY_WINDOW_END;
}

int MorvikParseMemoryRequest(const uint8_t* input, uint32_t inputLength, uint32_t outputLength,
                             MorvikMemoryRequest* request) {
    /* Reads address, length and flags from offsets 0, 4 and 8. The request is refused when the
       output cannot hold the whole length. */
    if (!input || inputLength < MORVIK_MEMORY_REQUEST_SIZE) return 0;
    request->address = MorvikReadU32(input);
    request->length = MorvikReadU32(input + 4);
    request->flags = MorvikReadU32(input + 8);
    if (outputLength < request->length) return 0;
    return MorvikIsRangeInWindow(request->address, request->length);
}

/* Rounds the ROM's end up to the next step boundary and always moves at least one step, so
   romLength 0 gives offset plus one step. The sum is done in 64 bits and clamped to FFFFFFFFh, so
   it never wraps below offset. */
static uint32_t NextRomProbe(uint32_t offset, uint32_t romLength) {
    const uint64_t end = (uint64_t)offset + romLength;
    uint64_t next = (end + MORVIK_OPTION_ROM_STEP - 1) / MORVIK_OPTION_ROM_STEP * MORVIK_OPTION_ROM_STEP;
    if (next < (uint64_t)offset + MORVIK_OPTION_ROM_STEP) next = (uint64_t)offset + MORVIK_OPTION_ROM_STEP;
    return next > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)next;
}

/* Output outside the copied images stays zero. A ROM is taken when it starts with 55h AAh and its
   third byte, a count of 512-byte blocks, is within the limit and ends inside the range: 40h
   blocks give 32768 bytes. */
uint32_t MorvikCopyOptionRoms(const uint8_t* source, uint32_t length, uint8_t* output) {
    MorvikZeroBytes(output, length);
    uint32_t offset = 0;
    while ((uint64_t)offset + MORVIK_OPTION_ROM_STEP < length) {
        uint32_t romLength = 0;
        if (source[offset] == 0x55 && source[offset + 1] == 0xAA) {
            const uint32_t blocks = source[offset + 2];
            if (blocks <= MORVIK_OPTION_ROM_MAX_BLOCKS && (uint64_t)offset + blocks * 512u <= length) {
                romLength = blocks * 512u;
                MorvikCopyBytes(output + offset, source + offset, romLength);
            }
        }
        offset = NextRomProbe(offset, romLength);
    }
    return length;
}

int MorvikParseServiceRequest(const uint8_t* input, uint32_t inputLength, uint32_t outputLength,
                              MorvikRegisters* registers, uint32_t* options) {
    /* Both lengths are checked before any read, and the output must hold at least the register
       block. */
    if (!input || inputLength < MORVIK_SERVICE_REQUEST_SIZE || outputLength < MORVIK_REGISTERS_SIZE) return 0;
    /* The block is read as consecutive 32-bit slots starting at eax, so the register structure's
       fields must stay in this order, with no padding between them. */
    uint32_t* slots = &registers->eax;
    for (uint32_t i = 0; i < MORVIK_REGISTERS_SIZE / 4; ++i) slots[i] = MorvikReadU32(input + 4 * i);
    *options = MorvikReadU32(input + MORVIK_REGISTERS_SIZE);
    const uint32_t ax = registers->eax & 0xFFFFu;
    /* Only two AX values are accepted; the upper half of EAX is ignored. */
    return ax == MORVIK_BIOS_FUNCTION_KESTON_1 || ax == MORVIK_BIOS_FUNCTION_KESTON_2;
}

/* Everything except AX and ESI is zero, the flags included. */
void MorvikBuildServiceRegisters(const MorvikRegisters* request, uint32_t bufferAddress, MorvikRegisters* registers) {
    MorvikZeroBytes((uint8_t*)registers, sizeof *registers);
    registers->eax = request->eax & 0xFFFFu;
    registers->esi = bufferAddress;
}

/* Gives the full reply, the registers only, or nothing: an output between the register size and
   the reply size gets the registers alone. */
uint32_t MorvikServiceReplyLength(uint32_t outputLength) {
    if (outputLength >= MORVIK_SERVICE_REPLY_SIZE) return MORVIK_SERVICE_REPLY_SIZE;
    return outputLength >= MORVIK_REGISTERS_SIZE ? MORVIK_REGISTERS_SIZE : 0;
}

void MorvikStoreRegisters(uint8_t* output, const MorvikRegisters* registers) {
    const uint32_t* slots = &registers->eax;
    for (uint32_t i = 0; i < MORVIK_REGISTERS_SIZE / 4; ++i) MorvikWriteU32(output + 4 * i, slots[i]);
}

uint32_t MorvikWriteServiceReply(uint8_t* output, uint32_t outputLength, const MorvikRegisters* registers,
                                 const uint8_t* data) {
    const uint32_t length = MorvikServiceReplyLength(outputLength);
    if (length == 0) return 0;
    MorvikStoreRegisters(output, registers);
    if (length > MORVIK_REGISTERS_SIZE) MorvikCopyBytes(output + MORVIK_REGISTERS_SIZE, data, MORVIK_SERVICE_DATA_SIZE);
    return length;
}

static int HasText(const uint8_t* p, const char* text, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (p[i] != (uint8_t)text[i]) return 0;
    return 1;
}

/* Sums modulo 256; a structure with a valid checksum sums to 0. */
static uint8_t ByteSum(const uint8_t* p, uint32_t count) {
    uint8_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) sum = (uint8_t)(sum + p[i]);
    return sum;
}

uint32_t MorvikFindDmiAnchor(const uint8_t* segment, uint32_t segmentLength, uint32_t start,
                             MorvikDmiAnchor* anchor) {
    if (!segment || segmentLength < 16) return MORVIK_NOT_FOUND;
    /* Start is rounded up to 16. A start within 15 of 4 GiB wraps to a smaller offset, and the
       search ends. */
    uint32_t offset = (start + 15u) & ~15u;
    if (offset < start) return MORVIK_NOT_FOUND;
    for (; offset < segmentLength - 16; offset += 16) {
        const uint8_t* p = segment + offset;
        /* A candidate needs the _DMI_ text and a zero sum over 15 bytes; its table length is read
           from bytes 6–7 and its address from bytes 8–11. */
        if (!HasText(p, "_DMI_", 5) || ByteSum(p, 15) != 0) continue;
        anchor->tableLength = (uint32_t)p[6] | ((uint32_t)p[7] << 8);
        anchor->tableAddress = MorvikReadU32(p + 8);
        return offset;
    }
    return MORVIK_NOT_FOUND;
}

/* Refuses an empty table, a table ending past 4 GiB, and a table that together with the entry
   would overflow the output. */
int MorvikSmbiosTableFits(const MorvikDmiAnchor* anchor, uint32_t outputLength) {
    if (anchor->tableLength == 0 || anchor->tableLength > 0xFFFFu) return 0;
    if ((uint64_t)anchor->tableAddress + anchor->tableLength > 0x100000000ull) return 0;
    return (uint64_t)anchor->tableLength + MORVIK_SMBIOS_ENTRY_SIZE <= outputLength;
}

/* Fills 32 bytes: the 16 before the anchor when they begin with _SM_, zeros otherwise, then the
   anchor's own 16. */
void MorvikBuildSmbiosEntry(const uint8_t* segment, uint32_t anchorOffset, uint8_t* entry) {
    if (anchorOffset >= 16 && HasText(segment + anchorOffset - 16, "_SM_", 4))
        MorvikCopyBytes(entry, segment + anchorOffset - 16, 16);
    else
        MorvikZeroBytes(entry, 16);
    MorvikCopyBytes(entry + 16, segment + anchorOffset, 16);
}

uint32_t MorvikFindBios32Directory(const uint8_t* area, uint32_t length) {
    if (!area || length < 16) return 0;
    for (uint32_t offset = 0; offset <= length - 16; offset += 16) {
        const uint8_t* p = area + offset;
        if (!HasText(p, "_32_", 4)) continue;
        /* Byte 9 gives the header's length in 16-byte units, so 1 means 16 bytes are summed, and a
           length of 0 skips the sum. The result is the entry point at bytes 4–7, or 0 when nothing
           matches. */
        const uint32_t size = (uint32_t)p[9] * 16u;
        if ((uint64_t)offset + size > length) continue;
        if (size != 0 && ByteSum(p, size) != 0) continue;
        return MorvikReadU32(p + 4);
    }
    return 0;
}

int MorvikIsServiceMappingValid(uint32_t base, uint32_t length, uint32_t offset) {
    /* The offset must fall inside the area, and the area must end at or below 4 GiB. */
    return length != 0 && length <= MORVIK_MAX_SERVICE_MAPPING && offset < length &&
           (uint64_t)base + length <= 0x100000000ull;
}

int MorvikRecordFits(uint32_t written, uint32_t recordSize, uint32_t outputLength) {
    /* Checking written first keeps the subtraction from wrapping: written 448 and output 500 leave
       52, so a 64-byte record is refused. */
    return written <= outputLength && outputLength - written >= recordSize;
}
