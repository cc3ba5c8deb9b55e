/*
 * Writes one decoded SCpuRecord as the values of a processor instance: identity, feature bitmaps,
 * the Intel serial and brand, the overdrive and dual flags, and one cache-information child per
 * descriptor byte. Coprocessor values are stored once, without an instance, for the first
 * processor. The rated speed is copied separately from an SMBIOS processor entry, unless the
 * SMBIOS system strings mark a known virtual machine.
 */
#include "detect/cpu/CpuStore.h"

#include <memory>

#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/Parameters.h"
#include "core/TextHelpers.h"
#include "detect/cpu/CacheDescriptor.h"

namespace {

// Definition ids.
constexpr int32_t kIdCPUType = 0x1010;
constexpr int32_t kIdCPUVendor = 0x1390;
constexpr int32_t kIdCPUSpecial = 0x1394;
constexpr int32_t kIdCPUDescription = 0x15C3;
constexpr int32_t kIdCPUModel = 0x1391;
constexpr int32_t kIdCPUFamily = 0x1392;
constexpr int32_t kIdCPUStepping = 0x1393;
constexpr int32_t kIdCPUIntelFeatures = 0x1395;
constexpr int32_t kIdCPUIntelExtendedFeatures = 0x1754;
constexpr int32_t kIdCPUSerialNo = 0x1016;
constexpr int32_t kIdCPUIntelBrand = 0x138C;
constexpr int32_t kIdCPUOverdrive = 0x1396;
constexpr int32_t kIdCPUDual = 0x1397;
constexpr int32_t kIdLegacyFPUType = 0x1011;
constexpr int32_t kIdLegacyFPUBiosFlagSet = 0x139A;
constexpr int32_t kIdCPUCacheInformation = 0x15BC;
constexpr int32_t kIdCPUSpeedRated = 0x138F;
constexpr int32_t kIdSmbiosCurrentSpeedMHz = 0x148C;
constexpr int32_t kIdSmbiosSystemManufacturer = 0x146B;
constexpr int32_t kIdSmbiosSystemProductName = 0x146C;
constexpr int32_t kIdSmbiosSystemVersion = 0x146D;

constexpr uint32_t kFeatureSerialNumber = 1u << 18;

bool IsVirtualPcSmbios(const CHwRoot& store) {
    // All three system strings must match exactly, and each is read without an instance.
    return store.GetValueText(kIdSmbiosSystemManufacturer, nullptr) == "Microsoft Corporation" &&
           store.GetValueText(kIdSmbiosSystemProductName, nullptr) == "Virtual Machine" &&
           store.GetValueText(kIdSmbiosSystemVersion, nullptr) == "5.0";
}

}  // namespace

void StoreCpuValues(CHwRoot& store, const CHwIndex& cpu, const SCpuRecord& record) {
    // Instance 0 at position 1 marks the first processor.
    const bool first = cpu.GetAt(1) == 0;
    store.AddEnum(kIdCPUType, &cpu, static_cast<int32_t>(record.type));
    store.AddString(kIdCPUVendor, &cpu, record.vendor);
    if (!record.special.empty()) store.AddString(kIdCPUSpecial, &cpu, record.special);
    const std::string brand = TrimBrand(record.brand);
    // The brand is trimmed first, so a brand of only blanks stores nothing.
    if (!brand.empty()) store.AddString(kIdCPUDescription, &cpu, brand);
    store.AddInt(kIdCPUModel, &cpu, record.model);
    store.AddInt(kIdCPUFamily, &cpu, record.family);
    store.AddInt(kIdCPUStepping, &cpu, record.stepping);
    store.AddBitmap(kIdCPUIntelFeatures, &cpu, static_cast<int64_t>(CpuFeatureBits(record)));
    // Only the 0x180 bits are kept, and when both are clear nothing is stored.
    if (const uint32_t extended = record.featuresEcx & 0x180u) store.AddBitmap(kIdCPUIntelExtendedFeatures, &cpu, extended);
    const bool intel = record.vendorCode == kVendorIntel;
    if (intel && (record.features & kFeatureSerialNumber))
        store.AddString(kIdCPUSerialNo, &cpu,
                        FormatCpuSerialNumber(record.signature, record.serialEdx, record.serialEcx));
    if (intel && record.intelBrand != 0) store.AddEnum(kIdCPUIntelBrand, &cpu, static_cast<int32_t>(record.intelBrand));
    // This is the processor-type field, bits 12-13. Signature 0x1632 gives 1, so Overdrive is 1
    // and Dual is 0. Types 0 and 3 store 0 for both.
    const uint32_t processorType = (record.signature >> 12) & 3u;
    store.AddEnum(kIdCPUOverdrive, &cpu, processorType == 1 ? 1 : 0);
    store.AddEnum(kIdCPUDual, &cpu, processorType == 2 ? 1 : 0);
    if (first) {
        store.AddEnum(kIdLegacyFPUType, nullptr, static_cast<int32_t>(record.fpuType));
        // Set unless the type is 4 "None", so types 3 and 0 both store 1.
        store.AddEnum(kIdLegacyFPUBiosFlagSet, nullptr, record.fpuType != 4 ? 1 : 0);
    }
    for (uint8_t descriptor : record.descriptors) {
        // Each non-zero byte gets its own instance, repeats included. A null NewInstance is
        // skipped.
        if (descriptor == 0) continue;
        std::unique_ptr<CHwIndex> cache = store.NewInstance(kIdCPUCacheInformation, &cpu);
        if (cache) StoreCacheDescriptor(store, descriptor, *cache);
    }
}

bool CopySmbiosRatedSpeed(CHwRoot& store, const CHwIndex& smbios, const CHwIndex& cpu) {
    CParameters speed;
    if (!store.GetValue(kIdSmbiosCurrentSpeedMHz, &smbios, speed)) return false;
    // The virtual-machine check is made only after an SMBIOS speed was found.
    if (IsVirtualPcSmbios(store)) return false;
    store.AddInt(kIdCPUSpeedRated, &cpu, speed.GetInt64());
    return true;
}
