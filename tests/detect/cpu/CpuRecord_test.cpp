/*
 * Checks how processor identification is read and classified. ReadCpuRecord fills an SCpuRecord
 * from a CRecordedCpuid, which is either loaded from a dump file or built leaf by leaf with Set.
 * DecodeCpuType turns the vendor, family, model, brand string, brand index, cache size and leaf-2
 * descriptors into a numeric type, and DecideFpuType picks the coprocessor kind. Some tests run
 * the whole path from CPUID data; others fill SCpuRecord fields directly and call DecodeCpuType
 * alone. The last tests cover feature bits, brand trimming, vendor codes, the leaf-2 descriptor
 * table and the dump parser.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "detect/cpu/CpuFixture.h"
#include "detect/cpu/CacheDescriptor.h"
#include "detect/cpu/CpuRecord.h"

namespace {

// Keeps the nonzero entries of r.descriptors in array order, so empty slots drop out and the
// result compares against a plain list; for example {0, 0x40, 0} gives {0x40}.
std::vector<uint8_t> Descriptors(const SCpuRecord& r) {
    std::vector<uint8_t> out;
    for (uint8_t d : r.descriptors)
        if (d) out.push_back(d);
    return out;
}

// Expected values as "cpuid -f" decodes the same dumps.
TEST(CpuRecord, DecodesRecordedDumps) {
    const struct {
        const char* dump;
        const char* vendor;
        uint32_t family, model, stepping, logicalPerPackage, coresMinus1;
        const char* brand;
        std::vector<uint8_t> descriptors;
        uint32_t type;
    } cases[] = {
        {"intel-core2-quad.txt", "GenuineIntel", 6, 15, 11, 4, 3, "Intel(R) Core(TM)2 Quad CPU    Q6600  @ 2.40GHz",
         {0x0A, 0x7A, 0x42, 0x7C, 0x5B, 0x08, 0x66}, 165},
        {"intel-pentium4.txt", "GenuineIntel", 15, 2, 9, 2, 0, "      Intel(R) Pentium(R) 4 CPU 2.80GHz",
         {0x40, 0x70, 0x7B, 0x70, 0x5B, 0x66}, 17},
        // Family 1Ah: no rule and no brand row names it.
        {"amd-this-machine.txt", "AuthenticAMD", 26, 2, 1, 254, 0, "Oxide Virtual Turin-like Processor             ",
         {}, 0},
    };
    // ASSERT_TRUE returns from the whole test, so the first dump that fails to read skips the
    // remaining cases instead of comparing fields that were never filled.
    for (const auto& c : cases) {
        SCpuRecord r;
        ASSERT_TRUE(ReadCpuRecord(LoadCpuDump(c.dump), r)) << c.dump;
        EXPECT_EQ(r.vendor, c.vendor) << c.dump;
        EXPECT_EQ(r.family, c.family) << c.dump;
        EXPECT_EQ(r.model, c.model) << c.dump;
        EXPECT_EQ(r.stepping, c.stepping) << c.dump;
        EXPECT_EQ(r.logicalPerPackage, c.logicalPerPackage) << c.dump;
        EXPECT_EQ(r.coresPerPackageMinus1, c.coresMinus1) << c.dump;
        EXPECT_EQ(r.brand, c.brand) << c.dump;
        EXPECT_EQ(Descriptors(r), c.descriptors) << c.dump;
        EXPECT_EQ(r.type, c.type) << c.dump;
    }
}

TEST(CpuRecord, NoCpuidGivesTypeZeroAndNoVendor) {
    SCpuRecord r;
    // An empty CRecordedCpuid answers no leaf, so the read fails and the record keeps type 0 and
    // an empty vendor; DecideFpuType still answers from the coprocessor flag alone.
    EXPECT_FALSE(ReadCpuRecord(CRecordedCpuid(), r));
    EXPECT_EQ(r.type, 0u);
    EXPECT_TRUE(r.vendor.empty());
    EXPECT_EQ(DecideFpuType(r, true), 0u);  // a coprocessor of no known kind
    EXPECT_EQ(DecideFpuType(r, false), 4u);
}

// Leaves 0, 1 and the brand leaves of a made-up processor.
CRecordedCpuid MadeUpCpuid(const char* vendor, uint32_t signature, const std::string& brand) {
    // Needs a vendor of at least 12 bytes, since memcpy always copies 12; every vendor in the
    // tables below has exactly 12.
    uint32_t v[3] = {};
    memcpy(v, vendor, 12);
    CRecordedCpuid cpuid;
    // Leaf 0 reports 1 as its highest leaf and takes the vendor words as EBX, ECX, EDX = v[0],
    // v[2], v[1], so bytes 0-3 go to EBX, 4-7 to EDX and 8-11 to ECX.
    cpuid.Set(0, 0, {1, v[0], v[2], v[1]});
    cpuid.Set(1, 0, {signature, 0, 0, 0x00000011u});  // FPU, TSC
    std::string text = brand;
    // The NUL padding fills the three 16-byte brand leaves, and a brand longer than 48 bytes is
    // cut off; an empty brand gives all-zero leaves.
    text.resize(48, '\0');
    uint32_t b[12];
    memcpy(b, text.data(), 48);
    // The highest extended leaf is 80000004h, which puts the three brand leaves in range.
    cpuid.Set(0x80000000u, 0, {0x80000004u, 0, 0, 0});
    // Leaf 80000002h + i gets bytes 16i to 16i+15 as four words, so i = 1 carries bytes 16 to 31.
    for (uint32_t i = 0; i < 3; ++i) cpuid.Set(0x80000002u + i, 0, {b[4 * i], b[4 * i + 1], b[4 * i + 2], b[4 * i + 3]});
    return cpuid;
}

// A processor that CPUID describes but no rule or brand row names is
// "Unknown", never a 486.
TEST(CpuRecord, ProcessorsNoRuleNamesAreUnknown) {
    const struct {
        const char* vendor;
        uint32_t signature;
        const char* brand;
        uint32_t type;
    } cases[] = {
        {"AuthenticAMD", 0x00A20F10, "AMD Ryzen 7 5800X 8-Core Processor", 0},     // family 19h
        {"AuthenticAMD", 0x00800F12, "AMD EPYC 7601 32-Core Processor", 0},        // family 17h
        {"HygonGenuine", 0x00900F01, "Hygon C86 7185 32-core Processor", 0},       // another maker
        {"AuthenticAMD", 0x00100F42, "AMD Phenom(tm) II X4 940 Processor", 206},   // family 10h: a brand row
        {"AuthenticAMD", 0x00000F48, "", 92},                                      // family 0Fh: a rule
        {"CentaurHauls", 0x000006A9, "", 16},
    };
    for (const auto& c : cases) {
        SCpuRecord r;
        // The signature packs both family fields, as in the next test: 0x00A20F10 has base family
        // F and extended family A, which add to 19h, and model 1 with extended model 2, which
        // gives 21h.
        ASSERT_TRUE(ReadCpuRecord(MadeUpCpuid(c.vendor, c.signature, c.brand), r)) << c.brand;
        EXPECT_EQ(r.vendor, c.vendor);
        EXPECT_EQ(r.type, c.type) << c.vendor << " " << std::hex << c.signature << " " << c.brand;
        // MadeUpCpuid sets the FPU bit (EDX bit 0) in leaf 1, so a present coprocessor gives 3
        // whatever type was decoded.
        EXPECT_EQ(DecideFpuType(r, true), 3u) << c.brand;  // built in, whatever the type
    }
}

TEST(CpuRecord, ExtendedFamilyAndModelAdd) {
    CRecordedCpuid cpuid;
    cpuid.Set(0, 0, {1, 0x68747541, 0x444D4163, 0x69746E65});  // AuthenticAMD
    // Bits 8-11 give F and bits 20-27 give 0Ah, and these add to 25; model bits 4-7 are 0 and
    // extended model bits 16-19 are 5, which, shifted left by four, give 50h.
    cpuid.Set(1, 0, {0x00A50F00, 0, 0, 0});                     // family F + A, model 0 + 5 << 4
    SCpuRecord r;
    ASSERT_TRUE(ReadCpuRecord(cpuid, r));
    EXPECT_EQ(r.family, 25u);
    EXPECT_EQ(r.model, 0x50u);
    EXPECT_EQ(r.vendorCode, static_cast<uint32_t>(kVendorAmd));
}

// Builds a record without any CPUID data: only these fields are set and all others keep
// SCpuRecord's defaults, so DecodeCpuType sees brand index 0 and empty descriptors.
SCpuRecord Intel(uint32_t family, uint32_t model, uint32_t coresMinus1, const char* brand = "") {
    SCpuRecord r;
    r.vendor = "GenuineIntel";
    r.family = family;
    r.model = model;
    r.coresPerPackageMinus1 = coresMinus1;
    r.brand = brand;
    return r;
}

// The cases show that family 6 model 15 splits on coresPerPackageMinus1 (3 gives 165, 1 gives
// 164), that a matching brand row overrides that split (Q9550 with 1 gives 165), and that an
// unmatched brand leaves the family/model result standing.
TEST(CpuRecord, IntelFamilyModelAndBrandDecideTheType) {
    const struct {
        SCpuRecord record;
        uint32_t type;
    } cases[] = {
        {Intel(6, 15, 3), 165},
        {Intel(6, 15, 1), 164},
        {Intel(6, 15, 1, "Intel(R) Core(TM)2 Quad CPU    Q9550"), 165},
        {Intel(6, 15, 3, "Genuine Intel(R) CPU 2.40GHz"), 165},  // no row matches: family/model stands
        {Intel(6, 14, 0), 130},
        {Intel(6, 14, 1), 131},
        {Intel(6, 26, 3, "Intel(R) Core(TM) i7 CPU 920"), 173},
        {Intel(6, 99, 3), 18},
        {Intel(4, 0, 0), 11},
        {Intel(15, 2, 0), 17},
        {Intel(16, 0, 0), 90},
        {Intel(6, 42, 3, "intel(r) core(tm) i5-2500 cpu"), 189},  // the brand is compared in upper case
        {Intel(6, 28, 0, "Intel(R) Atom(TM) CPU N270"), 177},
    };
    for (const auto& c : cases) {
        SCpuRecord r = c.record;
        DecodeCpuType(r);
        EXPECT_EQ(r.type, c.type) << r.family << "/" << r.model << " " << c.record.brand;
    }
}

// The fields are given already shifted: 34u << 6 puts 34 in leaf 80000001h EBX bits 6-11, and 64u
// << 16 puts 64 in bits 16-31 of the level-2 ECX.
TEST(CpuRecord, AmdBrandIdAndCacheSize) {
    const struct {
        uint32_t family, model, brandIndex, extBrandEbx, l2Ecx;
        uint32_t type;
    } cases[] = {
        {15, 4, 12 << 5, 0, 0, 93},         // brand id from leaf 1
        {15, 4, 0, 34u << 6, 0, 94},        // brand id from leaf 80000001h EBX bits 6-11
        {15, 4, 0, 1u << 6, 0, 92},
        {6, 3, 0, 0, 64u << 16, 87},        // 64 KB level-2 cache: Duron
        {6, 4, 0, 0, 256u << 16, 26},
        {5, 8, 0, 0, 0, 85},
        {5, 2, 0, 0, 0, 24},
        {26, 2, 0, 0, 0, 0},                // no rule for the family: "Unknown"
    };
    for (const auto& c : cases) {
        SCpuRecord r;
        r.vendor = "AuthenticAMD";
        r.family = c.family;
        r.model = c.model;
        r.brandIndex = c.brandIndex;
        r.extBrandEbx = c.extBrandEbx;
        r.l2CacheEcx = c.l2Ecx;
        // Bit 31 is set here so the last check can show that DecodeCpuType leaves it on for AMD,
        // and that intelBrand stays 0 for a vendor other than Intel.
        r.features = 0x80000000u;
        DecodeCpuType(r);
        EXPECT_EQ(r.type, c.type) << c.family << "/" << c.model;
        EXPECT_EQ(r.intelBrand, 0u);
        EXPECT_EQ(r.features, 0x80000000u);  // only AMD keeps leaf 1 EDX bit 31
    }
}

// The same brand index can decode to different intelBrand values by signature: index 3 gives 256
// with 6B1h but 3 with 686h, and index 8 gives 257 with F13h but 8 with F12h.
TEST(CpuRecord, IntelBrandIndexes) {
    const struct {
        uint32_t index, signature, family, model, brand, type;
    } cases[] = {
        {1, 0x686, 6, 8, 1, 98},     {3, 0x6B1, 6, 11, 256, 98}, {3, 0x686, 6, 8, 3, 101},
        {8, 0xF13, 15, 1, 257, 106}, {8, 0xF12, 15, 1, 8, 17},   {11, 0xF12, 15, 1, 258, 105},
        {11, 0xF13, 15, 1, 11, 104}, {14, 0xF24, 15, 2, 261, 103}, {18, 0x695, 6, 9, 18, 107},
    };
    for (const auto& c : cases) {
        SCpuRecord r = Intel(c.family, c.model, 0);
        r.brandIndex = c.index;
        r.signature = c.signature;
        DecodeCpuType(r);
        EXPECT_EQ(r.intelBrand, c.brand) << c.index << " " << std::hex << c.signature;
        EXPECT_EQ(r.type, c.type) << c.index << " " << std::hex << c.signature;
    }
}

// With brand index 0 on these family-6 models the descriptors decide: 40h gives 98/259 and 44h
// gives 101/260, whatever slot the descriptor sits in.
TEST(CpuRecord, BrandIndexZeroLooksAtTheDescriptors) {
    SCpuRecord celeron = Intel(6, 5, 0);  // Pentium II by model
    celeron.descriptors[3] = 0x40;
    DecodeCpuType(celeron);
    EXPECT_EQ(celeron.type, 98u);
    EXPECT_EQ(celeron.intelBrand, 259u);

    SCpuRecord xeon = Intel(6, 7, 0);  // Pentium III
    xeon.descriptors[2] = 0x44;
    DecodeCpuType(xeon);
    EXPECT_EQ(xeon.type, 101u);
    EXPECT_EQ(xeon.intelBrand, 260u);

    SCpuRecord last = Intel(6, 7, 0);  // the last matching descriptor decides
    last.descriptors[0] = 0x44;
    last.descriptors[9] = 0x41;
    DecodeCpuType(last);
    EXPECT_EQ(last.type, 98u);
    EXPECT_EQ(last.intelBrand, 259u);

    SCpuRecord later = Intel(6, 15, 1);  // model 15: descriptors not consulted
    later.descriptors[0] = 0x40;
    DecodeCpuType(later);
    EXPECT_EQ(later.type, 164u);
}

// AL = 1 (the low byte of EAX) allows the descriptors to be read. EBX 8000007Ch and EDX 80427A0Ah
// have bit 31 set and are dropped whole. ECX gives 41h, and EAX gives 5Bh 08h 66h after its AL
// byte, which is why 41h comes first.
TEST(CpuRecord, LeafTwoRegistersWithBit31AreIgnored) {
    CRecordedCpuid cpuid = LoadCpuDump("intel-core2-quad.txt");
    cpuid.Set(2, 0, {0x66085B01, 0x8000007C, 0x00000041, 0x80427A0A});
    SCpuRecord r;
    ASSERT_TRUE(ReadCpuRecord(cpuid, r));
    EXPECT_EQ(Descriptors(r), (std::vector<uint8_t>{0x41, 0x5B, 0x08, 0x66}));
    // The record r is reused, so the empty result also shows that a second read clears the
    // descriptors from the first one.
    cpuid.Set(2, 0, {0x66085B02, 0, 0, 0x00427A0A});  // AL other than 1: nothing kept
    ASSERT_TRUE(ReadCpuRecord(cpuid, r));
    EXPECT_TRUE(Descriptors(r).empty());
}

TEST(CpuRecord, FeatureBitsAndCoprocessor) {
    SCpuRecord r = Intel(6, 15, 1);
    r.features = 0xBFEBFBFF;
    r.extFeatures = 1u << 29;
    DecodeCpuType(r);
    // Bit 32 comes from extFeatures bit 29. The low half is features masked by 16C40000h:
    // 0xBFEBFBFF & 0x16C40000 = 0x16C00000, and bit 18 stays clear because the features value
    // lacks it.
    EXPECT_EQ(CpuFeatureBits(r), (uint64_t{1} << 32) | (0xBFEBFBFFu & 0x16C40000u));
    EXPECT_EQ(DecideFpuType(r, true), 3u);
    EXPECT_EQ(DecideFpuType(r, false), 4u);
    r.features = 0;  // no FPU bit
    // Without the FPU bit in leaf 1 EDX, a reported coprocessor gives 4, just as having none does.
    EXPECT_EQ(DecideFpuType(r, true), 4u);
}

TEST(CpuRecord, BrandTrimAndFdiv) {
    // Both leading and trailing spaces go, and an all-space brand becomes empty.
    EXPECT_EQ(TrimBrand("      Intel(R) Pentium(R) 4 CPU 2.80GHz  "), "Intel(R) Pentium(R) 4 CPU 2.80GHz");
    EXPECT_EQ(TrimBrand("    "), "");
    EXPECT_FALSE(HasFdivBug());
    EXPECT_EQ(GetCpuVendorCode("CentaurHauls"), 3u);
    EXPECT_EQ(GetCpuVendorCode("GenuineTMx86"), 4u);
    // A vendor string with no known code gives 0.
    EXPECT_EQ(GetCpuVendorCode("HygonGenuine"), 0u);
    EXPECT_EQ(FindCpuBrand(3, "VIA Nehemiah"), 120u);
    EXPECT_EQ(FindCpuBrand(2, "VIA Nehemiah"), 0u);  // rows of other vendors do not count
}

// Published leaf-2 values; associativity 0Ah (2-way) and 66h-68h (4-way)
// differ from a plain range rule.
TEST(CacheDescriptor, PublishedValues) {
    // -1 marks a field the descriptor does not describe. The other numbers are the coded values
    // DescribeCacheDescriptor returns, compared as they are; 40h and FFh describe nothing at all.
    const struct {
        uint8_t d;
        int32_t associativity, level, size, trace, line, entries;
    } cases[] = {
        {0x01, 1, -1, -1, -1, -1, 5}, {0x02, 1, -1, -1, -1, -1, 1}, {0x04, 1, -1, -1, -1, -1, 3},
        {0x06, 1, 1, 3, -1, 2, -1},   {0x0A, -1, 1, 3, -1, 2, -1},  {0x0C, 1, 1, 4, -1, 2, -1},
        {0x41, 1, 2, 7, -1, 2, -1},   {0x45, 1, 2, 11, -1, 2, -1},  {0x5D, -1, -1, -1, -1, -1, 8},
        {0x66, 1, 1, 3, -1, 3, -1},   {0x68, 1, 1, 5, -1, 3, -1},   {0x70, 2, 4, -1, 1, -1, -1},
        {0x72, 2, 4, -1, 3, -1, -1},  {0x7C, 2, 2, 10, -1, 3, -1},  {0x7F, -1, 2, -1, -1, -1, -1},
        {0x85, 2, 2, 11, -1, 2, -1},  {0x40, -1, -1, -1, -1, -1, -1}, {0xFF, -1, -1, -1, -1, -1, -1},
    };
    for (const auto& c : cases) {
        const SCacheDescription d = DescribeCacheDescriptor(c.d);
        EXPECT_EQ(d.associativity, c.associativity) << std::hex << int(c.d);
        EXPECT_EQ(d.level, c.level) << std::hex << int(c.d);
        EXPECT_EQ(d.size, c.size) << std::hex << int(c.d);
        EXPECT_EQ(d.traceSize, c.trace) << std::hex << int(c.d);
        EXPECT_EQ(d.lineSize, c.line) << std::hex << int(c.d);
        EXPECT_EQ(d.entries, c.entries) << std::hex << int(c.d);
    }
}

TEST(CpuidDump, ParsesOnlyTheFirstProcessorAndSkipsNoise) {
    CRecordedCpuid cpuid;
    // Parsing stops at "CPU 1:", so leaf 0 keeps EAX 1 rather than 9. The "garbage" line is
    // skipped, and the leaf-1 line that gives only EAX is not stored, so leaf 1 reads 0. A leaf
    // never stored, such as 80000000h, reads as zero.
    EXPECT_EQ(cpuid.ParseDump("CPU 0:\n   0x00000000 0x00: eax=0x00000001 ebx=0x1 ecx=0x2 edx=0x3\n"
                              "garbage 0x1 line\n   0x00000001 0x00: eax=0x5\n"
                              "CPU 1:\n   0x00000000 0x00: eax=0x00000009 ebx=0x1 ecx=0x2 edx=0x3\n"),
              1);
    EXPECT_EQ(cpuid.Query(0).eax, 1u);
    EXPECT_EQ(cpuid.Query(1).eax, 0u);
    EXPECT_EQ(cpuid.Query(0x80000000u).eax, 0u);
}

}  // namespace
