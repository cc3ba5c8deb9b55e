// The scanner's side of the 16-bit helper: extraction of the "HELPER"
// resource, the hidden dialog "TF_WINSCN" that receives the helper's
// WM_COPYDATA blocks, the command line and the time-out.
#pragma once
#include <cstdint>
#include <string>

#include "detect/firmware/HelperBlocks.h"

class CAdminOnlyFolder;
class CDriverPassStore;

// Writes the resource (type RCDATA) of this program into a new "scr" file of
// folder; its path, or empty. The file is in the delete list.
std::string ExtractResourceToTempFile(const char* resourceName, const CAdminOnlyFolder& folder);

struct SHelperRunOptions {
    bool optionRoms = false;
    bool smbios = false;
    uint32_t timeoutTicks = 600;  // the helper's time: ticks of tickMilliseconds
    uint32_t tickMilliseconds = 1000;
};

// Starts helperPath (quoted) with its letters and runs the dialog until the
// helper ends or its time is up. Blocks are taken only from the helper's
// own process.
SHelperRunResult RunHelperDialog(const std::string& helperPath, const SHelperRunOptions& options,
                                 CDriverPassStore& store);
