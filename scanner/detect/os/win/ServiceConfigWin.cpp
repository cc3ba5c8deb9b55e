/*
 * Reads one service's start type, binary path and start account through QueryServiceConfigA,
 * growing the caller's buffer once when the first query says it is too small.
 */
#include "detect/os/win/ServiceConfigWin.h"

bool WinQueryServiceConfig(SC_HANDLE service, CSystemBuffer& buffer, SServiceConfig& config) {
    if (buffer.Size() < sizeof(QUERY_SERVICE_CONFIGA)) buffer.Resize(512);
    DWORD needed = 0;
    auto* record = static_cast<QUERY_SERVICE_CONFIGA*>(buffer.Data());
    if (!QueryServiceConfigA(service, record, static_cast<DWORD>(buffer.Size()), &needed)) {
        // Retries only when the buffer is too small and the needed size is larger, so at most two
        // queries run.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= buffer.Size()) return false;
        buffer.Resize(needed);
        record = static_cast<QUERY_SERVICE_CONFIGA*>(buffer.Data());
        if (!QueryServiceConfigA(service, record, static_cast<DWORD>(buffer.Size()), &needed)) return false;
    }
    config.startType = record->dwStartType;
    config.binaryPath = buffer.AnsiText(record->lpBinaryPathName);
    config.account = buffer.AnsiText(record->lpServiceStartName);
    return true;
}
