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
// Bounds on growing the buffer for one answer: what a few thousand services
// with long names need, and a few tries for services added meanwhile.
constexpr size_t kMaxEnumBufferSize = 16u << 20;
constexpr int kEnumTries = 6;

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
        if (record.name.empty()) continue;
        record.displayName = buffer.AnsiText(entry.lpDisplayName);
        record.type = entry.ServiceStatus.dwServiceType;
        record.state = entry.ServiceStatus.dwCurrentState;
        ReadServiceConfig(manager, configBuffer, record);
        StoreService(store, record);
    }
    return true;
}

// One complete answer from resume on, the buffer grown to what the manager
// says it needs: the entries of a call that failed are not to be used.
// false when no complete answer came.
bool EnumerateInto(SC_HANDLE manager, CSystemBuffer& buffer, DWORD& resume, DWORD& count) {
    for (int attempt = 0; attempt < kEnumTries; ++attempt) {
        DWORD needed = 0, next = resume;
        count = 0;
        if (EnumServicesStatusA(manager, kServiceTypes, SERVICE_STATE_ALL,
                                static_cast<ENUM_SERVICE_STATUSA*>(buffer.Data()), static_cast<DWORD>(buffer.Size()),
                                &needed, &count, &next)) {
            resume = next;
            return true;
        }
        const DWORD error = GetLastError();
        // What a call from the same place needs may include what this one
        // returned: room for both.
        const size_t wanted = buffer.Size() + needed;
        if (error != ERROR_MORE_DATA || needed == 0 || wanted > kMaxEnumBufferSize) {
            LogDebug("%s: EnumServicesStatus failed: error %lu, %lu bytes needed", "CHWWin32::DetectServices",
                     static_cast<unsigned long>(error), static_cast<unsigned long>(needed));
            return false;
        }
        buffer.Resize(wanted);
    }
    return false;
}

void EnumerateServices(CHwRoot& store, SC_HANDLE manager) {
    CSystemBuffer buffer;
    buffer.Resize(kEnumBufferSize);
    CSystemBuffer configBuffer;
    DWORD resume = 0;
    for (;;) {
        DWORD count = 0;
        if (!EnumerateInto(manager, buffer, resume, count)) break;
        if (!StoreEntries(store, manager, buffer, count, configBuffer)) break;
        // An answer that gave nothing would repeat for ever.
        if (resume == 0 || count == 0) break;
    }
}

}  // namespace

void CHWWin32::DetectServices() {
    LogMsg("msg_hwd_GetServices");
    CSystemContextScope system(GetHost());
    CServiceHandle manager(OpenSCManagerA(nullptr, nullptr, GENERIC_READ));
    if (manager) EnumerateServices(GetStore(), manager.Get());
}
