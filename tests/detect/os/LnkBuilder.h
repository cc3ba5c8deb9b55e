// Builds shortcut files byte by byte, for the cases no shell writes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lnktest {

inline void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}
inline void Append16(std::vector<uint8_t>& b, uint32_t v) { Put16(b, b.size(), v); }
inline void Append32(std::vector<uint8_t>& b, uint32_t v) { Put32(b, b.size(), v); }
inline void AppendText(std::vector<uint8_t>& b, const std::string& text) {
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
}
inline void AppendString(std::vector<uint8_t>& b, const std::u16string& text) {
    Append16(b, static_cast<uint32_t>(text.size()));
    for (char16_t c : text) Append16(b, c);
}

constexpr uint32_t kIsUnicode = 0x80;  // every shell sets it; other readers need it

// The 76-byte header: the link class id, the flags and the show command.
inline std::vector<uint8_t> Header(uint32_t flags, uint32_t showCommand = 1) {
    std::vector<uint8_t> b(76, 0);
    Put32(b, 0, 76);
    static const uint8_t kClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                      0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    for (int i = 0; i < 16; ++i) b[4 + i] = kClsid[i];
    Put32(b, 20, flags | kIsUnicode);
    Put32(b, 24, 0x20);  // archive
    Put32(b, 60, showCommand);
    return b;
}

// A link-information block for a file on a local volume.
inline std::vector<uint8_t> LocalLinkInfo(const std::string& basePath, const std::string& suffix = "",
                                          const std::string& label = "") {
    std::vector<uint8_t> info(28, 0);
    const uint32_t volumeOffset = 28;
    std::vector<uint8_t> volume(16, 0);
    Put32(volume, 4, 3);           // fixed drive
    Put32(volume, 8, 0x12345678);  // serial number
    Put32(volume, 12, 16);         // label offset
    AppendText(volume, label);
    Put32(volume, 0, static_cast<uint32_t>(volume.size()));
    info.insert(info.end(), volume.begin(), volume.end());
    const uint32_t baseOffset = static_cast<uint32_t>(info.size());
    AppendText(info, basePath);
    const uint32_t suffixOffset = static_cast<uint32_t>(info.size());
    AppendText(info, suffix);
    Put32(info, 0, static_cast<uint32_t>(info.size()));
    Put32(info, 4, 28);
    Put32(info, 8, 1);
    Put32(info, 12, volumeOffset);
    Put32(info, 16, baseOffset);
    Put32(info, 20, 0);
    Put32(info, 24, suffixOffset);
    return info;
}

// A link-information block for a file on a share (only the network bit set).
inline std::vector<uint8_t> NetworkLinkInfo(const std::string& netName, const std::string& suffix,
                                            const std::string& device = "") {
    std::vector<uint8_t> info(28, 0);
    const uint32_t netOffset = 28;
    std::vector<uint8_t> net(20, 0);
    Put32(net, 4, device.empty() ? 2 : 3);  // provider type valid, device name valid
    Put32(net, 8, 20);                      // net name offset
    AppendText(net, netName);
    const uint32_t deviceOffset = device.empty() ? 0 : static_cast<uint32_t>(net.size());
    if (!device.empty()) AppendText(net, device);
    Put32(net, 12, deviceOffset);
    Put32(net, 16, 0x00020000);  // a provider type
    Put32(net, 0, static_cast<uint32_t>(net.size()));
    info.insert(info.end(), net.begin(), net.end());
    const uint32_t suffixOffset = static_cast<uint32_t>(info.size());
    AppendText(info, suffix);
    Put32(info, 0, static_cast<uint32_t>(info.size()));
    Put32(info, 4, 28);
    Put32(info, 8, 2);
    Put32(info, 12, 0);
    Put32(info, 16, 0);
    Put32(info, 20, netOffset);
    Put32(info, 24, suffixOffset);
    return info;
}

inline void Append(std::vector<uint8_t>& b, const std::vector<uint8_t>& more) { b.insert(b.end(), more.begin(), more.end()); }

}  // namespace lnktest
