// Monitors into the data store: one hwDisplayMonitors instance per EDID,
// with its supported modes; and the choice of the monitor-class device
// that belongs to a display device.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CEdidInfo;
class CHwIndex;
class CHwRoot;

// Monitor's values from its decoded EDID.
void StoreMonitorValues(CHwRoot& store, const CHwIndex& monitor, const CEdidInfo& edid);

// EDID n as bytes; empty past the last.
using EdidTextSource = std::function<std::string(int32_t index)>;
// Stores instance base+n for EDID n until the source ends or repeats the
// block before it; returns the number stored. Blocks failing their checksum
// are stored and logged.
int32_t StoreMonitors(CHwRoot& store, int32_t base, const EdidTextSource& source);

struct SMonitorDevice {
    std::string hardwareId;  // first hardware ID, e.g. "MONITOR\ABC1234"
    std::string driverKey;   // "{4d36e96e-...}\0000"
    bool readable = false;   // both could be read
};
// The device of the monitor class that a display device's DeviceID and
// DeviceString name, in three passes of falling strictness; -1 for none.
int32_t FindMonitorDevice(const std::vector<SMonitorDevice>& devices, const std::string& deviceId,
                          const std::string& deviceString);
