// The graphics adapter's name and memory from the display devices and the
// registry keys of their drivers.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "core/win/Registry.h"

class IDetectorHost;

// The primary display's driver key below HKEY_LOCAL_MACHINE; empty for none.
std::string GetPrimaryDisplayKey(DISPLAY_DEVICEA& device);
// Adapter text with chip type and memory; memoryMB set when the size is known.
std::string ReadAdapterDescription(wxRegKey& key, uint32_t& memoryMB);
std::string GetPrimaryAdapterName(uint32_t& memoryMB);
// As the local system account: the primary adapter, else the first video service's device.
std::string GetGraphicsAdapterName(IDetectorHost& host, uint32_t& memoryMB);
