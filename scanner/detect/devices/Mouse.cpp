/*
 * Carries out the keyboard and mouse step. It records the keyboard's enhanced flag, then asks up
 * to four pointer-class devices for their attributes. For the first device that is not of class
 * "System", it takes the type, the features and the maker from the registry. The results go into
 * the hardware store only when a device reports at least one button.
 */
#include "detect/devices/Mouse.h"

#include <cctype>

#include "core/HwRoot.h"
#include "core/KeyboardFeatures.h"
#include "core/ScanLogger.h"
#include "core/TextHelpers.h"
#include "detect/buses/DeviceRegistry.h"

namespace {

constexpr int32_t kIdKeyboardFeatures = 0x13FB;
constexpr int32_t kIdMouseBrand = 0x13FE;
constexpr int32_t kIdMouseType = 0x13FF;
constexpr int32_t kIdMouseButtons = 0x1400;
constexpr int32_t kIdMouseFeatures = 0x1402;
// Pointer classes 0 to 3 are tried, named \Device\PointerClass0 to \Device\PointerClass3.
constexpr int32_t kPointerClasses = 4;

const char kPointerClassMap[] = "HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\PointerClass";
// This is the kernel form of the machine hive's path. Service paths in the PointerClass map that
// start with it are rewritten into the HKEY_LOCAL_MACHINE form that the registry seam reads.
const char kRegistryMachine[] = "\\REGISTRY\\MACHINE";

}  // namespace

// Only keyboard types 2 and 4 count as enhanced.
bool IsEnhancedKeyboard(int32_t keyboardType) { return keyboardType == 2 || keyboardType == 4; }

// Type masks are tried in a fixed order and the first that matches wins. For example, identifier
// 0x0003 gives InPort, because bit 0x0001 is tested before the 0x002A mask that also holds 0x0002.
// When no mask matches, the type keeps the value the caller set.
void ApplyMouseIdentifier(uint16_t identifier, CMouseInfo& info) {
    if (identifier & 0x0001)
        info.type = kMouseInPort;
    else if (identifier & 0x0054)
        info.type = kMouseSerial;
    else if (identifier & 0x002A)
        info.type = kMousePs2;
    else if (identifier & 0x0180)
        info.type = kMouseUsb;
    // The feature bits are set independently of the type chosen above, and they are added to any
    // bits already present.
    if (identifier & 0x0018) info.features |= 1u << 1;
    if (identifier & 0x0160) info.features |= 1u << 0;
}

uint32_t GetMouseVendorCode(const std::string& maker) {
    if (FindNoCase(maker, "LOGITECH") != std::string::npos) return kBrandLogitech;
    if (FindNoCase(maker, "MICROSOFT") != std::string::npos) return kBrandMicrosoft;
    return kBrandOther;
}

bool GetMouseDeviceBrand(const IDeviceRegistry& registry, const std::string& deviceName, int32_t n, SOsRelease os,
                         uint32_t& brand) {
    std::string service = registry.Value(kPointerClassMap, deviceName);
    // The prefix length leaves out the terminating NUL, so it is 17 characters. For example,
    // "\REGISTRY\MACHINE\SYSTEM\X" becomes "HKEY_LOCAL_MACHINE\SYSTEM\X".
    const size_t prefix = sizeof kRegistryMachine - 1;
    if (StartsWithNoCase(service, kRegistryMachine))
        service = "HKEY_LOCAL_MACHINE" + service.substr(prefix);
    else
        service.clear();
    // A missing or unconvertible service path, or no Enum instance, leaves brand unchanged but
    // still accepts the device.
    if (service.empty()) return true;
    const std::string instance = registry.Value(service + "\\Enum", std::to_string(n));
    if (instance.empty()) return true;
    const std::string instanceKey = std::string(kEnumKey) + "\\" + instance;
    // Returning false makes GetMouseInfo skip this pointer class and try the next one.
    if (registry.Value(instanceKey, "Class") == "System") return false;
    // The maker text is used only for a device that is present. It falls back from Mfg to the
    // device description.
    if (IsDevicePresent(registry, instance, os.major, os.minor)) {
        std::string text = GetDeviceMfg(registry, instanceKey);
        if (text.empty()) text = GetDeviceDesc(registry, instanceKey);
        brand = GetMouseVendorCode(text);
    }
    return true;
}

void GetMouseInfo(IMouseProbe& probe, const IDeviceRegistry& registry, SOsRelease os, CMouseInfo& info) {
    for (int32_t n = 0; n < kPointerClasses; ++n) {
        uint16_t identifier = 0, buttons = 0;
        if (!probe.QueryAttributes(n, identifier, buttons)) continue;
        const std::string deviceName = "\\Device\\PointerClass" + std::to_string(n);
        // The brand is worked on in a copy and written back only when the device is accepted. A
        // skipped device therefore leaves info untouched.
        uint32_t brand = info.brand;
        if (!GetMouseDeviceBrand(registry, deviceName, n, os, brand)) continue;
        info.brand = brand;
        info.buttons = static_cast<uint8_t>(buttons);
        // The type is reset before the identifier is applied, so an identifier that matches no
        // mask gives Unknown rather than the default None.
        info.type = kMouseUnknown;
        ApplyMouseIdentifier(identifier, info);
        return;
    }
}

void DetectKeyboardAndMouse(CHwRoot& store, int32_t keyboardType, IMouseProbe& probe,
                            const IDeviceRegistry& registry, SOsRelease os) {
    LogMsg("msg_hwd_GetKbd");
    CKeyboardFeatures keyboard;
    if (IsEnhancedKeyboard(keyboardType)) keyboard.SetBit(0);
    store.AddBitmap(kIdKeyboardFeatures, nullptr, keyboard.GetValue());

    LogMsgOpenLine("msg_hwd_GetMouse");
    CMouseInfo mouse;
    GetMouseInfo(probe, registry, os, mouse);
    // A device that reports zero buttons counts as no mouse, and nothing is stored for it.
    if (mouse.buttons > 0) {
        store.AddEnum(kIdMouseType, nullptr, static_cast<int32_t>(mouse.type));
        store.AddEnum(kIdMouseBrand, nullptr, static_cast<int32_t>(mouse.brand));
        store.AddInt(kIdMouseButtons, nullptr, mouse.buttons);
        store.AddBitmap(kIdMouseFeatures, nullptr, mouse.features);
    }
    LogHwTestResult(mouse.buttons > 0, "msg_hwd_GetMouse");
}
