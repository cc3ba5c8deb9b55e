// The CPUID decoder against Debian's cpuid tool ("cpuid -f" decodes a raw
// dump) and against the kernel's view of this machine.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "core/TextHelpers.h"
#include "detect/cpu/CacheDescriptor.h"
#include "detect/cpu/CpuFixture.h"
#include "detect/cpu/CpuRecord.h"
#include "detect/cpu/Cpuid.h"
#include "support/TestSupport.h"

namespace {

// Expands to an unbraced if, so it must stand as a statement of its own, and it skips rather than
// fails when the cpuid program is not on the path.
#define REQUIRE_CPUID_TOOL()                                               \
    if (!tmtest::HaveTool("cpuid")) GTEST_SKIP() << "cpuid tool missing"

// Stderr is folded into the captured text and whatever RunCommand returns is dropped, so a failed
// run shows up only as fields the parsers below cannot find.
std::string ToolOutput(const std::string& args) {
    std::string out;
    tmtest::RunCommand("cpuid " + args + " 2>&1", &out);
    return out;
}

// "   name = value" lines of the tool's first processor: the number in
// parentheses, or the quoted text.
std::string ToolField(const std::string& out, const std::string& name) {
    // Lines are scanned in order and the first match wins, which is what limits the result to the
    // tool's first processor.
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find_first_not_of(' ');
        // The name must begin at the line's first non-space character; only a prefix is compared
        // here, and the next check rejects longer names.
        if (at == std::string::npos || line.compare(at, name.size(), name) != 0) continue;
        const size_t equals = line.find('=', at + name.size());
        // After the name, only spaces may come before '=', so "brand" does not match "brand index
        // = ..." because the next non-space there is 'i'.
        if (equals == std::string::npos || line.find_first_not_of(' ', at + name.size()) != equals) continue;
        const size_t quote = line.find('"', equals);
        // Quoted text is preferred and runs to the last quote on the line, so a quote inside the
        // value is kept.
        if (quote != std::string::npos) return line.substr(quote + 1, line.rfind('"') - quote - 1);
        // The first parenthesised group after '=' is taken; for "   (family synth)  = 0x6 (6)" the
        // search starts past the name's own parentheses and returns "6".
        const size_t open = line.find('(', equals), close = line.find(')', equals);
        if (open != std::string::npos && close != std::string::npos) return line.substr(open + 1, close - open - 1);
    }
    return "<missing>";
}

// "0x7c: L2 cache: 1M, 8-way, ..." lines.
std::map<int, std::string> ToolDescriptors(const std::string& out) {
    std::map<int, std::string> found;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        unsigned d = 0;
        char colon = 0;
        const size_t at = line.find_first_not_of(' ');
        // A match needs at least four leading spaces, then "0x", hex digits and a colon; for "
        // 0x7c: L2 cache: 1M, ..." at is 6, d is 0x7c and the text kept is "L2 cache: 1M, ...".
        if (at == std::string::npos || at < 4 || std::sscanf(line.c_str() + at, "0x%2x%c", &d, &colon) != 2 ||
            colon != ':' || line.size() < at + 6)
            continue;
        // Six characters skip "0xNN: "; a descriptor printed twice keeps its last line.
        found[static_cast<int>(d)] = line.substr(at + 6);
    }
    return found;
}

