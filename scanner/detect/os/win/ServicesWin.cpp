#include "detect/detector/win/HWWin32.h"

// Not built yet: stores nothing.
void CHWWin32::DetectServices() {}
