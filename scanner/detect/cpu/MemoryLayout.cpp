/*
 * Rounds memory totals to MB and picks page-file paths out of a NUL-separated registry list.
 */
#include "detect/cpu/MemoryLayout.h"

uint32_t TotalMemoryMB(uint64_t kb) {
    // For 523,000 KB: adding 1024 gives 524,024, floored to 511 MB, which is odd and becomes 512.
    // For 17,408 KB: 17 MB, which becomes 18.
    if (kb > 2 && kb % 1024 != 0) kb += 1024;
    uint64_t mb = kb / 1024;
    if (mb % 2 == 1 && mb > 16) ++mb;
    return mb > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(mb);
}

std::string PageFileNameAt(const std::string& list, int32_t index) {
    if (index < 0) return {};
    size_t start = 0;
    for (int32_t i = 0; i < index; ++i) {
        const size_t nul = list.find('\0', start);
        // An empty entry also ends the list.
        if (nul == std::string::npos || nul == start) return {};  // the list ended first
        start = nul + 1;
    }
    if (start >= list.size()) return {};
    std::string entry = list.substr(start, list.find('\0', start) - start);
    if (entry.rfind("\\??\\", 0) == 0) entry.erase(0, 4);
    return entry.substr(0, entry.find(' '));
}
