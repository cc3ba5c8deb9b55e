/*
 * Decides whether a device's settings describe a modem and builds the modem's display name from
 * text values.
 */
#include "detect/devices/Modems.h"

bool IsModemSettings(const std::string& pulse, const std::string& tone) { return !pulse.empty() || !tone.empty(); }

std::string ModemDisplayName(const std::string& friendlyName, const std::string& driverDesc,
                             const std::string& attachedTo) {
    return (friendlyName.empty() ? driverDesc : friendlyName) + " on " + attachedTo;
}
