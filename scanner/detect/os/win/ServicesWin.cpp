#include <winsock2.h>
#include <windows.h>

#include "core/ScanLogger.h"
#include "detect/detector/win/HWWin32.h"
#include "detect/os/win/OsHandles.h"
#include "detect/os/win/ServiceManagerWin.h"

void CHWWin32::DetectServices() {
    LogMsg("msg_hwd_GetServices");
    GetHost().SwitchUserContext(true);
    {
        CServiceHandle manager(OpenSCManagerA(nullptr, nullptr, GENERIC_READ));
        if (manager) {
            CWinServiceManager services(manager.Get());
            CollectServices(GetStore(), services);
        }
    }
    GetHost().SwitchUserContext(false);
}
