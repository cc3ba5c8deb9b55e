/*
 * Runs one short driver pass through IDriverPlatform inside a system context. Install opens the
 * service manager, replaces and starts the service and opens the device, defining a DOS name when
 * the device is not found at first. The pass then reads PCI and EISA records, BIOS memory with
 * SMBIOS when any of those flags is set, and the vendor strings unless SMBIOS already gave an
 * asset tag. Everything read goes to CDriverPassStore. Four members record what Install set up, so
 * UnloadParts undoes each part once; m_InPass tells UnloadHardwareDriver whether a system context
 * is already held.
 */
#include "detect/firmware/DriverPass.h"

#include <algorithm>
#include <cstring>

#include "detect/detector/DetectorHost.h"
#include "detect/firmware/DriverPassStore.h"

#include "MorvikChecks.h"

namespace {

constexpr uint32_t kErrorFileNotFound = 2;

// A null progress callback is simply skipped.
void Progress(DriverProgressFn progress, void* context, const char* id) {
    if (progress) progress(id, context);
}

}  // namespace

// Marks the pass as running for its whole length, whichever way it ends.
class CDriverPass::CInPass {
public:
    // RAII guard: the destructor clears the flag even when the pass ends by an exception, so a
    // later UnloadHardwareDriver takes the system context itself.
    explicit CInPass(bool& flag) : m_Flag(flag) { m_Flag = true; }
    ~CInPass() { m_Flag = false; }
    CInPass(const CInPass&) = delete;
    CInPass& operator=(const CInPass&) = delete;

private:
    bool& m_Flag;
};

void CDriverPass::RunDriverPass(const std::string& driverPath, CWin32DrvFlags flags, DriverProgressFn progress,
                                void* context) {
    // The system scope is declared before the guard, so the guard is destroyed first and the
    // context outlives the flag.
    CSystemContextScope system(m_Platform);
    CInPass inPass(m_InPass);
    Progress(progress, context, "msg_vdd_Init");
    Install(driverPath);
    Progress(progress, context, "msg_vdd_PCI");
    ReadBusRecords(IOCTL_MORVIK_GET_PCI_HEADERS);
    Progress(progress, context, "msg_vdd_EISA");
    ReadBusRecords(IOCTL_MORVIK_GET_EISA_DATA);
    if (flags.IsSet(CWin32DrvFlags::kOptionRoms) || flags.IsSet(CWin32DrvFlags::kSegmentF000) ||
        flags.IsSet(CWin32DrvFlags::kSmbios)) {
        Progress(progress, context, "msg_vdd_BIOS");
        // When SMBIOS carried an asset tag, the vendor strings are not read.
        if (ReadBiosMemory(flags)) {
            UnloadHardwareDriver();
            return;
        }
    }
    if (flags.IsSet(CWin32DrvFlags::kKeston)) {
        Progress(progress, context, "msg_vdd_Keston");
        ReadKestonStrings();
    }
    UnloadHardwareDriver();
}

void CDriverPass::Install(const std::string& driverPath) {
    m_DriverPath = driverPath;
    // Even without the service manager the device is still opened, in case the device is already
    // present.
    m_ServiceManagerOpen = m_Platform.OpenServiceManager();
    if (m_ServiceManagerOpen) {
        m_Platform.RemoveService();
        m_Platform.CreateAndStartService(driverPath);
    }
    uint32_t error = m_Platform.OpenDevice();
    // Only file-not-found (2) leads to defining the DOS name and retrying once; the flag is set
    // only when defining succeeds, so cleanup removes only what exists.
    if (error == kErrorFileNotFound && m_Platform.DefineDosName()) {
        m_DosNameDefined = true;
        error = m_Platform.OpenDevice();
    }
    m_DeviceOpen = error == 0;
}

void CDriverPass::ReadBusRecords(uint32_t code) {
    std::vector<uint8_t> buffer(kBusBufferSize);
    // The byte count from Control is clamped to the buffer size before any records are appended.
    const uint32_t got = std::min(m_Platform.Control(code, nullptr, 0, buffer.data(), kBusBufferSize), kBusBufferSize);
    if (code == IOCTL_MORVIK_GET_PCI_HEADERS)
        m_Store.AppendPciRecords(buffer.data(), got);
    else
        m_Store.AppendEisaRecords(buffer.data(), got);
}

bool CDriverPass::ReadBiosMemory(CWin32DrvFlags flags) {
    bool assetTag = false;
    if (flags.IsSet(CWin32DrvFlags::kSmbios)) assetTag = ReadSmbios();
    if (flags.IsSet(CWin32DrvFlags::kOptionRoms))
        ReadMemoryIntoImage(0xC0000, 0x30000, MORVIK_MEMORY_FLAG_OPTION_ROMS, 0);
    // Image offsets are relative to C0000h, so E0000h maps to 0x20000 and F0000h to 0x30000.
    if (flags.IsSet(CWin32DrvFlags::kSegmentE000)) ReadMemoryIntoImage(0xE0000, 0x10000, 0, 0x20000);
    if (flags.IsSet(CWin32DrvFlags::kSegmentF000)) ReadMemoryIntoImage(0xF0000, 0x10000, 0, 0x30000);
    return assetTag;
}

