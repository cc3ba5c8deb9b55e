/*
 * Identifies a file's executable kind and archive kind from its first block, reading more from the
 * open file only where that block is not enough. IdentifyExecutable tries the Java class header
 * first, then ELF, Mach-O, COFF, script and SPARC signatures. It hands x86 and x86-64 ELF to
 * IdentifyOSforX86ELF for the Linux or Solaris refinement. Only when all of these give unknown
 * does it test for a DOS COM file or an MZ stub, whose new-style header picks among PE, LE/LX and
 * NE. IdentifyArchive and IdentifySelfExtractor walk one signature table and return the first row
 * that matches.
 */
#include "swscan/FileIdentify.h"

#include <cstring>
#include <string_view>

#include "core/ScanLogger.h"
#include "swscan/IdentifyOSforX86ELF.h"
#include "swscan/QSEDirSearchBasic.h"

namespace {

// One row of the archive table: the code returned, the header pattern in MatchPattern's syntax,
// and, for self-extracting forms, where the archive header and a stub text sit inside the block.
struct SArchiveSignature {
    uint32_t code;
    std::string_view pattern;    // empty: tested by its own rule
    uint32_t sfxPatternOffset;   // 0: no self-extractor
    // Offset of the stub text; it is only compared when stub is non-empty.
    uint32_t sfxStubOffset;
    std::string_view stub;
};

using namespace std::string_view_literals;

// Order matters: both callers return the first matching row, so PkZip2, whose pattern is PkZip1's
// plus a version byte, must come before PkZip1.
constexpr SArchiveSignature kArchiveSignatures[] = {
    {kArcARJ, "\x60\xEA"sv, 5779, 28, "RJSFX"sv},
    {kArcPkZip2, "PK\x03\x04\x14"sv, 12784, 50, "PKWARE Inc."sv},
    {kArcPkZip1, "PK\x03\x04"sv, 12784, 50, "PKWARE Inc."sv},
    {kArcARC, "\x1A\x08"sv, 0, 0, {}},
    {kArcZOO, "ZOO "sv, 0, 0, {}},
    {kArcLZH, "\?\?-l[zh?-"sv, 1636, 36, "LHA's SFX"sv},
    {kArcPAK, "\x1A\x0B"sv, 6867, 4887, "NoGate Consulting"sv},
    {kArcTAR, {}, 0, 0, {}},
    {kArcLHA, "\?\?-l[zh?-"sv, 1295, 38, "LHarc's SFX"sv},
    {kArcGZ, "\x1F\x8B"sv, 0, 0, {}},
    {kArcCAB, "MSCF"sv, 0, 0, {}},
};

// "?" any byte, "<c" a byte not above c, "[ab" a or b; the rest literal.
uint32_t PatternBytes(std::string_view pattern) {
    // Counts the data bytes a pattern consumes, one per element. For example, the LZH pattern's 9
    // characters make 7 elements, since "[zh" is one. MatchPattern uses this to refuse a block
    // that is too short before reading any byte.
    uint32_t n = 0;
    for (size_t i = 0; i < pattern.size(); ++n) {
        if (pattern[i] == '<') i += 2;
        else if (pattern[i] == '[') i += 3;
        else i += 1;
    }
    return n;
}

bool MatchPattern(std::string_view pattern, const uint8_t* data, uint32_t length) {
    // After this check every data[k] read below lies within length; an empty pattern matches
    // without reading.
    if (PatternBytes(pattern) > length) return false;
    size_t i = 0;
    // i walks the pattern's characters and k the data bytes; each branch advances i by its
    // element's width.
    for (uint32_t k = 0; i < pattern.size(); ++k) {
        uint8_t b = data[k];
        char c = pattern[i];
        if (c == '?') {
            i += 1;
        } else if (c == '<' && i + 1 < pattern.size()) {
            // Compared as unsigned bytes: data 0x80 fails a "<" bound of 0x7F.
            if (b > static_cast<uint8_t>(pattern[i + 1])) return false;
            i += 2;
        } else if (c == '[' && i + 2 < pattern.size()) {
            // Either of the two listed bytes passes; e.g. "[zh" accepts 'z' or 'h'.
            if (b != static_cast<uint8_t>(pattern[i + 1]) && b != static_cast<uint8_t>(pattern[i + 2]))
                return false;
            i += 3;
        } else {
            // A '<' or '[' too near the pattern's end to carry its operands is compared here as a
            // literal.
            if (b != static_cast<uint8_t>(c)) return false;
            i += 1;
        }
    }
    return true;
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t Le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
// Reverses the four bytes, e.g. 0x12345678 becomes 0x78563412; used when a Mach-O magic shows the
// opposite byte order.
uint32_t Swap32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

// Maps the ELF e_machine value to a type; unlisted machines give the generic ELF code rather than
// unknown.
uint32_t ElfMachineCode(uint16_t machine) {
    switch (machine) {
    case 2: return kExeSparcELF;
    case 3: return kExeX86ELF;
    case 15: return kExeZorvaELF;
    case 18: return kExeSparc32PlusELF;
    case 20: return kExePpcELF;
    case 43: return kExeSparcV9ELF;
    case 50: return kExeIA64ELF;
    case 62: return kExeX64ELF;
    default: return kExeELF;
    }
}

// Steps 2-4 of the identification: ELF, Mach-O and the rest that are not MZ.
uint32_t IdentifyUnixFormats(const uint8_t* b, uint32_t n) {
    // For ELF, byte 5 is the data encoding (1 little-endian, 2 big-endian) and decides how the
    // machine field at offset 18 is read. Any other value falls through to the tests below.
    if (n >= 4 && b[0] == 0x7F && b[1] == 'E' && b[2] == 'L' && b[3] == 'F') {
        // The block is too short to hold the machine field.
        if (n < 20) return kExeELF;
        if (b[5] == 1) return ElfMachineCode(Le16(b + 18));
        if (b[5] == 2) return ElfMachineCode(Be16(b + 18));
    }
    if (n >= 8) {
        // The magic is read little-endian, so 0xFEEDFACE here means a little-endian Mach-O file
        // and 0xCEFAEDFE a big-endian one, whose CPU word must be swapped.
        uint32_t magic = Le32(b);
        uint32_t cpu = Le32(b + 4);
        if (magic == 0xFEEDFACEu || magic == 0xCEFAEDFEu) {
            if (magic == 0xCEFAEDFEu) cpu = Swap32(cpu);
            if (cpu == 18) return kExeMachOPpc;
            if (cpu == 7) return kExeMachOX86;
        } else if (magic == 0xFEEDFACFu || magic == 0xCFFAEDFEu) {
            if (magic == 0xCFFAEDFEu) cpu = Swap32(cpu);
            // 64-bit Mach-O CPU types carry the 0x01000000 flag on top of the 32-bit type, so
            // 0x01000012 is type 18 with that flag.
            if (cpu == 0x01000012u) return kExeMachOPpc64;
            if (cpu == 0x01000007u) return kExeMachOX64;
        } else if (magic == 0xCAFEBABEu || magic == 0xBEBAFECAu) {
            // Both byte orders of 0xCAFEBABE are accepted; a Java class with the same magic has
            // already been returned by IdentifyExecutable.
            return kExeMachOUniversal;
        }
    }
    if (n >= 2) {
        uint16_t w = Be16(b);
        if (w == 0x01DF || w == 0x01EF || w == 0x01F7) return kExeAixCoff;
        if (w == 0x020B || (w >= 0x0210 && w <= 0x02FF)) {
            // A magic in this range needs the next word to decide, so a 2- or 3-byte block stops
            // here as unknown.
            if (n < 4) return kExeUnknown;
            switch (Be16(b + 2)) {
            case 0x104: case 0x106: case 0x107: case 0x108:
            case 0x109: case 0x10B: case 0x10D: case 0x10E:
                return kExeZorvaCoff;
            default:
                return kExeUnknown;
            }
        }
        if (b[0] == '#' && b[1] == '!') return kExeScript;
        if (n >= 4 && b[0] >= 0x40 && b[1] == 3 && Be16(b + 2) == 0x010B) return kExeSparcDll;
    }
    return kExeUnknown;
}

uint32_t PEMachineCode(uint16_t machine) {
    switch (machine) {
    case 0x14C: return kExeWin32;
    case 0x162: case 0x166: case 0x168: case 0x169: case 0x266: case 0x366: case 0x466:
        return kExePEMips;
    case 0x1A2: case 0x1A3: case 0x1A4: case 0x1A6: case 0x1A8:
        return kExePEHitachi;
    case 0x1C0: case 0x1C2: case 0x1D3:
        return kExePEArm;
    case 0x200: return kExePEIA64;
    case 0x8664: return kExePEX64;
    default: return kExeOther;
    }
}

// Bytes of the new-style header copied or read for IdentifyNewHeader; the highest index it reads
// is 54.
constexpr uint32_t kNewHeaderBytes = 512;
// New-header offsets below this are taken from the first block; at or above it the header is read
// from the file.
constexpr uint32_t kNewHeaderInBlockLimit = 0x1FA5;

// The new-style header behind an MZ stub: bytes that are not in the file read as 0.
uint32_t IdentifyNewHeader(const uint8_t* h) {
    // For PE, the machine word follows the 4-byte signature.
    if (h[0] == 'P' && h[1] == 'E') return PEMachineCode(Le16(h + 4));
    if (h[0] == 'L' && (h[1] == 'E' || h[1] == 'X')) {
        // Any bit of 0x38000 in the module-flags word at offset 16 marks a library.
        bool library = (Le32(h + 16) & 0x38000u) != 0;
        switch (Le16(h + 10)) {
        case 1: return library ? kExeOS2_32Dll : kExeOS2_32Exe;
        case 2: case 4: return library ? kExeWinLEDll : kExeWinLEExe;
        default: return kExeUnknown;
        }
    }
    if (h[0] == 'N' && h[1] == 'E') {
        // d is bit 7 of the high flags byte. Adding it to a base code selects the library entry
        // that follows it, e.g. kExeOS2_16 (9) + 1 gives kExeOS2_16Dll (10).
        uint32_t d = (h[13] >> 7) & 1;
        bool f = (h[13] & 0x08) != 0;
        // Byte 54 selects the target system; for 3, 4 and unlisted values the result depends on
        // flag f.
        switch (h[54]) {
        case 0: case 1: return kExeOS2_16 + d;
        case 2: return kExeWin16Exe + d;
        case 3: case 4: return f ? kExeOS2DosExe : kExeUnknown;
        case 5: return kExeDosExe;
        default: return f ? kExeOS2DosExe : kExeDosExe;
        }
    }
    return kExeUnknown;
}

uint32_t IdentifyMZ(const uint8_t* b, uint32_t n, CQSEDirSearchBasic* file, uint64_t fileSize) {
    // Offset of the new-style header, taken from offset 0x3C of the MZ header.
    uint32_t newHeader = Le32(b + 0x3C);
    // A relocation-table offset below 0x40 marks a plain DOS program, as does a new-header offset
    // of 0 or one beyond the file size.
    if (Le16(b + 0x18) < 0x40 || newHeader < 1 || newHeader > fileSize) return kExeDosExe;
    // Zero-filled, so bytes beyond the block or the file read as 0.
    uint8_t header[kNewHeaderBytes] = {};
    // Offsets at or above the limit need the file; with none given, the header stays zero and the
    // result is unknown.
    if (newHeader < kNewHeaderInBlockLimit) {
        // Example: a 4096-byte block with the header at 0xFF0 copies 16 bytes and leaves the rest
        // zero. An offset at or past the block's end copies nothing, and the result is unknown.
        if (newHeader < n) {
            uint32_t avail = n - newHeader;
            memcpy(header, b + newHeader, avail < kNewHeaderBytes ? avail : kNewHeaderBytes);
        }
    } else if (file) {
        uint64_t pos = newHeader;
        uint32_t got = 0;
        file->ReadAt(pos, header, kNewHeaderBytes, &got);
        if (got < kNewHeaderBytes) memset(header + got, 0, kNewHeaderBytes - got);
    }
    return IdentifyNewHeader(header);
}

}  // namespace

bool IsTarHeader(const uint8_t* block, uint32_t length) {
    if (!block || length < 512) return false;
    // In the 100-byte name field, every byte after the first zero byte must also be zero; a name
    // that fills all 100 bytes passes.
    const uint8_t* nul = static_cast<const uint8_t*>(memchr(block, 0, 100));
    if (nul)
        for (const uint8_t* p = nul; p < block + 100; ++p)
            if (*p) return false;
    // The magic is then checked at offset 257, in either case.
    return memcmp(block + 257, "ustar", 5) == 0 || memcmp(block + 257, "USTAR", 5) == 0;
}

uint32_t IdentifyArchive(const uint8_t* block, uint32_t length) {
    if (!block) return kArcNone;
    for (const auto& sig : kArchiveSignatures) {
        if (sig.code == kArcTAR) {
            if (IsTarHeader(block, length)) return kArcTAR;
        } else if (MatchPattern(sig.pattern, block, length)) {
            return sig.code;
        }
    }
    return kArcNone;
}

uint32_t IdentifySelfExtractor(const uint8_t* block, uint32_t length) {
    if (!block) return kArcNone;
    for (const auto& sig : kArchiveSignatures) {
        // Only rows with a stub describe a self-extractor, so ARC, ZOO, TAR, GZ and CAB are
        // skipped.
        if (sig.stub.empty()) continue;
        // As many stub characters as the pattern has characters.
        size_t n = sig.pattern.size() < sig.stub.size() ? sig.pattern.size() : sig.stub.size();
        // Example: the ARJ row compares min(2, 5) = 2 stub bytes, "RJ", at offset 28, so the block
        // must be at least 30 bytes long.
        if (static_cast<uint64_t>(sig.sfxStubOffset) + n > length) continue;
        bool stubMatches = true;
        // A '?' in the stub matches any byte.
        for (size_t i = 0; i < n && stubMatches; ++i)
            stubMatches = sig.stub[i] == '?' || block[sig.sfxStubOffset + i] == static_cast<uint8_t>(sig.stub[i]);
        if (!stubMatches) continue;
        // A block that does not reach the archive's own header is judged by its stub.
        if (length > sig.sfxPatternOffset + 10 &&
            !MatchPattern(sig.pattern, block + sig.sfxPatternOffset, 10))
            continue;
        return sig.code;
    }
    return kArcNone;
}

uint32_t IdentifyExecutable(const uint8_t* b, uint32_t n, CQSEDirSearchBasic* file, bool* prelinked) {
    // Cleared first, so it is false on every return that skips the ELF refinement.
    if (prelinked) *prelinked = false;
    if (!b) return kExeUnknown;
    uint64_t fileSize = n;
    // When a file is given, its size replaces the block length for the size bounds below.
    if (file) file->GetOpenFileSize(fileSize);

    // For a Java class, the big-endian word at offset 6 is the major version. A universal Mach-O
    // with the same magic keeps its architecture count there, e.g. 2, and falls through.
    if (n > 7 && b[0] == 0xCA && b[1] == 0xFE && b[2] == 0xBA && b[3] == 0xBE && Be16(b + 6) > 44)
        return kExeJavaClass;

    uint32_t code = IdentifyUnixFormats(b, n);
    // Only x86 and x86-64 ELF are refined, and only when there is a file to read sections from.
    if ((code == kExeX86ELF || code == kExeX64ELF) && file) {
        uint64_t position = 0;
        // The current position is handed over so that the refinement can put the file back there.
        if (file->GetFilePosition(position) != 0) {
            LogError("IdentifyOSforX86ELF: can not get the file offset.");
        } else {
            bool pre = false;
            if (code == kExeX86ELF)
                code = IdentifyOSforX86ELF<tmelf::Elf32_Ehdr, tmelf::Elf32_Shdr, tmelf::Elf32_Nhdr>(*file, position).IdentifyLnxELF(code, pre);
            else
                code = IdentifyOSforX86ELF<tmelf::Elf64_Ehdr, tmelf::Elf64_Shdr, tmelf::Elf64_Nhdr>(*file, position).IdentifyLnxELF(code, pre);
            if (prelinked) *prelinked = pre;
        }
    }
    // Any recognised Unix-style format ends the search before the DOS tests.
    if (code != kExeUnknown) return code;

    // MZ or ZM with at least 64 bytes, enough for the header fields up to offset 0x3F that
    // IdentifyMZ reads.
    bool mz = n >= 64 && ((b[0] == 'M' && b[1] == 'Z') || (b[0] == 'Z' && b[1] == 'M'));
    if (!mz) {
        // A COM file is recognised only by a leading near or short jump opcode and a size of at
        // most 64999 bytes.
        if (n >= 6 && (b[0] == 0xE9 || b[0] == 0xEB) && fileSize <= 64999) return kExeDosCom;
        return kExeUnknown;
    }
    return IdentifyMZ(b, n, file, fileSize);
}
