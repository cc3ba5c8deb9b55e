// A made-up USB stack: host controllers, hubs and ports described by their
// descriptors, answering the walk's requests byte for byte as the hub driver
// does (names by ActualLength, descriptors cut to wLength), with knobs for
// answers a broken device or driver gives.
#pragma once
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "detect/buses/UsbTree.h"

struct SFakeUsbDevice {
    // Only bLength 18 and type 1 are set; tests fill the rest, which a connection answer copies
    // only when the port status is 1.
    uint8_t device[18] = {18, 1};
    std::vector<uint8_t> configuration;                                  // whole descriptor set
    std::map<std::pair<uint8_t, uint16_t>, std::vector<uint8_t>> strings;  // (index, language) -> descriptor
    // Counts every string request, including those for a missing index or language.
    uint32_t stringRequests = 0;
    // When set, a string answer claims this many bytes more than it returns.
    int32_t stringExtraClaim = 0;
    // When not 0, the second configuration answer carries this wTotalLength.
    uint16_t secondTotalLength = 0;
};

struct SFakeUsbPort {
    uint32_t status = 0;
    bool failConnection = false;
    bool isHub = false;
    std::string hubName;  // the connected hub's name
    std::string driverKey;
    SFakeUsbDevice device;
};

class CFakeUsbSystem : public IUsbSystem {
public:
    struct SHub {
        std::vector<SFakeUsbPort> ports;
        bool failNodeInformation = false;
    };
    struct SController {
        std::string driverKey;
        std::string rootHub;
        uint32_t actualLengthOverride = 0;  // a lying ActualLength
    };

    // Controllers are keyed by the number after "\\.\HCD"; hubs by the path after the
    // four-character "\\.\" prefix.
    std::map<uint32_t, SController> controllers;
    std::map<std::string, SHub> hubs;  // by hub name
    std::map<std::string, std::string> descriptions;  // by driver key
    // Every path passed to Open is kept in call order, including those that return nullptr.
    std::vector<std::string> opened;

    std::unique_ptr<IUsbDevice> Open(const std::string& path) override;
    std::string GetDeviceDescFromDriverKey(const std::string& driverKey) override {
        const auto it = descriptions.find(driverKey);
        return it == descriptions.end() ? std::string() : it->second;
    }
};

