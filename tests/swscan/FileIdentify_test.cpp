/*
 * Checks IdentifyExecutable, IdentifyArchive and IdentifySelfExtractor on byte blocks built by
 * hand. Identify wraps a whole file in CMemDirSearch and passes at most its first 8192 bytes as
 * the block, so headers past that point can only be reached through reads from the search object.
 * Mz, Pe, Le and Ne build DOS stubs with a new header of each kind, and BuildElf makes section
 * tables for ELF refinement. Each table of cases is labelled by name so a failure shows which
 * input broke.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ElfBuilder.h"
#include "MemDirSearch.h"
#include "swscan/FileIdentify.h"

namespace {

// Pads with zeros up to size; a list that is already longer stays as it is.
std::vector<uint8_t> Bytes(std::initializer_list<int> b, size_t size = 0) {
    std::vector<uint8_t> v;
    for (int x : b) v.push_back(static_cast<uint8_t>(x));
    if (v.size() < size) v.resize(size, 0);
    return v;
}

std::vector<uint8_t> Text(const std::string& s, size_t size = 0) {
    std::vector<uint8_t> v(s.begin(), s.end());
    if (v.size() < size) v.resize(size, 0);
    return v;
}

// pre starts false and is only copied out when the caller asks for it.
uint32_t Identify(const std::vector<uint8_t>& file, bool* prelinked = nullptr) {
    CMemDirSearch s(file);
    uint32_t n = static_cast<uint32_t>(std::min<size_t>(file.size(), 8192));
    bool pre = false;
    uint32_t code = IdentifyExecutable(file.data(), n, &s, &pre);
    if (prelinked) *prelinked = pre;
    return code;
}

// An MZ stub whose new header (given bytes) lies at offset.
std::vector<uint8_t> Mz(uint32_t offset, const std::vector<uint8_t>& header, size_t minSize = 0) {
    std::vector<uint8_t> f(std::max<size_t>(offset + header.size(), 64), 0);
    f[0] = 'M'; f[1] = 'Z';
    PutLe(f, 0x18, 0x40, 2);
    PutLe(f, 0x3C, offset, 4);
    std::copy(header.begin(), header.end(), f.begin() + offset);
    if (f.size() < minSize) f.resize(minSize, 0);
    return f;
}

// "PE", two zero bytes, then the machine as a little-endian word, padded to 64 bytes.
std::vector<uint8_t> Pe(uint16_t machine) { return Bytes({'P', 'E', 0, 0, machine & 0xFF, machine >> 8}, 64); }
// 'L' plus the kind letter, the OS word at offset 10 and the flags dword at offset 16.
std::vector<uint8_t> Le(char kind, uint16_t os, uint32_t flags) {
    auto h = Bytes({'L', kind}, 64);
    PutLe(h, 10, os, 2);
    PutLe(h, 16, flags, 4);
    return h;
}
// The flags byte is at offset 13 and the OS byte at offset 54.
std::vector<uint8_t> Ne(uint8_t appFlags, uint8_t os) {
    auto h = Bytes({'N', 'E'}, 64);
    h[13] = appFlags;
    h[54] = os;
    return h;
}

TEST(IdentifyExecutable, FormatsByTheirHeaders) {
    // 0xCAFEBABE followed by a big-endian word; 50 is expected as a Java class and 2 as a
    // universal Mach-O.
    auto cafe = [](int major) { return Bytes({0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0, major}, 16); };
    // The magic is stored little-endian, so 0xCEFAEDFE becomes the bytes FE ED FA CE. swap
    // reverses the CPU word so that it reads correctly big-endian.
    auto macho = [](uint32_t magic, uint32_t cpu, bool swap) {
        std::vector<uint8_t> v(32, 0);
        PutLe(v, 0, magic, 4);
        uint32_t c = swap ? __builtin_bswap32(cpu) : cpu;
        PutLe(v, 4, c, 4);
        return v;
    };
    // The data byte goes at offset 5 and the machine at 18 and 19. elf(2, 0, 2) reads big-endian
    // as machine 2, which the table expects as SPARC.
    auto elf = [](int dataByte, int machineLo, int machineHi) {
        auto v = Bytes({0x7F, 'E', 'L', 'F', 1, dataByte}, 20);
        v[18] = static_cast<uint8_t>(machineLo);
        v[19] = static_cast<uint8_t>(machineHi);
        return v;
    };
    const struct { const char* what; std::vector<uint8_t> file; uint32_t code; } cases[] = {
        {"java class 50", cafe(50), kExeJavaClass},
        {"universal 2 archs", Bytes({0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0, 2}, 64), kExeMachOUniversal},
        {"macho ppc be", macho(0xCEFAEDFE, 18, true), kExeMachOPpc},
        {"macho x86", macho(0xFEEDFACE, 7, false), kExeMachOX86},
        {"macho x64", macho(0xFEEDFACF, 0x01000007, false), kExeMachOX64},
        {"macho ppc64 be", macho(0xCFFAEDFE, 0x01000012, true), kExeMachOPpc64},
        {"short elf", Bytes({0x7F, 'E', 'L', 'F', 1, 1}, 19), kExeELF},
        {"elf sparc be", elf(2, 0, 2), kExeSparcELF},
        {"elf ia64", elf(1, 50, 0), kExeIA64ELF},
        {"elf ppc be", elf(2, 0, 20), kExePpcELF},
        {"elf arm", elf(1, 40, 0), kExeELF},
        {"elf bad data byte", elf(3, 3, 0), kExeUnknown},
        {"aix", Bytes({0x01, 0xDF}, 8), kExeAixCoff},
        {"coff 0x0210", Bytes({0x02, 0x10, 0x01, 0x0B}, 8), kExeZorvaCoff},
        {"coff 0x020B other", Bytes({0x02, 0x0B, 0x01, 0x05}, 8), kExeUnknown},
        {"script", Text("#!/bin/sh\n"), kExeScript},
        {"sparc dll", Bytes({0x81, 0x03, 0x01, 0x0B}, 8), kExeSparcDll},
        {"com 1000", Bytes({0xE9}, 1000), kExeDosCom},
        {"com 70000", Bytes({0xE9}, 70000), kExeUnknown},
        {"com jmp short", Bytes({0xEB, 0x10}, 64999), kExeDosCom},
        {"too short com", Bytes({0xE9, 0, 0, 0, 0}), kExeUnknown},
        {"plain text", Text("hello world, nothing to see here"), kExeUnknown},
        {"empty", {}, kExeUnknown},
        {"pe i386", Mz(0x80, Pe(0x14C)), kExeWin32},
        {"pe amd64", Mz(0x80, Pe(0x8664)), kExePEX64},
        {"pe arm64", Mz(0x80, Pe(0xAA64)), kExeOther},
        {"pe ia64", Mz(0x80, Pe(0x200)), kExePEIA64},
        {"pe mips", Mz(0x80, Pe(0x166)), kExePEMips},
        {"pe sh", Mz(0x80, Pe(0x1A6)), kExePEHitachi},
        {"pe arm", Mz(0x80, Pe(0x1C2)), kExePEArm},
        {"zm pe", [] { auto f = Mz(0x80, Pe(0x14C)); f[0] = 'Z'; f[1] = 'M'; return f; }(), kExeWin32},
        {"vxd", Mz(0x80, Le('E', 4, 0x38000)), kExeWinLEDll},
        {"le exe", Mz(0x80, Le('E', 2, 0)), kExeWinLEExe},
        {"lx os2 dll", Mz(0x80, Le('X', 1, 0x8000)), kExeOS2_32Dll},
        {"lx os2 exe", Mz(0x80, Le('X', 1, 0)), kExeOS2_32Exe},
        {"le dos", Mz(0x80, Le('E', 3, 0)), kExeUnknown},
        {"ne win exe", Mz(0x80, Ne(0x02, 2)), kExeWin16Exe},
        {"ne win dll", Mz(0x80, Ne(0x80, 2)), kExeWin16Dll},
        {"ne os2 dll", Mz(0x80, Ne(0x80, 1)), kExeOS2_16Dll},
        {"ne unknown os", Mz(0x80, Ne(0x00, 0)), kExeOS2_16},
        {"ne dos4 family", Mz(0x80, Ne(0x08, 3)), kExeOS2DosExe},
        {"ne dos4", Mz(0x80, Ne(0x00, 3)), kExeUnknown},
        {"ne boss", Mz(0x80, Ne(0x00, 5)), kExeDosExe},
        {"ne other os", Mz(0x80, Ne(0x00, 9)), kExeDosExe},
        {"other new header", Mz(0x80, Text("XY", 64)), kExeUnknown},
        {"mz old relocations", [] { auto f = Mz(0x80, Pe(0x14C)); f[0x18] = 0x1C; return f; }(), kExeDosExe},
        {"mz header past end", Mz(0x80, Pe(0x14C), 0) /* patched below */, kExeDosExe},
        {"mz header offset 0", [] { auto f = Mz(0x80, Pe(0x14C)); PutLe(f, 0x3C, 0, 4); return f; }(), kExeDosExe},
        {"pe header beyond block", Mz(9000, Pe(0x8664)), kExePEX64},
        {"pe header at 0x1FA4", Mz(0x1FA4, Pe(0x8664)), kExePEX64},
        {"pe header at 0x1FA5", Mz(0x1FA5, Pe(0x8664)), kExePEX64},
    };
    for (const auto& c : cases) {
        auto file = c.file;
        // The offset can only be set once the file size is known: size + 1 puts the new header
        // past the end, and the file counts as a plain DOS executable.
        if (std::string(c.what) == "mz header past end") PutLe(file, 0x3C, file.size() + 1, 4);
        EXPECT_EQ(c.code, Identify(file)) << c.what;
    }
}

