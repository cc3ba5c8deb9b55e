#include "detect/detector/win/HWWin32.h"

// Not built yet: each stores nothing.
void CHWWin32::DetectInstalledApps(CHwIndex&, CAppInfoHash&, int32_t) {}
void CHWWin32::DetectWMISoftwareFeatures() {}
void CHWWin32::PerformClusterDetection() {}
