// The driver pass: installs the driver for one short pass, reads the PCI
// headers, EISA slots, BIOS memory, SMBIOS table and Keston asset strings
// into the store, and removes the driver again. The service and device
// calls go through IDriverPlatform, so the decisions run on a fake driver.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CDriverPassStore;

// What the pass does: bit 0 option ROMs, 1 the E0000h segment, 2 the
// F0000h segment, 3 SMBIOS, 4 the Keston BIOS strings.
class CWin32DrvFlags {
public:
    enum EBit : uint32_t { kOptionRoms = 0, kSegmentE000 = 1, kSegmentF000 = 2, kSmbios = 3, kKeston = 4 };
    void Set(EBit bit) { m_Bits |= 1u << bit; }
    bool IsSet(EBit bit) const { return (m_Bits >> bit) & 1u; }
    uint32_t GetBits() const { return m_Bits; }

private:
    uint32_t m_Bits = 0;
};

class IDriverPlatform {
public:
    virtual ~IDriverPlatform() = default;
    virtual void SwitchUserContext(bool toSystem) = 0;
    virtual bool OpenServiceManager() = 0;
    virtual void CloseServiceManager() = 0;
    // Stops and deletes the service "morvik" when it exists.
    virtual void RemoveService() = 0;
    virtual bool CreateAndStartService(const std::string& driverPath) = 0;
    // 0 on success, else the system error code.
    virtual uint32_t OpenDevice() = 0;
    virtual bool DefineDosName() = 0;
    virtual void RemoveDosName() = 0;
    virtual void CloseDevice() = 0;
    // Bytes returned; 0 when the request fails or the device is not open.
    virtual uint32_t Control(uint32_t code, const void* input, uint32_t inputLength, void* output,
                             uint32_t outputLength) = 0;
    virtual void DeleteDriverFile(const std::string& path) = 0;
    virtual bool IsServerEdition() = 0;
};

using DriverProgressFn = void (*)(const char* messageId, void* context);

class CDriverPass {
public:
    static constexpr uint32_t kBusBufferSize = 32 * 1024;
    static constexpr uint32_t kSmbiosBufferSize = 32 * 1024;

    CDriverPass(IDriverPlatform& platform, CDriverPassStore& store) : m_Platform(platform), m_Store(store) {}
    ~CDriverPass() { UnloadHardwareDriver(); }
    CDriverPass(const CDriverPass&) = delete;
    CDriverPass& operator=(const CDriverPass&) = delete;

    void RunDriverPass(const std::string& driverPath, CWin32DrvFlags flags, DriverProgressFn progress,
                       void* context);
    // Each part runs once however often it is called; after the pass (at
    // exit) with the service's own rights.
    void UnloadHardwareDriver();
    // The text the BIOS service gave for the function, or empty.
    std::string GetKestonBiosString(uint32_t function);

    // Whether an SMBIOS copy carries a real asset tag (the SMBIOS decoder's
    // answer); without one the Keston strings are always read.
    std::function<bool(const std::vector<uint8_t>&)> m_HasAssetTag;

private:
    class CInPass;
    void UnloadParts();
    void Install(const std::string& driverPath);
    void ReadBusRecords(uint32_t code);
    // True when the SMBIOS table carried an asset tag.
    bool ReadBiosMemory(CWin32DrvFlags flags);
    bool ReadSmbios();
    void ReadMemoryIntoImage(uint32_t address, uint32_t length, uint32_t requestFlags, uint32_t imageOffset);
    void ReadKestonStrings();

    IDriverPlatform& m_Platform;
    CDriverPassStore& m_Store;
    std::string m_DriverPath;
    bool m_DeviceOpen = false;
    bool m_DosNameDefined = false;
    bool m_ServiceManagerOpen = false;
    bool m_InPass = false;
};
