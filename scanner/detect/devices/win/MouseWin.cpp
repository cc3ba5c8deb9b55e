// The keyboard and mouse step on Windows: the keyboard type and the pointer
// class devices asked through a temporary DOS device name.
#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <cstdio>
#include <ntddmou.h>

#include "core/OSVersionInfo.h"
#include "detect/buses/win/DeviceRegistryWin.h"
#include "detect/detector/win/HWWin32.h"
#include "detect/devices/Mouse.h"

namespace {

// Must stay equal to the name opened as \\.\MOUxxx in QueryAttributes; the two are separate
// literals.
const char kDosName[] = "MOUxxx";

class CWinMouseProbe : public IMouseProbe {
public:
    bool QueryAttributes(int32_t n, uint16_t& identifier, uint16_t& buttons) override {
        char target[48];
        std::snprintf(target, sizeof target, "\\Device\\PointerClass%d", static_cast<int>(n));
        // A raw-target DOS name points at pointer class device n only for this query; the
        // definition is removed at the end whether or not the open worked.
        if (!DefineDosDeviceA(DDD_RAW_TARGET_PATH, kDosName, target)) return false;
        bool ok = false;
        const HANDLE device = CreateFileA("\\\\.\\MOUxxx", MAXIMUM_ALLOWED, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, 0, nullptr);
        if (device != INVALID_HANDLE_VALUE) {
            USHORT unit = 0;
            MOUSE_ATTRIBUTES attributes{};
            DWORD returned = 0;
            ok = DeviceIoControl(device, IOCTL_MOUSE_QUERY_ATTRIBUTES, &unit, sizeof unit, &attributes,
                                 sizeof attributes, &returned, nullptr) &&
                 returned >= offsetof(MOUSE_ATTRIBUTES, NumberOfButtons) + sizeof attributes.NumberOfButtons;
            identifier = attributes.MouseIdentifier;
            buttons = attributes.NumberOfButtons;
            CloseHandle(device);
        }
        // Exact-match removal takes away only this target's mapping of the name.
        DefineDosDeviceA(DDD_REMOVE_DEFINITION | DDD_RAW_TARGET_PATH | DDD_EXACT_MATCH_ON_REMOVE, kDosName, target);
        return ok;
    }
};

}  // namespace

int32_t CHWWin32::VDetectMouse() {
    const int32_t keyboardType = GetKeyboardType(0);
    CWinMouseProbe probe;
    CWinDeviceRegistry registry;
    const COSVersionInfo* os = GetOSVersionInfo();
    // The OS major and minor version travel with the probe and registry into the shared keyboard
    // and mouse logic.
    DetectKeyboardAndMouse(GetStore(), keyboardType, probe, registry, {os->m_MajorVersion, os->m_MinorVersion});
    return 0;
}