bool CDriverPass::ReadSmbios() {
    std::vector<uint8_t> buffer(kSmbiosBufferSize);
    const uint32_t got = m_Platform.Control(IOCTL_MORVIK_GET_SMBIOS, nullptr, 0, buffer.data(), kSmbiosBufferSize);
    // The entry and exactly as much table as it announces.
    if (got < MORVIK_SMBIOS_ENTRY_SIZE || got > kSmbiosBufferSize) return false;
    // Bytes 22 and 23 of the entry form the little-endian table length; the buffer is then cut to
    // the entry plus that length.
    const uint32_t tableLength = uint32_t(buffer[22]) | uint32_t(buffer[23]) << 8;
    if (MORVIK_SMBIOS_ENTRY_SIZE + tableLength > got) return false;
    buffer.resize(MORVIK_SMBIOS_ENTRY_SIZE + tableLength);
    m_Store.SetSmbiosCopy(buffer, ESmbiosCopySource::kDriver);
    // Without an m_HasAssetTag callback the result is false, so the vendor strings are read.
    return m_HasAssetTag && m_HasAssetTag(m_Store.GetSmbiosCopy());
}

void CDriverPass::ReadMemoryIntoImage(uint32_t address, uint32_t length, uint32_t requestFlags,
                                      uint32_t imageOffset) {
    uint8_t request[MORVIK_MEMORY_REQUEST_SIZE];
    MorvikWriteU32(request, address);
    MorvikWriteU32(request + 4, length);
    MorvikWriteU32(request + 8, requestFlags);
    std::vector<uint8_t> output(length);
    const uint32_t got = m_Platform.Control(IOCTL_MORVIK_READ_MEMORY, request, sizeof request, output.data(), length);
    // A short read is dropped entirely, so the image never receives part of a range.
    if (got == length) m_Store.CopyToBiosImage(imageOffset, output.data(), length);
}

void CDriverPass::ReadKestonStrings() {
    m_Store.SetKestonString(0, GetKestonBiosString(MORVIK_BIOS_FUNCTION_KESTON_1));
    m_Store.SetKestonString(1, GetKestonBiosString(MORVIK_BIOS_FUNCTION_KESTON_2));
}

std::string CDriverPass::GetKestonBiosString(uint32_t function) {
    uint8_t request[MORVIK_SERVICE_REQUEST_SIZE] = {};
    MorvikWriteU32(request, function);
    // ESI stays 0: the driver hands the firmware a buffer of its own and
    // returns the text after the registers.
    MorvikWriteU32(request + MORVIK_REGISTERS_SIZE,
                   m_Platform.IsServerEdition() ? 0u : MORVIK_SERVICE_OPTION_16BIT_FALLBACK);
    uint8_t reply[MORVIK_SERVICE_REPLY_SIZE] = {};
    const uint32_t got = m_Platform.Control(IOCTL_MORVIK_CALL_BIOS_SERVICE, request, sizeof request, reply,
                                            sizeof reply);
    // The reply is the register block followed by text; a nonzero second byte of the first
    // register means the service failed, and an empty string is returned.
    if (got < MORVIK_REGISTERS_SIZE || got > sizeof reply) return std::string();
    if ((MorvikReadU32(reply) >> 8 & 0xFF) != 0) return std::string();
    const char* text = reinterpret_cast<const char*>(reply + MORVIK_REGISTERS_SIZE);
    const char* end = text + (got - MORVIK_REGISTERS_SIZE);
    // Text ends at the first NUL or at the end of the returned bytes, whichever comes first.
    return std::string(text, std::find(text, end, '\0'));
}

void CDriverPass::UnloadHardwareDriver() {
    const bool leftOver = m_DeviceOpen || m_DosNameDefined || m_ServiceManagerOpen || !m_DriverPath.empty();
    // Inside the pass the system context is already held, and with nothing left over there is
    // nothing that needs it.
    if (m_InPass || !leftOver) {
        UnloadParts();
        return;
    }
    // A pass that ended early (an exception) left them: only the service's
    // own rights can remove the service and the file.
    CSystemContextScope system(m_Platform);
    UnloadParts();
}

// Each flag or path is cleared right after its undo step, so a second call (for example from the
// destructor) does nothing. The order is device, DOS name, service, then file.
void CDriverPass::UnloadParts() {
    if (m_DeviceOpen) {
        m_Platform.CloseDevice();
        m_DeviceOpen = false;
    }
    if (m_DosNameDefined) {
        m_Platform.RemoveDosName();
        m_DosNameDefined = false;
    }
    if (m_ServiceManagerOpen) {
        m_Platform.RemoveService();
        m_Platform.CloseServiceManager();
        m_ServiceManagerOpen = false;
    }
    if (!m_DriverPath.empty()) {
        m_Platform.DeleteDriverFile(m_DriverPath);
        m_DriverPath.clear();
    }
}
