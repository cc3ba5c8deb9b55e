/*
 * Makes the decisions on what Windows reports for the graphics adapter. It finds the adapter's
 * type from words in its name, and forms the memory size text and the desktop colour count. It
 * also gives the display key path and the description line that joins name, chip and memory.
 */
#include "detect/display/VideoAdapter.h"

#include <cstdio>

#include "core/TextHelpers.h"

bool MatchAdapterWord(const std::string& text, const std::string& word) {
    if (word.size() > text.size()) return false;
    return StartsWithNoCase(text, word) || EndsWithNoCase(text, word) ||
           FindNoCase(text, " " + word + " ") != std::string::npos;
}

int32_t AdapterTypeFromName(const std::string& name) {
    static const struct {
        const char* word;
        int32_t type;
    } kWords[] = {{"XGA", kAdapterXGA}, {"XGA/2", kAdapterVGAXGA}, {"EGA", kAdapterEGA}, {"SVGA", kAdapterSVGA}};
    for (const auto& w : kWords)
        if (MatchAdapterWord(name, w.word)) return w.type;
    return kAdapterVGA;
}

std::string FormatMemorySize(uint32_t bytes) {
    char buffer[32];
    if (bytes == 0) return {};
    // Up to and including 1 MiB prints in whole KB, so 1048576 gives "1024KB". Whole MiB print as
    // MB, and other sizes print with one decimal, so 84410368 gives "80.5MB".
    if (bytes <= 1048576u)
        std::snprintf(buffer, sizeof buffer, "%luKB", static_cast<unsigned long>(bytes >> 10));
    else if (bytes % 1048576u == 0)
        std::snprintf(buffer, sizeof buffer, "%luMB", static_cast<unsigned long>(bytes >> 20));
    else
        std::snprintf(buffer, sizeof buffer, "%.1fMB", bytes / 1048576.0);
    return buffer;
}

int64_t DesktopColours(int32_t numColors, int32_t depth) {
    if (numColors != -1) return numColors;
    // Depths above 62 and negative depths are out of range of a signed 64-bit shift, and both give
    // -1. Depth 24 gives 16777216.
    if (depth < 0 || depth > 62) return -1;
    return int64_t{1} << depth;
}

std::string StripRegistryMachinePrefix(const std::string& deviceKey) {
    static const std::string kPrefix = "\\REGISTRY\\MACHINE\\";
    // The prefix is matched case-insensitively, so "\Registry\Machine\System\..." becomes
    // "System\...".
    if (StartsWithNoCase(deviceKey, kPrefix))
        return deviceKey.substr(kPrefix.size());
    return deviceKey;
}

std::string AdapterDescription(const std::string& name, const std::string& chip, const std::string& memoryText) {
    std::string text = name;
    // A chip equal to the name is not repeated.
    if (!chip.empty() && chip != name) text += " - " + chip;
    if (!memoryText.empty()) text += " - " + memoryText;
    return text;
}
