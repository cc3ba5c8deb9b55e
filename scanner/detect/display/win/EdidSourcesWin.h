// Where monitor EDIDs come from on Windows: the display devices and their
// monitor-class device nodes (the EDID value of each one's registry key),
// else the monitors WMI lists. Built once per process, on the first request.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// EDID n as bytes; empty past the last.
std::string GetEdidText(int32_t index);
// Forgets the list, so the next request collects it again (tests seed EDIDs).
void ResetEdidList();

void CollectMonitorEdids(std::vector<std::string>& list);
std::string FindMonitorEdid(const std::string& deviceId, const std::string& deviceString);
std::string GetMonitorEdidFromDevNode(uint32_t devInst);
void GetEDIDsFromWMI(std::vector<std::string>& list);
// The EDID value under a device's "Device Parameters" key; empty when none.
std::string ReadDeviceEdid(const std::string& deviceInstanceId);
