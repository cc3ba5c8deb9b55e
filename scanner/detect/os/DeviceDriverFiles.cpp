#include "detect/os/DeviceDriverFiles.h"

// Not built yet: no set.
void CollectDeviceDriverFiles(DriverFileProgress, void*) {}
bool IsDeviceDriverFile(const std::string&) { return false; }
