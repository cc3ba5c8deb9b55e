// The bus step on Windows: the Windows seams handed to the card and USB walks.
#include <windows.h>

#include "core/OSVersionInfo.h"
#include "core/ScanLogger.h"
#include "detect/buses/BusCards.h"
#include "detect/buses/DriverPassRecords.h"
#include "detect/buses/UsbTree.h"
#include "detect/buses/win/DeviceRegistryWin.h"
#include "detect/buses/win/UsbSystemWin.h"
#include "detect/detector/win/HWWin32.h"

namespace {

// The test number that switches the USB walk on. It is checked after the card walk, so USB nodes
// are stored after the cards.
constexpr int32_t kTestUSB = 40;

// Access 0 asks for no read or write rights, so the open only checks that the PCMCIA device
// exists. The handle is closed at once.
bool PcmciaDeviceOpens() {
    const HANDLE handle = CreateFileA("\\\\.\\pcmcia0", 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    CloseHandle(handle);
    return true;
}

}  // namespace

int32_t CHWWin32::VDetectBus() {
    CWinDeviceRegistry registry;
    SBusSources sources;
    sources.registry = &registry;
    sources.records = &GetDriverPassRecords();
    sources.pcmciaDeviceOpens = PcmciaDeviceOpens();
    const COSVersionInfo* os = GetOSVersionInfo();
    sources.osMajor = os->m_MajorVersion;
    sources.osMinor = os->m_MinorVersion;
    // IsTestOn is passed through a lambda, so the card walk can ask about each of its own tests.
    RunBusCards(GetStore(), sources, [this](int32_t test) { return IsTestOn(test); });
    if (IsTestOn(kTestUSB)) GetUSBDevices();
    return 0;
}

void CHWWin32::GetUSBDevices() {
    LogMsg("msg_hwd_GetUSB");
    CWinUsbSystem usb;
    StoreUsbTree(GetStore(), BuildUsbTree(usb));
}
