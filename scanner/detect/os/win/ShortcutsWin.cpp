#include "detect/detector/win/HWWin32.h"

// Not built yet: each stores nothing.
void CHWWin32::DetectWebBrowser() {}
void CHWWin32::DetectMailClient() {}
void CHWWin32::DetectStartupApps() {}
void CHWWin32::DetectShortcuts() {}