TEST(IdentifyExecutable, NewHeaderOfAShortFileReadsAsZeros) {
    // The header lies at the very end: only "PE" is there, the machine word is not.
    auto f = Mz(0x40, {});
    f.resize(0x42);
    f[0x40] = 'P';
    f[0x41] = 'E';
    EXPECT_EQ(kExeOther, Identify(f));
    // Same beyond the block: read from the file, the missing bytes are zeros.
    auto g = Mz(9000, {});
    g.resize(9002);
    g[9000] = 'P';
    g[9001] = 'E';
    EXPECT_EQ(kExeOther, Identify(g));
    // Without a file the block is all there is.
    auto h = Mz(0x80, Pe(0x8664));
    // With no search object and no prelinked pointer, only the given block is examined.
    EXPECT_EQ(kExePEX64, IdentifyExecutable(h.data(), static_cast<uint32_t>(h.size()), nullptr, nullptr));
}

TEST(IdentifyExecutable, ElfRefinementTellsLinuxAndSolarisApart) {
    const std::vector<uint8_t> noteZero = GnuAbiNote(0), noteHurd = GnuAbiNote(1);
    const struct { const char* what; bool is64; std::vector<SElfSection> sections; uint32_t code; bool prelinked; } cases[] = {
        {"linux 64", true, {{".interp", Text("/lib")}, {".note.ABI-tag", noteZero}}, kExeLinuxX64ELF, false},
        {"linux 32", false, {{".note.ABI-tag", noteZero}}, kExeLinuxX86ELF, false},
        {"hurd note 64", true, {{".note.ABI-tag", noteHurd}}, kExeX64ELF, false},
        {"sunw 64", true, {{".SUNW_version", Text("x")}}, kExeSolarisX64ELF, false},
        {"sunw 32", false, {{".text", Text("x")}, {".SUNW_version", Text("x")}}, kExeSolarisX86ELF, false},
        {"dynstr", false, {{".dynstr", Text(std::string("\0libc.so\0SUNWprivate_1.1\0", 25))}}, kExeSolarisX86ELF, false},
        {"comment", true, {{".comment", Text(std::string("GCC\0@(#)SunOS 5.10\0", 19))}}, kExeSolarisX64ELF, false},
        {"comment inside string", true, {{".comment", Text("x@(#)SunOS")}}, kExeX64ELF, false},
        {"first change wins", true, {{".note.ABI-tag", noteZero}, {".SUNW_version", {}}}, kExeLinuxX64ELF, false},
        {"prelinked", true, {{".gnu.prelink_undo", Text("x")}, {".note.ABI-tag", noteZero}}, kExeLinuxX64ELF, true},
        {"plain", false, {{".text", Text("x")}}, kExeX86ELF, false},
    };
    for (const auto& c : cases) {
        // pre starts as the opposite of the expected value, so the check proves IdentifyExecutable
        // wrote it.
        bool pre = !c.prelinked;
        EXPECT_EQ(c.code, Identify(BuildElf(c.is64, c.sections), &pre)) << c.what;
        EXPECT_EQ(c.prelinked, pre) << c.what;
    }
}

