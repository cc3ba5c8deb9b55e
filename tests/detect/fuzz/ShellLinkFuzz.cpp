// libFuzzer harness: any bytes as a shortcut file through the .lnk reader.
#include <cstddef>
#include <cstdint>

#include "detect/os/ShellLink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SShellLink link;
    if (ParseShellLink(data, size, link) == 0) {
        // Every text the reader keeps from the link-information block is bounded.
        if (link.basePath.size() > kShellLinkMaxPathText || link.remainingPath.size() > kShellLinkMaxPathText)
            __builtin_trap();
    }
    return 0;
}
