#include <winsock2.h>
#include <windows.h>

#include "core/ScanLogger.h"
#include "core/ScanThrottle.h"
#include "detect/detector/win/HWWin32.h"
#include "detect/os/ServiceRecords.h"
#include "detect/os/win/OsHandles.h"
#include "detect/os/win/ServiceConfigWin.h"

namespace {

constexpr DWORD kServiceTypes = SERVICE_KERNEL_DRIVER | SERVICE_FILE_SYSTEM_DRIVER | SERVICE_RECOGNIZER_DRIVER |
                                SERVICE_WIN32_OWN_PROCESS | SERVICE_WIN32_SHARE_PROCESS;
constexpr size_t kEnumBufferSize = 10240;

void ReadServiceConfig(SC_HANDLE manager, CSystemBuffer& configBuffer, SServiceRecord& record) {
    CServiceHandle service(OpenServiceA(manager, record.name.c_str(), SERVICE_QUERY_CONFIG));
    if (!service) return;
    SServiceConfig config;
    if (!WinQueryServiceConfig(service.Get(), configBuffer, config)) return;
    record.configRead = true;
    record.startType = config.startType;
    record.binaryPath = config.binaryPath;
    record.account = config.account;
}

// Stores the entries of one answer; false when an entry lies outside the buffer.
bool StoreEntries(CHwRoot& store, SC_HANDLE manager, CSystemBuffer& buffer, DWORD count,
                  CSystemBuffer& configBuffer) {
    const auto* entries = static_cast<const ENUM_SERVICE_STATUSA*>(buffer.Data());
    for (DWORD i = 0; i < count; ++i) {
        const ENUM_SERVICE_STATUSA& entry = entries[i];
        if (!buffer.HoldsRecord(&entry)) return false;
        CScanThrottle::Pause(kThrottleSmallItem);
        SServiceRecord record;
        record.name = buffer.AnsiText(entry.lpServiceName);
        record.displayName = buffer.AnsiText(entry.lpDisplayName);
        record.type = entry.ServiceStatus.dwServiceType;
        record.state = entry.ServiceStatus.dwCurrentState;
        if (!record.name.empty()) ReadServiceConfig(manager, configBuffer, record);
        StoreService(store, record);
    }
    return true;
}

void EnumerateServices(CHwRoot& store, SC_HANDLE manager) {
    CSystemBuffer buffer;
    buffer.Resize(kEnumBufferSize);
    CSystemBuffer configBuffer;
    DWORD resume = 0;
    for (;;) {
        DWORD needed = 0, count = 0;
        const BOOL ok = EnumServicesStatusA(manager, kServiceTypes, SERVICE_STATE_ALL,
                                            static_cast<ENUM_SERVICE_STATUSA*>(buffer.Data()),
                                            static_cast<DWORD>(buffer.Size()), &needed, &count, &resume);
        if (!ok && GetLastError() != ERROR_MORE_DATA) break;
        if (!StoreEntries(store, manager, buffer, count, configBuffer)) break;
        // An answer that gave nothing would repeat for ever.
        if (resume == 0 || count == 0) break;
    }
}

}  // namespace

void CHWWin32::DetectServices() {
    LogMsg("msg_hwd_GetServices");
    GetHost().SwitchUserContext(true);
    {
        CServiceHandle manager(OpenSCManagerA(nullptr, nullptr, GENERIC_READ));
        if (manager) EnumerateServices(GetStore(), manager.Get());
    }
    GetHost().SwitchUserContext(false);
}