// Every damaged table still has to give the plain 64-bit ELF code, never a refined one.
TEST(IdentifyExecutable, DamagedElfTablesKeepTheElfCode) {
    auto base = BuildElf(true, {{".note.ABI-tag", GnuAbiNote(0)}});
    auto patch = [&](size_t at, uint64_t v, int n) { auto f = base; PutLe(f, at, v, n); return f; };
    uint64_t shoff = 0;
    // The section table offset is the 8-byte word at 40 in the 64-bit header. Entry i sits at
    // shoff + 64 * i, with its name at +0, its offset at +24 and its size at +32. Section 1 is the
    // note and section 2 the name table.
    for (int i = 0; i < 8; ++i) shoff |= static_cast<uint64_t>(base[40 + i]) << (8 * i);
    // Offset 58 is the entry size and 62 the name-table index. Offset 64 is the first content
    // byte, which is the note's name size word.
    const struct { const char* what; std::vector<uint8_t> file; } cases[] = {
        {"entry size 200", patch(58, 200, 2)},
        {"entry size 8", patch(58, 8, 2)},
        {"name index 20000", patch(62, 20000, 2)},
        {"name index past table", patch(62, 50, 2)},
        {"table past end", patch(40, 1ull << 40, 8)},
        {"names too big", patch(shoff + 64 * 2 + 32, 2000000, 8)},
        {"names empty", patch(shoff + 64 * 2 + 32, 0, 8)},
        {"section over 16M", patch(shoff + 64 * 1 + 32, 20000000, 8)},
        {"name offset outside", patch(shoff + 64 * 1, 0x7FFFFFFF, 4)},
        {"note past end", patch(shoff + 64 * 1 + 24, 1ull << 33, 8)},
        {"note name size 2000", patch(64, 2000, 4)},
        {"note name size 2", patch(64, 2, 4)},
    };
    for (const auto& c : cases) EXPECT_EQ(kExeX64ELF, Identify(c.file)) << c.what;
    // Truncated anywhere: never more than the ELF code, never a crash.
    for (size_t n = 20; n < base.size(); n += 3) {
        std::vector<uint8_t> cut(base.begin(), base.begin() + n);
        EXPECT_EQ(kExeX64ELF, Identify(cut)) << n;
    }
}

