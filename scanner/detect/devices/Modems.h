// Installed modems: device-class keys whose settings hold a dial mode.
#pragma once
#include <string>

bool IsModemSettings(const std::string& pulse, const std::string& tone);
// "name on port": FriendlyName, else DriverDesc, and the port it is attached to.
std::string ModemDisplayName(const std::string& friendlyName, const std::string& driverDesc,
                             const std::string& attachedTo);
