// The video step's decisions on what Windows reports: the adapter's type
// from its name, the memory size text, the colour count, the display key.
#pragma once
#include <cstdint>
#include <string>

enum EAdapterType : int32_t { kAdapterEGA = 2, kAdapterVGA = 6, kAdapterXGA = 7, kAdapterVGAXGA = 8, kAdapterSVGA = 13 };

// The text starts or ends with the word, or holds it between blanks (case ignored).
bool MatchAdapterWord(const std::string& text, const std::string& word);
// hwDisplayAdapterType of an adapter name; VGA when no word matches.
int32_t AdapterTypeFromName(const std::string& name);
// "512KB", "128MB", "80.5MB"; empty for 0.
std::string FormatMemorySize(uint32_t bytes);
// NUMCOLORS, or 2 to the power of the depth when the driver answers -1.
int64_t DesktopColours(int32_t numColors, int32_t depth);
// A display device's key without its leading "\Registry\Machine\".
std::string StripRegistryMachinePrefix(const std::string& deviceKey);
// The name with " - chip" and " - memory" appended where known.
std::string AdapterDescription(const std::string& name, const std::string& chip, const std::string& memoryText);
