/* The driver's request rules and firmware-table walks, as plain C without
   kernel calls: the driver and a native unit test share them. Every offset
   and length here is checked against the bytes the caller has. */
#ifndef MORVIK_CHECKS_H
#define MORVIK_CHECKS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Control codes: device type 8778h, buffered, any access. */
#define MORVIK_DEVICE_TYPE 0x8778u
#define MORVIK_CTL_CODE(function) ((MORVIK_DEVICE_TYPE << 16) | ((uint32_t)(function) << 2))
#define IOCTL_MORVIK_GET_PCI_HEADERS MORVIK_CTL_CODE(0x877)
#define IOCTL_MORVIK_GET_EISA_DATA MORVIK_CTL_CODE(0x878)
#define IOCTL_MORVIK_READ_MEMORY MORVIK_CTL_CODE(0x879)
#define IOCTL_MORVIK_GET_SMBIOS MORVIK_CTL_CODE(0x87A)
#define IOCTL_MORVIK_CALL_BIOS_SERVICE MORVIK_CTL_CODE(0x87B)
#define IOCTL_MORVIK_GET_EDID MORVIK_CTL_CODE(0x87C)

#define MORVIK_PCI_RECORD_SIZE 64u
#define MORVIK_EISA_RECORD_SIZE 128u
#define MORVIK_SMBIOS_ENTRY_SIZE 32u
#define MORVIK_MEMORY_REQUEST_SIZE 12u
#define MORVIK_REGISTERS_SIZE 32u
#define MORVIK_SERVICE_REQUEST_SIZE 36u
/* The service's text comes back after the registers when the caller asks
   for this many output bytes. */
#define MORVIK_SERVICE_DATA_SIZE 32u
#define MORVIK_SERVICE_REPLY_SIZE (MORVIK_REGISTERS_SIZE + MORVIK_SERVICE_DATA_SIZE)
/* The buffer the driver hands the firmware in place of the caller's ESI. */
#define MORVIK_SERVICE_BUFFER_SIZE 256u

/* The only physical memory a caller may read: the adapter ROM and BIOS area. */
#define MORVIK_MEMORY_WINDOW_START 0xC0000u
#define MORVIK_MEMORY_WINDOW_END 0x100000u
#define MORVIK_MEMORY_FLAG_OPTION_ROMS 1u

#define MORVIK_OPTION_ROM_STEP 2048u
#define MORVIK_OPTION_ROM_MAX_BLOCKS 128u

#define MORVIK_BIOS_FUNCTION_KESTON_1 0xD820u
#define MORVIK_BIOS_FUNCTION_KESTON_2 0xE819u
#define MORVIK_SERVICE_OPTION_16BIT_FALLBACK 1u
/* AH of a reply when the firmware has no asset-string service. */
#define MORVIK_AH_NO_SERVICE 0x81u

/* Largest $CLM service area the driver maps. */
#define MORVIK_MAX_SERVICE_MAPPING 0x10000u

#define MORVIK_NOT_FOUND 0xFFFFFFFFu

typedef struct MorvikMemoryRequest {
    uint32_t address;
    uint32_t length;
    uint32_t flags;
} MorvikMemoryRequest;

typedef struct MorvikRegisters {
    uint32_t eax, ebx, ecx, edx, esi, edi, ebp, eflags;
} MorvikRegisters;

typedef struct MorvikDmiAnchor {
    uint32_t tableAddress;
    uint32_t tableLength;
} MorvikDmiAnchor;

uint32_t MorvikReadU32(const uint8_t* p);
void MorvikWriteU32(uint8_t* p, uint32_t value);
void MorvikCopyBytes(uint8_t* to, const uint8_t* from, uint32_t count);
void MorvikZeroBytes(uint8_t* to, uint32_t count);

/* True when [address, address + length) lies inside C0000h-FFFFFh; the sum
   is formed in 64 bits so it cannot wrap. */
int MorvikIsRangeInWindow(uint32_t address, uint32_t length);

/* Reads a memory request; 0 when it is short, its range leaves the window
   or the output cannot hold the length. */
int MorvikParseMemoryRequest(const uint8_t* input, uint32_t inputLength, uint32_t outputLength,
                             MorvikMemoryRequest* request);

/* Copies only the option ROMs of source (length bytes read from physical
   start, a multiple of 2 KB apart from start) to the same offsets of
   output and zeroes the rest; returns length. */
uint32_t MorvikCopyOptionRoms(const uint8_t* source, uint32_t length, uint8_t* output);

/* Reads a service request; 0 unless it is long enough, the output holds
   the registers and AX is one of the two asset-string functions. */
int MorvikParseServiceRequest(const uint8_t* input, uint32_t inputLength, uint32_t outputLength,
                              MorvikRegisters* registers, uint32_t* options);
/* The registers the firmware gets for a parsed request: AX (the function)
   and ESI (the driver's own buffer, bufferAddress); every other register
   and the flags are 0, whatever the caller sent. */
void MorvikBuildServiceRegisters(const MorvikRegisters* request, uint32_t bufferAddress, MorvikRegisters* registers);
/* Bytes the service reply may fill: 0, the registers, or the registers and
   the service's data. */
uint32_t MorvikServiceReplyLength(uint32_t outputLength);
void MorvikStoreRegisters(uint8_t* output, const MorvikRegisters* registers);
/* Writes the reply a service request gets (registers, then the 32 bytes of
   data when the output holds them); returns its length. */
uint32_t MorvikWriteServiceReply(uint8_t* output, uint32_t outputLength, const MorvikRegisters* registers,
                                 const uint8_t* data);

/* Offset of the next "_DMI_" anchor at or after start (16-byte steps) whose
   15 bytes sum to 0, or MORVIK_NOT_FOUND. */
uint32_t MorvikFindDmiAnchor(const uint8_t* segment, uint32_t segmentLength, uint32_t start,
                             MorvikDmiAnchor* anchor);
/* True when the anchor's table can be mapped and copied behind the 32-byte
   entry into an output of outputLength bytes. */
int MorvikSmbiosTableFits(const MorvikDmiAnchor* anchor, uint32_t outputLength);
/* Writes the 32-byte entry record: the "_SM_" part before the anchor when
   there is one, else zeros, then the anchor's 16 bytes. */
void MorvikBuildSmbiosEntry(const uint8_t* segment, uint32_t anchorOffset, uint8_t* entry);

/* Entry point of the first valid BIOS32 directory ("_32_") in area, or 0. */
uint32_t MorvikFindBios32Directory(const uint8_t* area, uint32_t length);
/* True when the $CLM answer (base EBX, length ECX, entry offset EDX) names
   an area the driver may map. */
int MorvikIsServiceMappingValid(uint32_t base, uint32_t length, uint32_t offset);

/* Records a PCI or EISA scan keeps: the room left in the output. */
int MorvikRecordFits(uint32_t written, uint32_t recordSize, uint32_t outputLength);

#ifdef __cplusplus
}
#endif

#endif
