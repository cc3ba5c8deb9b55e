// What CPUID tells about one processor, and the decisions taken from it:
// vendor, type code, brand, coprocessor. Platform-neutral: the leaves come
// from a CCpuidSource.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class CCpuidSource;

enum ECpuVendor : uint32_t {
    kVendorOther = 0,
    kVendorIntel = 1,
    kVendorAmd = 2,
    kVendorCentaur = 3,
    kVendorTransmeta = 4,
};

struct SCpuRecord {
    static constexpr size_t kDescriptorBytes = 100;
    static constexpr uint32_t kFlag64Bit = 1;

    uint32_t type = 0;       // value of hwCPUType's enumeration
    uint32_t signature = 0;  // leaf 1 EAX
    uint32_t features = 0;   // leaf 1 EDX
    uint32_t flags = 0;      // kFlag64Bit
    uint32_t featuresEcx = 0;
    uint32_t logicalPerPackage = 0;  // leaf 1 EBX bits 16-23
    uint32_t stepping = 0;
    uint32_t model = 0;
    uint32_t family = 0;
    uint32_t brandIndex = 0;              // leaf 1 EBX bits 0-7
    uint32_t coresPerPackageMinus1 = 0;   // leaf 4 EAX bits 26-31
    uint32_t coresMinus1 = 0;             // leaf 80000008h ECX bits 0-7
    uint32_t intelBrand = 0;
    std::string vendor;
    std::string special;
    uint32_t serialEcx = 0;  // leaf 3
    uint32_t serialEdx = 0;
    uint32_t extFeatures = 0;  // leaf 80000001h EDX
    uint8_t descriptors[kDescriptorBytes] = {};
    uint32_t fpuType = 0;  // hwLegacyFPUType
    std::string brand;     // leaves 80000002h-80000004h, up to the first NUL
    uint32_t vendorCode = kVendorOther;
    uint32_t l2CacheEcx = 0;  // leaf 80000006h ECX
    uint32_t extBrandEbx = 0;  // leaf 80000001h EBX
    uint32_t initialApicId = 0;  // leaf 1 EBX bits 24-31
};

// Reads the leaves into a zeroed record and decodes it; false without
// CPUID. The type stays 0 "Unknown" unless a rule or brand row names the
// processor: a starting "i486" would label every newer make as one.
bool ReadCpuRecord(const CCpuidSource& cpuid, SCpuRecord& record);
void DecodeCpuType(SCpuRecord& record);
void DecodeIntelBrandIndex(SCpuRecord& record);
// The type of the first brand-table row of the vendor found in the brand; 0 for none.
uint32_t FindCpuBrand(uint32_t vendorCode, const std::string& brand);
uint32_t GetCpuVendorCode(const std::string& vendor);
// The published Pentium division test.
bool HasFdivBug();
// Coprocessor type after identification: 3 "Built in", 4 "None" or 0.
uint32_t DecideFpuType(const SCpuRecord& record, bool coprocessor);
// The brand string without leading and trailing blanks.
std::string TrimBrand(const std::string& brand);
// hwCPUIntelFeatures: the kept leaf 1 EDX bits, bit 32 for 64-bit capable.
uint64_t CpuFeatureBits(const SCpuRecord& record);
