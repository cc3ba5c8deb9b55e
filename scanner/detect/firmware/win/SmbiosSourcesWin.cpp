/*
 * Fills the driver-pass SMBIOS copy from one of two Windows sources. The first is
 * GetSystemFirmwareTable with the raw SMBIOS provider; the second is the WMI raw SMBIOS data
 * block. Each reader has a form that takes function pointers and a form that binds them from a
 * loaded DLL. CheckSmbiosSource tries these readers only when no table is available yet, the
 * firmware table first and WMI second.
 */
#include "detect/firmware/win/SmbiosSourcesWin.h"

#include <windows.h>
#include <wmistr.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "core/ScanLogger.h"
#include "detect/detector/win/DllBindings.h"
#include "detect/firmware/FirmwareSources.h"

namespace {

constexpr DWORD kProviderRsmb = 0x52534D42;  // 'RSMB'
constexpr ULONG kWmiQueryAccess = 0x0001;    // WMIGUID_QUERY

// Guarantees the local SWnodeAllData has WNODE_ALL_DATA's size and the same offsets for the fields
// it is read by.
static_assert(sizeof(WNODE_ALL_DATA) == sizeof(SWnodeAllData) &&
              offsetof(WNODE_ALL_DATA, DataBlockOffset) == offsetof(SWnodeAllData, dataBlockOffset) &&
              offsetof(WNODE_ALL_DATA, WnodeHeader.BufferSize) == offsetof(SWnodeAllData, bufferSize));

// {8F680850-A584-11D1-BF38-00A0C9062910}: the raw SMBIOS tables block.
GUID RawSmbiosGuid() {
    return GUID{0x8F680850, 0xA584, 0x11D1, {0xBF, 0x38, 0x00, 0xA0, 0xC9, 0x06, 0x29, 0x10}};
}

// An open WMI data block, closed when it goes. Only a handle that the open
// gave is closed: Wine's open answers success with none, and its close ends
// the process.
class CWmiBlock {
public:
    CWmiBlock(WmiOpenBlockFn open, WmiCloseBlockFn close) : m_Close(close) {
        GUID guid = RawSmbiosGuid();
        HANDLE handle = nullptr;
        if (open(&guid, kWmiQueryAccess, &handle) == ERROR_SUCCESS) m_Handle = handle;
    }
    ~CWmiBlock() {
        if (m_Handle) m_Close(m_Handle);
    }
    CWmiBlock(const CWmiBlock&) = delete;
    CWmiBlock& operator=(const CWmiBlock&) = delete;
    HANDLE Get() const { return m_Handle; }

private:
    WmiCloseBlockFn m_Close;
    HANDLE m_Handle = nullptr;
};

// Turns an allocation failure into false for sizes that come from the system.
bool Allocate(std::vector<uint8_t>& buffer, size_t size) {
    try {
        buffer.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace

bool ReadSmbiosFromFirmwareTable(GetSystemFirmwareTableFn get) {
    if (!get) return false;
    // A call with no buffer returns the size needed; 0 and sizes above kWmiMaxBuffer are rejected.
    const UINT needed = get(kProviderRsmb, 0, nullptr, 0);
    std::vector<uint8_t> buffer;
    if (needed == 0 || needed > kWmiMaxBuffer || !Allocate(buffer, needed)) {
        LogDebug("%s: no firmware table (%u bytes)", "ReadSmbiosFromFirmwareTable", static_cast<unsigned>(needed));
        return false;
    }
    const UINT got = get(kProviderRsmb, 0, buffer.data(), needed);
    // A count above the first answer means the table changed between the calls, and it is
    // rejected.
    if (got == 0 || got > needed || !SetDriverSmbiosFromRawBlock(buffer.data(), got)) {
        LogDebug("%s: no usable firmware table (%u bytes)", "ReadSmbiosFromFirmwareTable", static_cast<unsigned>(got));
        return false;
    }
    return true;
}

bool ReadSmbiosFromFirmwareTable() {
    CDllBinding* kernel32 = GetFirmwareTableBinding();
    if (!kernel32 || !kernel32->Has(kGetSystemFirmwareTable)) return false;
    return ReadSmbiosFromFirmwareTable(kernel32->Entry<GetSystemFirmwareTableFn>(kGetSystemFirmwareTable));
}

bool ReadSmbiosViaWmi(const SWmiBlockFunctions& wmi) {
    if (!wmi.open || !wmi.query || !wmi.close) return false;
    CWmiBlock block(wmi.open, wmi.close);
    if (!block.Get()) return false;
    std::vector<uint8_t> buffer;
    if (!Allocate(buffer, kWmiInitialBuffer)) return false;
    ULONG size = kWmiInitialBuffer;
    // The query writes the size it needs into size when the buffer is too small.
    ULONG result = wmi.query(block.Get(), &size, buffer.data());
    // The block may grow between the calls: ask again while it does.
    for (int tries = 0; result == ERROR_INSUFFICIENT_BUFFER && tries < kWmiRetries; ++tries) {
        // Stops when the asked size brings no growth, exceeds the cap or cannot be allocated; the
        // result then stays ERROR_INSUFFICIENT_BUFFER and the read fails.
        if (size <= buffer.size() || size > kWmiMaxBuffer || !Allocate(buffer, size)) break;
        result = wmi.query(block.Get(), &size, buffer.data());
    }
    if (result != ERROR_SUCCESS) {
        LogDebug("%s: the query answered %lu", "ReadSmbiosViaWmi", static_cast<unsigned long>(result));
        return false;
    }
    // The smaller of the reported size and the buffer keeps the parse inside the buffer.
    if (!SetDriverSmbiosFromWmiAnswer(buffer.data(), std::min<size_t>(size, buffer.size()))) {
        LogDebug("%s: the SMBIOS data block does not fit its answer", "ReadSmbiosViaWmi");
        return false;
    }
    return true;
}

bool ReadSmbiosViaWmi() {
    CDllBinding* wmi = GetWmiBinding();
    SWmiBlockFunctions functions;
    if (wmi && wmi->Has(kWmiOpenBlock) && wmi->Has(kWmiQueryAllDataA) && wmi->Has(kWmiCloseBlock)) {
        functions.open = wmi->Entry<WmiOpenBlockFn>(kWmiOpenBlock);
        functions.query = wmi->Entry<WmiQueryAllDataAFn>(kWmiQueryAllDataA);
        functions.close = wmi->Entry<WmiCloseBlockFn>(kWmiCloseBlock);
    }
    const bool installed = ReadSmbiosViaWmi(functions);
    // Released after ReadSmbiosViaWmi has returned, so the block has already been closed through
    // the binding's own close function.
    ReleaseWmiBinding();
    return installed;
}

void CheckSmbiosSource(bool firmwareTable, const SSmbiosReaders& readers) {
    uint8_t entry[kSmbiosEntrySize] = {};
    // A table is already available: it is released, and no source is read.
    if (const uint8_t* table = g_pfnGetSmbiosTable(entry)) {
        g_pfnReleaseSmbiosTable(table);
        return;
    }
    if (firmwareTable && readers.firmwareTable && readers.firmwareTable()) return;
    // WMI is tried when the firmware table is off, has no reader or failed; its own result is not
    // checked.
    if (readers.wmi) readers.wmi();
}