namespace fakeusb {

inline void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Each byte becomes a two-byte unit with a zero high byte, followed by a two-byte terminator: "ab"
// gives 61 00 62 00 00 00.
inline std::vector<uint8_t> Utf16(const std::string& text) {
    std::vector<uint8_t> bytes;
    for (char c : text) {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(0);
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

// A name answer: header bytes, then the wide name; ActualLength counts both.
inline bool AnswerName(size_t offset, const std::string& name, uint32_t claim, uint8_t* out, size_t outSize,
                       uint32_t& returned) {
    const std::vector<uint8_t> wide = Utf16(name);
    // Without a claim, ActualLength is header plus name: offset 4 and "ab" give 4 + 6 = 10; it is
    // written in the four bytes just before the name, which is cut to the room left.
    const uint32_t actual = claim ? claim : static_cast<uint32_t>(offset + wide.size());
    if (outSize < offset) return false;
    PutLe32(out + offset - 4, actual);
    const size_t room = outSize - offset;
    const size_t n = std::min(room, wide.size());
    std::memcpy(out + offset, wide.data(), n);
    returned = static_cast<uint32_t>(offset + n);
    return true;
}

// bLength is the total size, type 3, then the text as two-byte units with no terminator: "ab"
// gives 06 03 61 00 62 00.
inline std::vector<uint8_t> StringDescriptor(const std::string& text) {
    std::vector<uint8_t> d = {0, 3};
    for (char c : text) {
        d.push_back(static_cast<uint8_t>(c));
        d.push_back(0);
    }
    d[0] = static_cast<uint8_t>(d.size());
    return d;
}

class CDevice : public IUsbDevice {
public:
    CDevice(CFakeUsbSystem& system, const CFakeUsbSystem::SController* controller, CFakeUsbSystem::SHub* hub)
        : m_System(system), m_Controller(controller), m_Hub(hub) {}

    bool Request(EUsbRequest request, const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize,
                 uint32_t& returned) override {
        returned = 0;
        switch (request) {
        case kUsbGetHcdDriverKeyName:
            // Controller requests need a controller; an object opened for a hub answers them
            // false.
            return m_Controller && AnswerName(4, m_Controller->driverKey, m_Controller->actualLengthOverride, out,
                                              outSize, returned);
        case kUsbGetRootHubName:
            return m_Controller && AnswerName(4, m_Controller->rootHub, 0, out, outSize, returned);
        case kUsbGetNodeInformation:
            // The 76-byte answer carries a hub descriptor at offset 4: length 9, type 0x29, then
            // the port count.
            if (!m_Hub || m_Hub->failNodeInformation || outSize < 76) return false;
            std::memset(out, 0, 76);
            out[4] = 9;
            out[5] = 0x29;
            out[6] = static_cast<uint8_t>(m_Hub->ports.size());
            returned = 76;
            return true;
        default: break;
        }
        // Port requests read a 1-based port number from the first four input bytes; 0 or a number
        // beyond the hub's ports fails.
        if (!m_Hub || inSize < 4) return false;
        const uint32_t port = Le32(in);
        if (port == 0 || port > m_Hub->ports.size()) return false;
        SFakeUsbPort& p = m_Hub->ports[port - 1];
        switch (request) {
        case kUsbGetNodeConnectionInformation:
            // The 35-byte answer has the port at 0, the device descriptor at 4, the hub flag at 24
            // and the status at 31.
            if (p.failConnection || outSize < 35) return false;
            std::memset(out, 0, outSize);
            PutLe32(out, port);
            if (p.status == 1) std::memcpy(out + 4, p.device.device, 18);
            out[24] = p.isHub ? 1 : 0;
            PutLe32(out + 31, p.status);
            returned = 35;
            return true;
        case kUsbGetNodeConnectionDriverKeyName:
            // The port number is echoed at 0 and the name follows at offset 8; an empty name fails
            // the request.
            if (p.driverKey.empty()) return false;
            PutLe32(out, port);
            return AnswerName(8, p.driverKey, 0, out, outSize, returned);
        case kUsbGetNodeConnectionName:
            if (p.hubName.empty()) return false;
            PutLe32(out, port);
            return AnswerName(8, p.hubName, 0, out, outSize, returned);
        case kUsbGetDescriptorFromNodeConnection: return Descriptor(p.device, in, inSize, out, outSize, returned);
        default: return false;
        }
    }

private:
    bool Descriptor(SFakeUsbDevice& device, const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize,
                    uint32_t& returned) {
        // The 12-byte request header is echoed back; wValue sits at 6 (descriptor type high, index
        // low), language at 8 and wLength at 10.
        if (inSize < 12 || outSize < 12) return false;
        const uint16_t value = Le16(in + 6), language = Le16(in + 8), length = Le16(in + 10);
        std::memcpy(out, in, 12);
        // The answer is cut to wLength and to the space after the header.
        const size_t room = std::min<size_t>(length, outSize - 12);
        std::vector<uint8_t> answer;
        if (value >> 8 == 2) {
            answer = device.configuration;
            if (answer.empty()) return false;
            // Only reads longer than 9 bytes see the override, so a 9-byte first read gets the
            // real wTotalLength and the full read gets secondTotalLength.
            if (length > 9 && device.secondTotalLength && answer.size() >= 4) {
                answer[2] = static_cast<uint8_t>(device.secondTotalLength);
                answer[3] = static_cast<uint8_t>(device.secondTotalLength >> 8);
            }
        } else if (value >> 8 == 3) {
            ++device.stringRequests;
            const auto it = device.strings.find({static_cast<uint8_t>(value), language});
            if (it == device.strings.end()) return false;
            answer = it->second;
        } else {
            return false;
        }
        const size_t n = std::min(room, answer.size());
        std::memcpy(out + 12, answer.data(), n);
        returned = static_cast<uint32_t>(12 + n);
        // bLength is raised after copying, so the answer claims more bytes than were returned.
        if (value >> 8 == 3 && device.stringExtraClaim && n > 0)
            out[12] = static_cast<uint8_t>(out[12] + device.stringExtraClaim);
        return true;
    }

    CFakeUsbSystem& m_System;
    const CFakeUsbSystem::SController* m_Controller;
    CFakeUsbSystem::SHub* m_Hub;
};

}  // namespace fakeusb

inline std::unique_ptr<IUsbDevice> CFakeUsbSystem::Open(const std::string& path) {
    opened.push_back(path);
    const std::string hcd = "\\\\.\\HCD";
    // "\\.\HCD" paths are parsed for a controller number; an unknown number opens nothing.
    if (path.rfind(hcd, 0) == 0) {
        const auto it = controllers.find(static_cast<uint32_t>(std::stoul(path.substr(hcd.size()))));
        if (it == controllers.end()) return nullptr;
        return std::make_unique<fakeusb::CDevice>(*this, &it->second, nullptr);
    }
    // A hub opens only when the path has the "\\.\" prefix and the rest names a known hub.
    const auto it = hubs.find(path.substr(4));
    if (path.rfind("\\\\.\\", 0) != 0 || it == hubs.end()) return nullptr;
    return std::make_unique<fakeusb::CDevice>(*this, nullptr, &it->second);
}
