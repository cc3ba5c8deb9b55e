// The process-wide driver pass on Windows and its exit clean-up.
#pragma once

class CDriverPass;
class CHWWin32;
class IDetectorHost;

// What the detector's hardware tests let the pass do.
struct SDriverPassWishes {
    bool keston = false;
    bool bios = false;
    bool optionRoms = false;
    bool smbios = false;
};

// The driver pass of a 32-bit Windows with the 16-bit helper as the BIOS
// image's fallback, from the folder's making to its removal.
void RunWinDriverPass(CHWWin32& detector, const SDriverPassWishes& wishes);

// The pass of this process; null before the detector ran it.
CDriverPass* GetProcessDriverPass();
// Closes the device, removes the DOS name and the service and deletes the
// driver file when a pass left any of them. At exit: no host is reached, the
// caller holds the service's rights.
void UnloadHardwareDriver();
// The same while the detector lives: its host switches to the service's
// rights for the unload.
void UnloadHardwareDriverWithDetector(IDetectorHost& host);