// The search object starts at position 5. ReadAt may move it, so it is sought back before
// identifying, and it must still be 5 afterwards.
TEST(IdentifyExecutable, ElfRefinementPutsTheFilePositionBack) {
    CMemDirSearch s(BuildElf(true, {{".note.ABI-tag", GnuAbiNote(0)}}));
    ASSERT_EQ(0, s.SeekFile(5));
    std::vector<uint8_t> block(64);
    uint64_t p = 0;
    uint32_t got = 0;
    s.ReadAt(p, block.data(), 64, &got);
    s.SeekFile(5);
    EXPECT_EQ(kExeLinuxX64ELF, IdentifyExecutable(block.data(), 64, &s, nullptr));
    uint64_t pos = 0;
    s.GetFilePosition(pos);
    EXPECT_EQ(5u, pos);
}

TEST(IdentifyArchive, Signatures) {
    // A 512-byte block with the name at 0 and "ustar" at 257.
    std::vector<uint8_t> tar(512, 0);
    memcpy(tar.data(), "dir/file.txt", 12);
    memcpy(tar.data() + 257, "ustar", 5);
    auto tarUpper = tar;
    memcpy(tarUpper.data() + 257, "USTAR", 5);
    auto tarMixed = tar;
    memcpy(tarMixed.data() + 257, "UStar", 5);
    auto tarJunkName = tar;
    // A nonzero byte after the name's terminating NUL makes the block no longer count as tar.
    tarJunkName[50] = 'x';
    // One byte short of the 512-byte block gives no match.
    std::vector<uint8_t> tarShort(tar.begin(), tar.begin() + 511);
    const struct { const char* what; std::vector<uint8_t> block; uint32_t code; } cases[] = {
        {"arj", Bytes({0x60, 0xEA, 1, 2}), kArcARJ},
        {"zip v2", Bytes({'P', 'K', 3, 4, 0x14, 0}), kArcPkZip2},
        {"zip v1", Bytes({'P', 'K', 3, 4, 0x0A, 0}), kArcPkZip1},
        {"zip too short", Bytes({'P', 'K', 3}), kArcNone},
        {"arc", Bytes({0x1A, 0x08}), kArcARC},
        {"zoo", Text("ZOO 2.10 Archive"), kArcZOO},
        {"lzh -lh5-", Text("\x20\x31-lh5-xx"), kArcLZH},
        {"lzh -lz4-", Text("\x20\x31-lz4-xx"), kArcLZH},
        {"not lzh -lx5-", Text("\x20\x31-lx5-xx"), kArcNone},
        {"pak", Bytes({0x1A, 0x0B}), kArcPAK},
        {"tar", tar, kArcTAR},
        {"tar upper", tarUpper, kArcTAR},
        {"tar mixed case", tarMixed, kArcNone},
        {"tar junk after name", tarJunkName, kArcNone},
        {"tar short", tarShort, kArcNone},
        {"gzip", Bytes({0x1F, 0x8B, 8}), kArcGZ},
        {"cab", Text("MSCF\0\0\0\0"), kArcCAB},
        {"none", Text("plain"), kArcNone},
        {"empty", {}, kArcNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.code, IdentifyArchive(c.block.data(), static_cast<uint32_t>(c.block.size()))) << c.what;
}

TEST(IdentifySelfExtractor, StubTextAndArchiveHeader) {
    // Builds an MZ block with stub text at stubAt and an archive header at patternAt, written only
    // when it fits within size.
    auto sfx = [](uint32_t stubAt, const std::string& stub, uint32_t patternAt, std::vector<uint8_t> header,
                  size_t size) {
        std::vector<uint8_t> v(size, 0);
        v[0] = 'M'; v[1] = 'Z';
        memcpy(v.data() + stubAt, stub.data(), stub.size());
        if (patternAt + header.size() <= size) std::copy(header.begin(), header.end(), v.begin() + patternAt);
        return v;
    };
    const std::vector<uint8_t> zip2 = {'P', 'K', 3, 4, 0x14, 0}, zip1 = {'P', 'K', 3, 4, 0x0A, 0};
    // In the first case the header at 12784 is never written into the 8192-byte block, yet the
    // full stub text "PKWARE Inc." alone gives the zip code. The shorter stubs need the header.
    const struct { const char* what; std::vector<uint8_t> block; uint32_t code; } cases[] = {
        {"zip, block short of the header", sfx(50, "PKWARE Inc.", 12784, zip2, 8192), kArcPkZip2},
        {"zip v2 header", sfx(50, "PKWAR", 12784, zip2, 13000), kArcPkZip2},
        {"zip v1 header", sfx(50, "PKWA", 12784, zip1, 13000), kArcPkZip1},
        {"zip stub without header", sfx(50, "PKWARE", 12784, {}, 13000), kArcNone},
        {"arj", sfx(28, "RJSFX", 5779, {0x60, 0xEA}, 8192), kArcARJ},
        {"arj wrong header", sfx(28, "RJSFX", 5779, {0x60, 0xEB}, 8192), kArcNone},
        {"lha", sfx(36, "LHA's SFX", 1636, Text("ab-lh5-"), 8192), kArcLZH},
        {"lharc", sfx(38, "LHarc's SFX", 1295, Text("ab-lh1-"), 8192), kArcLHA},
        {"pak", sfx(4887, "NoGate", 6867, {0x1A, 0x0B}, 8192), kArcPAK},
        {"plain exe", sfx(50, "This program", 100, {}, 8192), kArcNone},
        {"stub past the block", [&] { auto v = sfx(28, "RJSFX", 5779, {}, 64); v.resize(29); return v; }(), kArcNone},
    };
    // Each block is passed whole, with its own size as the length.
    for (const auto& c : cases)
        EXPECT_EQ(c.code, IdentifySelfExtractor(c.block.data(), static_cast<uint32_t>(c.block.size()))) << c.what;
}

}  // namespace
