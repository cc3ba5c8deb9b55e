// The BIOS image: one process-wide copy of physical memory C0000h-FFFFFh
// (option ROMs, E000h and F000h segments), and the readers that search it.
// The image exists only once a source copied memory into it, so "no image"
// stays visible to the fallback sources.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint32_t kBiosImageBase = 0xC0000;
constexpr uint32_t kBiosImageSize = 0x40000;

// Makes the zero-filled buffer (no image yet); returns its size, 0 when it
// cannot be allocated.
size_t AllocateBiosImage();
void FreeBiosImage();
// Copies size bytes of physical memory from physicalAddress into the image
// (allocating it when needed); false, and nothing copied, when the range is
// not inside C0000h-FFFFFh or size is 0.
bool CopyIntoBiosImage(uint32_t physicalAddress, const uint8_t* bytes, size_t size);
bool HasBiosImage();
// The image byte of segment:offset with length bytes after it inside the
// image; null when there is no image or the range is not inside it.
const uint8_t* GetBiosImagePointer(uint32_t segment, uint32_t offset, uint32_t length);

// First match of the NUL-terminated signature in the region (at most 65535
// bytes); null when none or the region is not longer than the signature.
const uint8_t* FindBiosSignature(const char* signature, const uint8_t* start, size_t length, bool caseSensitive);
// One printable line around a copyright or version keyword in the region.
bool ExtractBiosTextLine(const uint8_t* start, size_t length, std::string& line);
// "mm/dd/yy" or "mm/dd/yyyy" as local midnight in ms; -1 when it cannot be read.
int64_t ParseBiosDate(const std::string& text);
