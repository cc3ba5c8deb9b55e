// The registry seam of the bus and mouse steps over the real registry.
#pragma once
#include "detect/buses/DeviceRegistry.h"

class CWinDeviceRegistry : public IDeviceRegistry {
public:
    std::vector<std::string> SubKeys(const std::string& key) const override;
    std::string Value(const std::string& key, const std::string& name) const override;
    bool KeyExists(const std::string& key) const override;
};

// True under Wine, whose configuration manager aborts on resource calls.
bool WinIsWine();
