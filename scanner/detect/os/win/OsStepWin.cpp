#include "detect/detector/win/HWWin32.h"

// Not built yet: stores nothing and succeeds.
int32_t CHWWin32::VDetectOS() { return 0; }
