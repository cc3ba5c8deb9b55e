// The Plug and Play part of the registry as the bus and mouse steps read it,
// behind a seam so the decisions run on made-up trees; and the helpers that
// read a device instance's presence, description and maker.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class IDeviceRegistry {
public:
    virtual ~IDeviceRegistry() = default;
    // Keys are full names ("HKEY_LOCAL_MACHINE\..."). Subkey names in the
    // registry's order; empty for a missing key.
    virtual std::vector<std::string> SubKeys(const std::string& key) const = 0;
    // A value as text (numbers in decimal); empty when missing.
    virtual std::string Value(const std::string& key, const std::string& name) const = 0;
    virtual bool KeyExists(const std::string& key) const = 0;
};

extern const char kEnumKey[];  // "HKEY_LOCAL_MACHINE\System\CurrentControlSet\Enum"

// Presence value of an instance's "Control" key: "DeviceReference" on Windows 5.0, else "ActiveService".
bool IsDevicePresent(const IDeviceRegistry& registry, const std::string& instancePath, uint32_t osMajor,
                     uint32_t osMinor);
// "DeviceDesc" and "Mfg" of an instance key, cleaned.
std::string GetDeviceDesc(const IDeviceRegistry& registry, const std::string& instanceKey);
std::string GetDeviceMfg(const IDeviceRegistry& registry, const std::string& instanceKey);
// "@file.inf,%name%;Text" gives "Text"; any other text stays.
std::string CleanDeviceText(const std::string& text);

// Category of a device class name: 0 network, 1 display, 2 disk, 3 system, 12 multimedia, 5 other.
int32_t PnPClassCategory(const std::string& className);
// The hexadecimal number right after tag in text (upper-cased); -1 when the
// tag is missing or the number leaves the 32-bit range.
int32_t ParseHexAfterTag(const std::string& tag, const std::string& text);
