#include "detect/detector/win/HWWin32.h"

// Not built yet: each stores nothing.
void CHWWin32::DetectSmsIdentifiers() {}
void CHWWin32::DetectLanDeskId() {}
