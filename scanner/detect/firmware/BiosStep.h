// The BIOS step's decisions over the BIOS image, the SMBIOS source and the
// registry values the Windows detector read: everything it stores in
// hwBiosData, in the step's order.
#pragma once
#include <cstdint>
#include <string>

class CHwRoot;

struct SBiosRegistryValues {
    std::string identifier;         // "Identifier"
    std::string systemBiosVersion;  // "SystemBiosVersion"
    std::string systemBiosDate;     // "SystemBiosDate"
    std::string videoBiosVersion;   // "VideoBiosVersion"
};

struct SBiosStepSwitches {
    bool pnp = true;            // hardware test 1
    bool smbios = true;         // test 30
    bool extensions = true;     // test 29
    bool kestonAssetTag = true; // test 31
};

// Reads the registry value "Identifier" once more (step 7).
using ReadIdentifierFn = std::string (*)();

class CBiosStep {
public:
    explicit CBiosStep(CHwRoot& store) : m_Store(store) {}

    void Run(const SBiosRegistryValues& registry, const SBiosStepSwitches& on, ReadIdentifierFn readIdentifier);

    void StoreRegistryValues(const SBiosRegistryValues& registry);
    void DetectMachineBrand();
    void DetectRomDate();
    void DetectBiosVendorLine();
    void DetectPnpBios();
    void DecodeSmbios();
    void DetectBiosExtensions();
    // No image says nothing about ACPI (no source could read memory: 64-bit
    // Windows, no rights): nothing is stored then, not "not supported".
    void DetectAcpi();
    void DetectAssetTag(bool smbiosAllowed, bool kestonAllowed);

private:
    void AddMachineDescription(const std::string& text);

    CHwRoot& m_Store;
};
