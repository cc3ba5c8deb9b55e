// The process-wide driver pass on Windows and its exit clean-up.
#pragma once

class CDriverPass;

// The pass of this process; null before the detector ran it.
CDriverPass* GetProcessDriverPass();
// Closes the device, removes the DOS name and the service and deletes the
// driver file when a pass left any of them; also called at exit.
void UnloadHardwareDriver();