TEST(CpuidTool, FixturesDecodeAsTheToolDecodesThem) {
    REQUIRE_CPUID_TOOL();
    for (const char* dump :
         {"intel-core2-quad.txt", "intel-pentium4.txt", "amd-this-machine.txt", "intel-pentium3-serial.txt"}) {
        // "-f" has the tool decode the fixture file instead of this machine.
        const std::string out = ToolOutput("-f " + CpuDumpPath(dump));
        SCpuRecord r;
        // An ASSERT inside the loop ends the whole test at the first dump our reader rejects, so
        // later dumps go unchecked.
        ASSERT_TRUE(ReadCpuRecord(LoadCpuDump(dump), r)) << dump;
        EXPECT_EQ(r.vendor, ToolField(out, "vendor_id")) << dump;
        EXPECT_EQ(std::to_string(r.family), ToolField(out, "(family synth)")) << dump;
        EXPECT_EQ(std::to_string(r.model), ToolField(out, "(model synth)")) << dump;
        EXPECT_EQ(std::to_string(r.stepping), ToolField(out, "stepping id")) << dump;
        EXPECT_EQ(std::to_string(r.logicalPerPackage), ToolField(out, "maximum IDs for CPUs in pkg")) << dump;
        EXPECT_EQ(std::to_string(r.brandIndex), ToolField(out, "brand index")) << dump;
        EXPECT_EQ(r.brand.empty() ? "<missing>" : r.brand, ToolField(out, "brand")) << dump;
        // Where leaf 1 offers a serial number (the tool prints one from leaf 3 regardless).
        const size_t serial = out.find("processor serial number = ");
        // Only a record whose feature bit 18 is set is compared, because the tool prints a serial
        // line either way.
        if (r.features & (1u << 18))
            EXPECT_EQ(FormatCpuSerialNumber(r.signature, r.serialEdx, r.serialEcx),
                      serial == std::string::npos ? "<missing>" : out.substr(serial + 26, 29))
                << dump;
        // Zero bytes are left out of ours; comparing sets ignores both the order and repeats of
        // descriptors.
        std::set<int> ours, theirs;
        for (uint8_t d : r.descriptors)
            if (d) ours.insert(d);
        for (const auto& [d, text] : ToolDescriptors(out)) theirs.insert(d);
        EXPECT_EQ(ours, theirs) << dump;
    }
}

// Every descriptor byte, fifteen to a dump: where we store an associativity,
// level or line size, the tool names the same.
TEST(CpuidTool, CacheDescriptorsAgreeWithThePublishedTable) {
    REQUIRE_CPUID_TOOL();
    tmtest::TempDir dir;
    const std::string path = dir.File("leaf2.txt");
    int checked = 0;
    // Starts at 1, 16, 31, ... 241: seventeen dumps whose fifteen bytes each cover descriptors 1
    // through 255 with none left over.
    for (int first = 1; first < 256; first += 15) {
        // Byte 0 is leaf 2's low byte of eax, the count of times the leaf must be run; 1 means the
        // tool reads it once.
        uint8_t bytes[16] = {1};
        for (int i = 0; i < 15 && first + i < 256; ++i) bytes[1 + i] = static_cast<uint8_t>(first + i);
        uint32_t regs[4];
        for (int r = 0; r < 4; ++r)
            regs[r] = bytes[4 * r] | bytes[4 * r + 1] << 8 | bytes[4 * r + 2] << 16 | uint32_t{bytes[4 * r + 3]} << 24;
        char text[512];
        // Leaf 0's eax of 2 makes leaf 2 the highest basic leaf, so the tool reads the third line.
        std::snprintf(text, sizeof text,
                      "CPU:\n   0x00000000 0x00: eax=0x00000002 ebx=0x756e6547 ecx=0x6c65746e edx=0x49656e69\n"
                      "   0x00000001 0x00: eax=0x000006f6 ebx=0x00020800 ecx=0x0000e3bd edx=0xbfebfbff\n"
                      "   0x00000002 0x00: eax=0x%08x ebx=0x%08x ecx=0x%08x edx=0x%08x\n",
                      regs[0], regs[1], regs[2], regs[3]);
        tmtest::WriteFileText(path, text);
        // Registers whose bit 31 is set hold no descriptors for the tool either.
        for (const auto& [d, described] : ToolDescriptors(ToolOutput("-f " + path))) {
            // Only descriptors the tool printed are checked; those in a register with bit 31 set
            // are skipped, so fewer than 255 are ever checked.
            const SCacheDescription c = DescribeCacheDescriptor(static_cast<uint8_t>(d));
            // Indexed by the stored size code; for example code 10 claims ": 1M," and code 3 in
            // kEntries claims " 8 entries".
            static const char* kSizes[] = {"", "", "", "8K", "16K", "32K", "", "128K", "256K", "512K", "1M", "2M"};
            static const char* kEntries[] = {"", "2", "4", "8", "16", "32", "64", "128", "256"};
            // Each stored attribute implies a substring the tool's line must hold; an attribute we
            // do not store claims nothing, so the check runs one way only.
            const struct {
                bool stored;
                std::string text;
            } claims[] = {
                {c.associativity == 1, " 4-way"},
                {c.associativity == 2, " 8-way"},
                {c.level == 1, "L1 "},
                {c.level == 2, "L2 "},
                {c.level == 4, "Trace cache"},
                {c.lineSize == 2, "32 byte lines"},
                {c.lineSize == 3, "64 byte lines"},
                {c.size > 0 && c.size < 12, std::string(": ") + kSizes[c.size > 0 && c.size < 12 ? c.size : 0] + ","},
                {c.entries > 0 && c.entries < 9,
                 std::string(" ") + kEntries[c.entries > 0 && c.entries < 9 ? c.entries : 0] + " entries"},
            };
            for (const auto& claim : claims) {
                if (claim.stored) {
                    EXPECT_NE(described.find(claim.text), std::string::npos)
                        << "descriptor 0x" << std::hex << d << ": " << described << " lacks " << claim.text;
                }
            }
            ++checked;
        }
    }
    // A floor on the count, so a parser that finds no descriptor lines cannot pass by checking
    // nothing.
    EXPECT_GT(checked, 60);
}

