// The shortcut file (.lnk) reader: the header, the link-information block
// and the string items, read from bytes that may be anything.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

enum EShellLinkFlag : uint32_t {
    kLinkHasTargetIdList = 0x01,
    kLinkHasLinkInfo = 0x02,
    kLinkHasName = 0x04,
    kLinkHasRelativePath = 0x08,
    kLinkHasWorkingDir = 0x10,
    kLinkHasArguments = 0x20,
};

constexpr int32_t kShellLinkNotALink = -1;  // fewer than 76 header bytes, or a wrong header size
constexpr uint32_t kShellLinkHeaderSize = 76;
// Texts of the link-information block are cut to what a MAX_PATH buffer holds.
constexpr size_t kShellLinkMaxPathText = 259;

struct SShellLink {
    uint32_t linkFlags = 0;
    uint32_t showCommand = 0;
    bool volumeTypeKnown = false;  // the link-information block was read
    uint32_t volumeType = 0;       // bit 0 local volume, bit 1 network share
    std::string basePath;          // bytes as stored (active code page)
    std::string remainingPath;
    std::string description;       // string items, converted from UTF-16
    std::string workingDirectory;
    std::string arguments;

    bool HasLinkInfo() const { return (linkFlags & kLinkHasLinkInfo) != 0; }
};

// 0 with link filled, or kShellLinkNotALink.
int32_t ParseShellLink(const uint8_t* data, size_t size, SShellLink& link);
