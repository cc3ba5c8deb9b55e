#include "detect/firmware/win/SmbiosSourcesWin.h"

#include <windows.h>
#include <wmistr.h>

#include <cstdint>
#include <new>
#include <vector>

#include "core/ScanLogger.h"
#include "detect/detector/win/DllBindings.h"
#include "detect/firmware/FirmwareSources.h"

namespace {

using GetSystemFirmwareTableFn = UINT(WINAPI*)(DWORD provider, DWORD id, PVOID buffer, DWORD size);
using WmiOpenBlockFn = ULONG(WINAPI*)(GUID* guid, ULONG access, HANDLE* block);
using WmiQueryAllDataAFn = ULONG(WINAPI*)(HANDLE block, ULONG* size, PVOID buffer);
using WmiCloseBlockFn = ULONG(WINAPI*)(HANDLE block);

constexpr DWORD kProviderRsmb = 0x52534D42;  // 'RSMB'
constexpr ULONG kWmiQueryAccess = 0x0001;    // WMIGUID_QUERY
constexpr ULONG kWmiInitialBuffer = 16 * 1024;
constexpr ULONG kWmiMaxBuffer = 16 * 1024 * 1024;

// {8F680850-A584-11D1-BF38-00A0C9062910}: the raw SMBIOS tables block.
GUID RawSmbiosGuid() {
    return GUID{0x8F680850, 0xA584, 0x11D1, {0xBF, 0x38, 0x00, 0xA0, 0xC9, 0x06, 0x29, 0x10}};
}

// An open WMI data block, closed through the binding when it goes.
class CWmiBlock {
public:
    CWmiBlock(WmiOpenBlockFn open, WmiCloseBlockFn close) : m_Close(close) {
        GUID guid = RawSmbiosGuid();
        if (open(&guid, kWmiQueryAccess, &m_Handle) != ERROR_SUCCESS) m_Handle = nullptr;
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

bool Allocate(std::vector<uint8_t>& buffer, size_t size) {
    try {
        buffer.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The data block of a WNODE_ALL_DATA answer of size bytes, checked against it.
bool InstallWmiAnswer(const std::vector<uint8_t>& answer, size_t size) {
    if (size < sizeof(WNODE_ALL_DATA) || size > answer.size()) return false;
    WNODE_ALL_DATA node;
    memcpy(&node, answer.data(), sizeof node);
    const size_t used = node.WnodeHeader.BufferSize < size ? node.WnodeHeader.BufferSize : size;
    const size_t offset = node.DataBlockOffset;
    if (offset < sizeof(WNODE_ALL_DATA) || offset >= used) return false;
    return SetDriverSmbiosFromRawBlock(answer.data() + offset, used - offset);
}

}  // namespace

bool ReadSmbiosFromFirmwareTable() {
    CDllBinding* kernel32 = GetFirmwareTableBinding();
    if (!kernel32 || !kernel32->Has(kGetSystemFirmwareTable)) return false;
    auto get = kernel32->Entry<GetSystemFirmwareTableFn>(kGetSystemFirmwareTable);
    const UINT needed = get(kProviderRsmb, 0, nullptr, 0);
    std::vector<uint8_t> buffer;
    if (needed == 0 || needed > kWmiMaxBuffer || !Allocate(buffer, needed)) return true;
    const UINT got = get(kProviderRsmb, 0, buffer.data(), needed);
    if (got == 0 || got > needed || !SetDriverSmbiosFromRawBlock(buffer.data(), got))
        LogDebug("%s: no usable firmware table (%u bytes)", "ReadSmbiosFromFirmwareTable", static_cast<unsigned>(got));
    return true;
}

void ReadSmbiosViaWmi() {
    CDllBinding* wmi = GetWmiBinding();
    if (!wmi || !wmi->Has(kWmiOpenBlock) || !wmi->Has(kWmiQueryAllDataA) || !wmi->Has(kWmiCloseBlock)) {
        ReleaseWmiBinding();
        return;
    }
    {
        CWmiBlock block(wmi->Entry<WmiOpenBlockFn>(kWmiOpenBlock), wmi->Entry<WmiCloseBlockFn>(kWmiCloseBlock));
        auto query = wmi->Entry<WmiQueryAllDataAFn>(kWmiQueryAllDataA);
        std::vector<uint8_t> buffer;
        ULONG size = kWmiInitialBuffer;
        ULONG result = ERROR_INVALID_HANDLE;
        if (block.Get() && Allocate(buffer, size)) {
            result = query(block.Get(), &size, buffer.data());
            // The block may grow between the calls: ask again while it does.
            for (int tries = 0; result == ERROR_INSUFFICIENT_BUFFER && tries < 4; ++tries) {
                if (size <= buffer.size() || size > kWmiMaxBuffer || !Allocate(buffer, size)) break;
                result = query(block.Get(), &size, buffer.data());
            }
        }
        if (result == ERROR_SUCCESS && !InstallWmiAnswer(buffer, size))
            LogDebug("%s: the SMBIOS data block does not fit its answer", "ReadSmbiosViaWmi");
    }
    ReleaseWmiBinding();
}

void CheckSmbiosSource() {
    uint8_t entry[kSmbiosEntrySize] = {};
    if (const uint8_t* table = g_pfnGetSmbiosTable(entry)) {
        g_pfnReleaseSmbiosTable(table);
        return;
    }
#ifdef _WIN64
    // Wine's WmiCloseBlock ends the process: WMI only where 'RSMB' is missing.
    if (ReadSmbiosFromFirmwareTable()) return;
#endif
    ReadSmbiosViaWmi();
}
