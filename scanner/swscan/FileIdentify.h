// Executable and archive identification from the first block of a file.
#pragma once
#include <cstdint>

class CQSEDirSearchBasic;

// Values of the executable-type list.
enum EFileExeType : uint32_t {
    kExeUnknown = 0, kExePKLite = 1, kExeArchive = 2, kExeDosCom = 3, kExeDosExe = 4,
    kExeWin16Exe = 5, kExeWin16Dll = 6, kExeWinLEExe = 7, kExeWinLEDll = 8,
    kExeOS2_16 = 9, kExeOS2_16Dll = 10, kExeOS2_32Exe = 11, kExeOS2_32Dll = 12,
    kExeOS2DosExe = 13, kExeOther = 14, kExeWin32 = 15, kExeELF = 16, kExeScript = 17,
    kExeMachOPpc = 18, kExeMachOPpc64 = 19, kExeMachOX86 = 20, kExeMachOX64 = 21,
    kExeMachOUniversal = 22, kExeInstaller = 23, kExeSparcELF = 24, kExeSolarisX86ELF = 25,
    kExeSolarisX64ELF = 26, kExeX86ELF = 27, kExeLinuxX86ELF = 28, kExeZorvaELF = 29,
    kExePpcELF = 30, kExeSparc32PlusELF = 31, kExeSparcV9ELF = 32, kExeIA64ELF = 33,
    kExeX64ELF = 34, kExeLinuxX64ELF = 35, kExeAixCoff = 36, kExeZorvaCoff = 37,
    kExeSparcDll = 38, kExeJavaClass = 39, kExePEIA64 = 40, kExePEX64 = 41,
    kExePEMips = 42, kExePEHitachi = 43, kExePEArm = 44, kExePEOther = 45,
};

// Values of the archive-type list.
enum EFileArcType : uint32_t {
    kArcNone = 0, kArcARJ = 1, kArcPkZip2 = 2, kArcPkZip1 = 3, kArcARC = 4, kArcZOO = 5,
    kArcLZH = 6, kArcPAK = 7, kArcTAR = 8, kArcLHA = 9, kArcHPK = 10, kArcPlugIn = 11,
    kArcGZ = 12, kArcInGZ = 13, kArcCAB = 14,
};

uint32_t IdentifyArchive(const uint8_t* block, uint32_t length);
uint32_t IdentifySelfExtractor(const uint8_t* block, uint32_t length);
bool IsTarHeader(const uint8_t* block, uint32_t length);
// file: the search whose open file the block came from; it gives the file's
// size and the further reads (the new header past the block, the ELF tables).
// Without one the block is the whole file.
uint32_t IdentifyExecutable(const uint8_t* block, uint32_t length, CQSEDirSearchBasic* file,
                            bool* prelinked);
