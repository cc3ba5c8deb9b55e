/*
 * Lists the services into the store under the system context, opening the service manager for read
 * access and skipping the step when it cannot be opened.
 */
#include <winsock2.h>
#include <windows.h>

#include "core/ScanLogger.h"
#include "detect/detector/win/HWWin32.h"
#include "detect/os/win/OsHandles.h"
#include "detect/os/win/ServiceManagerWin.h"

namespace {

void EnumerateServices(CHwRoot& store, SC_HANDLE manager) {
    CWinServiceManager services(manager);
    CollectServices(store, services);
}

}  // namespace

void CHWWin32::DetectServices() {
    LogMsg("msg_hwd_GetServices");
    CSystemContextScope system(GetHost());
    CServiceHandle manager(OpenSCManagerA(nullptr, nullptr, GENERIC_READ));
    if (manager) EnumerateServices(GetStore(), manager.Get());
}
