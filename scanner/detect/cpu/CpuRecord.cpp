/*
 * Reads a processor's CPUID leaves into an SCpuRecord and decodes from them a type number, an
 * Intel brand value and flags. ReadCpuRecord resets the record and reads basic leaves up to the
 * reported maximum. It reads extended leaves when their maximum looks valid, then calls
 * DecodeCpuType. Decoding runs in stages that may each overwrite r.type: family and model per
 * vendor, then Intel's brand index, then a match of the brand string in kCpuBrandTable, which wins
 * whenever a row matches. DecideFpuType, TrimBrand and CpuFeatureBits derive further values from a
 * filled record.
 */
#include "detect/cpu/CpuRecord.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "detect/cpu/CpuBrandTable.h"
#include "detect/cpu/Cpuid.h"

namespace {

constexpr uint32_t kLeafExtMax = 0x80000000u;
constexpr uint32_t kLeafExtFeatures = 0x80000001u;
constexpr uint32_t kLeafBrandFirst = 0x80000002u;
constexpr uint32_t kLeafBrandLast = 0x80000004u;
constexpr uint32_t kLeafL2Cache = 0x80000006u;
constexpr uint32_t kLeafAddressSizes = 0x80000008u;

// Takes count bits starting at bit low. count must stay below 32, since 1u << 32 is undefined; the
// calls here use 4 to 8.
uint32_t Bits(uint32_t value, unsigned low, unsigned count) { return (value >> low) & ((1u << count) - 1u); }

// Cuts the text at the first NUL; a string without one is kept whole.
std::string UpToNul(const std::string& text) { return text.substr(0, text.find('\0')); }

// Writes the register's four bytes low byte first, the order in which its descriptor bytes are
// laid out.
void PutLittleEndian(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// A leaf-2 register holds descriptors only while its bit 31 is clear.
void ReadCacheDescriptors(const SCpuidRegs& leaf2, SCpuRecord& record) {
    // The low byte of EAX is how many times leaf 2 must be queried. Only a count of 1 is handled;
    // any other count reads no descriptors. That count byte is masked out of EAX below, since it
    // is not a descriptor.
    if ((leaf2.eax & 0xFFu) != 1) return;
    const uint32_t registers[] = {leaf2.edx, leaf2.ecx, leaf2.ebx, leaf2.eax & ~0xFFu};
    // Slots in record.descriptors follow EDX, ECX, EBX, EAX, four bytes each. A register with bit
    // 31 set leaves its four slots untouched.
    for (size_t i = 0; i < 4; ++i)
        if ((registers[i] & 0x80000000u) == 0) PutLittleEndian(record.descriptors + 4 * i, registers[i]);
}

uint32_t IntelFamily6Type(const SCpuRecord& r) {
    switch (r.model) {
        case 1: case 2: return 14;
        case 3: case 4: case 5: case 6: return 15;
        case 7: case 8: case 10: case 11: return 16;
        case 9: case 13: return 91;
        // Models 14 and 15 split on the cores-minus-one field read from leaf 4.
        case 14: return r.coresPerPackageMinus1 > 0 ? 131 : 130;
        case 15: return r.coresPerPackageMinus1 == 3 ? 165 : 164;
        case 22: return 98;
        case 23: return 172;
        case 26: case 42: case 44: return 173;
        case 28: return 177;
        case 29: return 105;
        case 30: return 189;
        case 37: return 196;
        default: return 18;
    }
}

void DecodeIntel(SCpuRecord& r) {
    switch (r.family) {
        case 4: r.type = 11; break;
        case 5:
            r.type = 13;
            if (HasFdivBug()) r.special = "FDIV Bug";
            break;
        case 6: r.type = IntelFamily6Type(r); break;
        case 7: r.type = 89; break;
        case 15: r.type = 17; break;
        default: r.type = r.family < 16 ? 18 : 90; break;
    }
}

void DecodeAmd(SCpuRecord& r) {
    // For AMD, cores minus one comes from leaf 80000008h ECX and replaces any value read from leaf
    // 4.
    r.coresPerPackageMinus1 = r.coresMinus1;
    switch (r.family) {
        case 4: r.type = 23; break;
        case 5:
            if (r.model == 8) r.type = 85;
            else if (r.model == 9) r.type = 86;
            else r.type = r.model >= 6 ? 25 : 24;
            break;
        // Bits 31-16 of leaf 80000006h ECX give the L2 size in KB, so an L2 below 256 KB selects
        // 87.
        case 6: r.type = (r.l2CacheEcx >> 16) < 256 ? 87 : 26; break;
        case 15: {
            r.type = 92;
            // A nonzero leaf-1 brand index shifted right by 5 gives the brand id; when the index
            // is zero, bits 6-11 of extended leaf EBX give it instead.
            const uint32_t brandId = r.brandIndex != 0 ? r.brandIndex >> 5 : Bits(r.extBrandEbx, 6, 6);
            switch (brandId) {
                case 12: case 14: case 15: case 16: case 18: case 19: case 20: case 22: case 23: r.type = 93; break;
                case 33: case 34: case 35: r.type = 94; break;
                default: break;
            }
            break;
        }
        default: break;
    }
}

void DecodeOtherVendor(SCpuRecord& r) {
    if (r.family == 4) r.type = 11;
    else if (r.family == 5) r.type = 13;
    else if (r.family == 6) r.type = 16;
}

// Brand index 0: the cache descriptors tell Celeron and Xeon parts apart.
void DecodeBrandFromDescriptors(SCpuRecord& r) {
    // Only families below 6, and family-6 models below 9 or equal to 10 or 11, are examined; all
    // others return unchanged.
    if (!(r.family < 6 || (r.family == 6 && (r.model < 9 || r.model == 10 || r.model == 11)))) return;
    // Every descriptor byte is checked, and a later match overwrites an earlier one, so the last
    // matching byte decides.
    for (uint8_t d : r.descriptors) {
        switch (d) {
            case 0x40: case 0x41: case 0x79:
                r.intelBrand = 259;
                r.type = 98;
                break;
            case 0x23: case 0x25: case 0x29: case 0x44: case 0x45: case 0x7C: case 0x84: case 0x85:
                r.intelBrand = 260;
                // The Xeon-side type depends on the family-6 type already set: 15 gives 100, 16
                // gives 101, anything else gives 104.
                r.type = r.type == 15 ? 100 : r.type == 16 ? 101 : 104;
                break;
            default: break;
        }
    }
}

}  // namespace

uint32_t GetCpuVendorCode(const std::string& vendor) {
    if (vendor == "GenuineIntel") return kVendorIntel;
    if (vendor == "AuthenticAMD") return kVendorAmd;
    if (vendor == "CentaurHauls") return kVendorCentaur;
    if (vendor == "GenuineTMx86") return kVendorTransmeta;
    return kVendorOther;
}

bool HasFdivBug() {
    // volatile keeps the division at run time, on the processor's own FPU. With these operands the
    // remainder is 0 on a correct divider, and reaching 1.0 marks the flawed Pentium divider.
    volatile double x = 4195835.0;
    volatile double y = 3145727.0;
    return x - (x / y) * y >= 1.0;
}

uint32_t FindCpuBrand(uint32_t vendorCode, const std::string& brand) {
    // Matching runs against the uppercased brand, so table text holding lowercase letters can
    // never match.
    std::string upper = brand;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // The first row of this vendor whose text appears anywhere in the brand wins, so table order
    // decides between overlapping texts.
    for (const SCpuBrandRow& row : kCpuBrandTable)
        if (row.vendor == vendorCode && upper.find(row.text) != std::string::npos) return row.type;
    return 0;
}

void DecodeIntelBrandIndex(SCpuRecord& r) {
    // intelBrand starts as the raw index. Some cases below replace it with values of 256 and
    // above, chosen by the signature.
    r.intelBrand = r.brandIndex;
    const uint32_t sig = r.signature;
    switch (r.brandIndex) {
        case 0: DecodeBrandFromDescriptors(r); break;
        case 1: case 10: case 20: r.type = 98; break;
        case 3:
            // Compares the whole leaf-1 EAX, stepping included, so only these two exact signatures
            // take the first branch.
            if (sig == 0x6B1 || sig == 0x695) {
                r.intelBrand = 256;
                r.type = 98;
            } else {
                r.type = 101;
            }
            break;
        case 6: case 22: r.type = 91; break;
        case 7: case 15: case 19: case 23: r.type = 99; break;
        case 8:
            if (sig >= 0xF13) {  // unsigned: a "negative" signature counts as above
                r.intelBrand = 257;
                r.type = 106;
            }
            break;
        case 11:
            if (sig < 0xF13) {
                r.intelBrand = 258;
                r.type = 105;
            } else {
                r.type = 104;
            }
            break;
        case 12: r.type = 105; break;
        case 14:
            if (sig < 0xF13) {
                r.type = 104;
            } else {
                r.intelBrand = 261;
                r.type = 103;
            }
            break;
        case 17: case 21: r.type = 106; break;
        case 18: r.type = 107; break;
        default: break;
    }
}

void DecodeCpuType(SCpuRecord& r) {
    if (r.vendor.empty()) return;
    r.vendorCode = GetCpuVendorCode(r.vendor);
    switch (r.vendorCode) {
        case kVendorIntel: DecodeIntel(r); break;
        case kVendorAmd: DecodeAmd(r); break;
        default: DecodeOtherVendor(r); break;
    }
    // Bit 31 of leaf-1 EDX is kept only for AMD and cleared for every other vendor.
    if (r.vendorCode != kVendorAmd) r.features &= ~0x80000000u;
    // Bit 29 of extended leaf EDX is long mode, recorded as the 64-bit flag.
    if (r.extFeatures & (1u << 29)) r.flags |= SCpuRecord::kFlag64Bit;
    // Brand indexes are Intel's: other makers' leaf 1 EBX low byte means something else.
    if (r.vendorCode == kVendorIntel) DecodeIntelBrandIndex(r);
    // A brand-table match overrides every earlier type; no match (0) keeps the decoded type.
    if (uint32_t type = FindCpuBrand(r.vendorCode, r.brand)) r.type = type;
}

bool ReadCpuRecord(const CCpuidSource& cpuid, SCpuRecord& r) {
    // The reset comes first, so an early return leaves no values from an earlier call.
    r = SCpuRecord();
    if (!cpuid.IsAvailable()) return false;
    const SCpuidRegs leaf0 = cpuid.Query(0);
    const uint32_t maxBasic = leaf0.eax;
    r.vendor = UpToNul(CpuidText(leaf0.ebx, leaf0.edx, leaf0.ecx));
    if (maxBasic >= 1) {
        const SCpuidRegs leaf1 = cpuid.Query(1);
        r.signature = leaf1.eax;
        r.features = leaf1.edx;
        r.featuresEcx = leaf1.ecx;
        r.logicalPerPackage = Bits(leaf1.ebx, 16, 8);
        r.initialApicId = Bits(leaf1.ebx, 24, 8);
        r.brandIndex = Bits(leaf1.ebx, 0, 8);
        r.stepping = Bits(leaf1.eax, 0, 4);
        // Extended model is shifted above the base model, and extended family is added to base
        // family. For example, EAX 0x000306A9 gives model 0x3A (58) and family 6, while EAX
        // 0x00A00F11 gives family 15 + 10 = 25.
        r.model = Bits(leaf1.eax, 4, 4) + (Bits(leaf1.eax, 16, 4) << 4);
        r.family = Bits(leaf1.eax, 8, 4) + Bits(leaf1.eax, 20, 8);
    }
    if (maxBasic >= 2) ReadCacheDescriptors(cpuid.Query(2), r);
    // Leaf 3 is read only when leaf-1 EDX bit 18, the processor serial number, is set.
    if (maxBasic >= 3 && (r.features & (1u << 18))) {
        const SCpuidRegs leaf3 = cpuid.Query(3);
        r.serialEcx = leaf3.ecx;
        r.serialEdx = leaf3.edx;
    }
    // Bits 26-31 of leaf 4, subleaf 0, EAX give the cores per package minus one.
    if (maxBasic >= 4) r.coresPerPackageMinus1 = Bits(cpuid.Query(4, 0).eax, 26, 6);

    const uint32_t maxExt = cpuid.Query(kLeafExtMax).eax;
    // Extended leaves are used only when the reported maximum lies in 80000001h to 8000FFFFh; any
    // other value counts as no extended leaves.
    if (maxExt >= kLeafExtFeatures && maxExt < kLeafExtMax + 0x10000u) {
        const SCpuidRegs ext1 = cpuid.Query(kLeafExtFeatures);
        r.extFeatures = ext1.edx;
        r.extBrandEbx = ext1.ebx;
        if (maxExt >= kLeafBrandLast) {
            std::string brand;
            for (uint32_t leaf = kLeafBrandFirst; leaf <= kLeafBrandLast; ++leaf) {
                const SCpuidRegs b = cpuid.Query(leaf);
                brand += CpuidText(b.eax, b.ebx, b.ecx);
                // Only EDX's four characters are kept from the second text, so each leaf adds 16
                // characters, 48 in all.
                brand += CpuidText(b.edx, 0, 0).substr(0, 4);
            }
            r.brand = UpToNul(brand);
        }
        if (maxExt >= kLeafL2Cache) r.l2CacheEcx = cpuid.Query(kLeafL2Cache).ecx;
        // Bits 0-7 of leaf 80000008h ECX give the core count minus one.
        if (maxExt >= kLeafAddressSizes) r.coresMinus1 = Bits(cpuid.Query(kLeafAddressSizes).ecx, 0, 8);
    }
    DecodeCpuType(r);
    return true;
}

uint32_t DecideFpuType(const SCpuRecord& r, bool coprocessor) {
    // The FPU counts as built in only with a coprocessor present, and then only with no vendor
    // string or with leaf-1 EDX bit 0 set.
    const bool builtIn = (r.vendor.empty() || (r.features & 1u)) && coprocessor;
    if (!builtIn) return 4;
    // Any vendor string gives 3; without one, only the listed types give 3 and the rest give 0.
    if (!r.vendor.empty() || r.type == 10 || r.type == 11 || r.type == 12 || r.type == 23) return 3;
    return 0;
}

std::string TrimBrand(const std::string& brand) {
    const size_t first = brand.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    // For example, "  Intel  " gives "Intel"; an empty or all-space brand gives an empty string.
    return brand.substr(first, brand.find_last_not_of(' ') - first + 1);
}

uint64_t CpuFeatureBits(const SCpuRecord& r) {
    // Keeps only the leaf-1 EDX bits inside this mask, and adds bit 32 when the 64-bit flag is
    // set.
    uint64_t bits = r.features & 0x96C40000u;
    if (r.flags & SCpuRecord::kFlag64Bit) bits |= uint64_t{1} << 32;
    return bits;
}
