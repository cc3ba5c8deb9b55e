// The memory step's arithmetic and the page-file list of the registry.
#pragma once
#include <cstdint>
#include <string>

constexpr uint32_t kConventionalKB = 640;

// Whole MB of a KB total: rounded up, and an odd count above 16 made even.
uint32_t TotalMemoryMB(uint64_t kb);
// The index-th entry of a list of NUL-separated strings as a page-file
// path: "\??\" dropped, cut at the first blank. Empty past the list's end.
std::string PageFileNameAt(const std::string& list, int32_t index);