// This processor: our seam reads what the tool reads, and the decoding
// agrees with the kernel's.
TEST(CpuidTool, LiveProcessorMatchesToolAndKernel) {
    REQUIRE_CPUID_TOOL();
    const CHostCpuid host;
    ASSERT_TRUE(host.IsAvailable());
    CRecordedCpuid tool;
    // "-1 -r" asks for one processor's raw registers, the format CRecordedCpuid parses; a count of
    // zero means nothing was read.
    ASSERT_GT(tool.ParseDump(ToolOutput("-1 -r")), 0);
    // Leaf 0 and the extended leaves 0x80000000 and 0x80000002 to 0x80000004 hold the vendor,
    // maximum extended leaf and brand string, which are the same on every processor.
    for (uint32_t leaf : {0u, 0x80000000u, 0x80000002u, 0x80000003u, 0x80000004u}) {
        const SCpuidRegs a = host.Query(leaf), b = tool.Query(leaf);
        EXPECT_EQ(a.eax, b.eax) << std::hex << leaf;
        EXPECT_EQ(a.ebx, b.ebx) << std::hex << leaf;
        EXPECT_EQ(a.ecx, b.ecx) << std::hex << leaf;
        EXPECT_EQ(a.edx, b.edx) << std::hex << leaf;
    }
    // Only eax of leaf 1 is compared; its ebx carries the initial APIC ID, which differs between
    // the processors the two reads may run on.
    EXPECT_EQ(host.Query(1).eax, tool.Query(1).eax);

    SCpuRecord r;
    ASSERT_TRUE(ReadCpuRecord(host, r));
    std::map<std::string, std::string> proc;
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    // Reading stops at the first blank line, so only the first processor's block is kept.
    while (std::getline(in, line) && !line.empty()) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        // The key is trimmed of the spaces and tabs before the colon; the value starts at the
        // first non-blank after it, or is empty when there is none.
        std::string key = line.substr(0, line.find_last_not_of(" \t", colon - 1) + 1);
        proc[key] = line.substr(line.find_first_not_of(" \t", colon + 1) == std::string::npos
                                    ? line.size()
                                    : line.find_first_not_of(" \t", colon + 1));
    }
    EXPECT_EQ(r.vendor, proc["vendor_id"]);
    EXPECT_EQ(std::to_string(r.family), proc["cpu family"]);
    EXPECT_EQ(std::to_string(r.model), proc["model"]);
    EXPECT_EQ(std::to_string(r.stepping), proc["stepping"]);
}

}  // namespace
