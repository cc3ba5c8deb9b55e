// The keyboard and mouse step's decisions: the keyboard's enhanced flag, the
// pointing device's type, buttons, features and maker, over a probe seam for
// the pointer-class devices and the registry seam for their makers.
#pragma once
#include <cstdint>
#include <string>

class CHwRoot;
class IDeviceRegistry;

enum EMouseType : uint32_t { kMouseSerial = 1, kMouseInPort = 2, kMousePs2 = 3, kMouseUnknown = 5, kMouseNone = 6, kMouseUsb = 7 };
enum EMouseBrand : uint32_t { kBrandLogitech = 1, kBrandMicrosoft = 2, kBrandOther = 3, kBrandNone = 4 };

struct CMouseInfo {
    uint32_t type = kMouseNone;
    uint8_t buttons = 0;
    uint32_t features = 0;  // bit 0 wheel, bit 1 ballpoint
    uint32_t brand = kBrandNone;
};

class IMouseProbe {
public:
    virtual ~IMouseProbe() = default;
    // The attributes of pointer-class device n; false when it cannot be asked.
    virtual bool QueryAttributes(int32_t n, uint16_t& identifier, uint16_t& buttons) = 0;
};

struct SOsRelease {
    uint32_t major = 0;
    uint32_t minor = 0;
};

bool IsEnhancedKeyboard(int32_t keyboardType);
// Type and features from the attributes' hardware identifier.
void ApplyMouseIdentifier(uint16_t identifier, CMouseInfo& info);
uint32_t GetMouseVendorCode(const std::string& maker);
// False when the device's Enum instance belongs to the class "System".
bool GetMouseDeviceBrand(const IDeviceRegistry& registry, const std::string& deviceName, int32_t n, SOsRelease os,
                         uint32_t& brand);
// Tries pointer classes 0 to 3 and stops at the first that is a mouse.
void GetMouseInfo(IMouseProbe& probe, const IDeviceRegistry& registry, SOsRelease os, CMouseInfo& info);

// The whole step after the keyboard type is known.
void DetectKeyboardAndMouse(CHwRoot& store, int32_t keyboardType, IMouseProbe& probe,
                            const IDeviceRegistry& registry, SOsRelease os);
