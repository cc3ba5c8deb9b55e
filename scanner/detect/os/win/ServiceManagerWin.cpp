/*
 * Puts the service control manager behind IServiceManager. Enumerate fetches one batch of service
 * status records into a reused buffer and copies each into a record; ReadConfig opens a named
 * service and adds its configuration. The caller pages through services with each answer's resume
 * value and needed size.
 */
#include "detect/os/win/ServiceManagerWin.h"

#include "detect/os/win/OsHandles.h"
#include "detect/os/win/ServiceConfigWin.h"

namespace {

constexpr DWORD kServiceTypes = SERVICE_KERNEL_DRIVER | SERVICE_FILE_SYSTEM_DRIVER | SERVICE_RECOGNIZER_DRIVER |
                                SERVICE_WIN32_OWN_PROCESS | SERVICE_WIN32_SHARE_PROCESS;

}  // namespace

IServiceManager::SAnswer CWinServiceManager::Enumerate(size_t bufferBytes, uint32_t resume) {
    SAnswer answer;
    // The buffer is resized only when the requested size changes, so calls of the same size reuse
    // it.
    if (m_Buffer.Size() != bufferBytes) m_Buffer.Resize(bufferBytes);
    DWORD needed = 0, count = 0, next = resume;
    const BOOL ok = EnumServicesStatusA(m_Manager, kServiceTypes, SERVICE_STATE_ALL,
                                        static_cast<ENUM_SERVICE_STATUSA*>(m_Buffer.Data()),
                                        static_cast<DWORD>(m_Buffer.Size()), &needed, &count, &next);
    answer.error = ok ? 0 : GetLastError();
    // ERROR_MORE_DATA is a partial batch whose entries are still copied; any other error returns
    // with no entries.
    answer.result = ok ? kComplete : answer.error == ERROR_MORE_DATA ? kMoreData : kFailed;
    answer.needed = needed;
    answer.resume = next;
    if (answer.result == kFailed) return answer;
    const auto* entries = static_cast<const ENUM_SERVICE_STATUSA*>(m_Buffer.Data());
    for (DWORD i = 0; i < count; ++i) {
        const ENUM_SERVICE_STATUSA& entry = entries[i];
        // Stops at the first entry lying outside the buffer and flags the answer, keeping the
        // entries before it.
        if (!m_Buffer.HoldsRecord(&entry)) {
            answer.malformed = true;
            break;
        }
        SServiceRecord record;
        record.name = m_Buffer.AnsiText(entry.lpServiceName);
        record.displayName = m_Buffer.AnsiText(entry.lpDisplayName);
        record.type = entry.ServiceStatus.dwServiceType;
        record.state = entry.ServiceStatus.dwCurrentState;
        answer.entries.push_back(std::move(record));
    }
    return answer;
}

void CWinServiceManager::ReadConfig(SServiceRecord& record) {
    CServiceHandle service(OpenServiceA(m_Manager, record.name.c_str(), SERVICE_QUERY_CONFIG));
    // If the open or the query fails, the record keeps configRead as it was.
    if (!service) return;
    SServiceConfig config;
    if (!WinQueryServiceConfig(service.Get(), m_ConfigBuffer, config)) return;
    record.configRead = true;
    record.startType = config.startType;
    record.binaryPath = config.binaryPath;
    record.account = config.account;
}
