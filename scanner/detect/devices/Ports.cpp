/*
 * Lists the serial and parallel ports' I/O base addresses. Each device from the IPortDevices seam
 * gets a port type, either from its recorded type or from its "*PNP" hardware IDs. Its first
 * nonzero I/O base, taken from the allocated configuration or else the boot configuration, is
 * stored as four hex digits.
 */
#include "detect/devices/Ports.h"

#include <cctype>
#include <cstdio>

#include "core/HwRoot.h"
#include "core/ScanThrottle.h"

namespace {

constexpr int32_t kIdSerialPortIO = 0x1430;
constexpr int32_t kIdParallelPortIO = 0x1433;

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

// Splitting stops at an empty string (a double NUL) or at size, whichever comes first. A last
// string with no NUL inside size is still taken.
std::vector<std::string> SplitMultiString(const uint8_t* data, size_t size) {
    std::vector<std::string> texts;
    if (!data) return texts;
    size_t at = 0;
    while (at < size && data[at] != 0) {
        size_t end = at;
        while (end < size && data[end] != 0) ++end;
        texts.emplace_back(reinterpret_cast<const char*>(data + at), end - at);
        at = end + 1;
    }
    return texts;
}

uint32_t PortTypeOfHardwareIds(const std::vector<std::string>& ids) {
    for (const std::string& id : ids) {
        if (id.size() < 5 || id[0] != '*') continue;
        std::string upper;
        for (char c : id) upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        // Only IDs of the form "*PNP" followed by a hex digit are parsed. The comparison is made
        // on an upper-cased copy, so "*pnp0501" matches too.
        if (upper.compare(0, 4, "*PNP") != 0 || !IsHexDigit(upper[4])) continue;
        size_t end = 4;
        unsigned long number = 0;
        // At most 8 hex digits are read, at indexes 4 to 11. For example, "*PNP0501" gives 0x0501
        // and a serial port. "*PNP05011" gives 0x5011 and no match.
        while (end < upper.size() && IsHexDigit(upper[end]) && end < 12) {
            number = number * 16 + static_cast<unsigned long>(std::stoul(upper.substr(end, 1), nullptr, 16));
            ++end;
        }
        if (number == 0x0400 || number == 0x0401) return kParallelPort;
        if (number == 0x0500 || number == 0x0501) return kSerialPort;
    }
    return kNotAPort;
}

uint32_t PortDeviceType(const SPortDevice& device) {
    return device.deviceType ? *device.deviceType : PortTypeOfHardwareIds(device.hardwareIds);
}

uint16_t PortIoBase(const SPortDevice& device) {
    // The allocated resources take priority over the boot configuration. A device that has neither
    // gets base 0 and is not stored.
    const std::optional<std::vector<uint64_t>>& configuration = device.allocatedIo ? device.allocatedIo : device.bootIo;
    if (!configuration) return 0;
    for (uint64_t base : *configuration)
        if (base & 0xFFFF) return static_cast<uint16_t>(base);
    return 0;
}

int32_t DetectPorts(CHwRoot& store, IPortDevices& devices) {
    // Returns 1 when the devices cannot be opened. Otherwise it returns 0, even if no port was
    // found.
    if (!devices.Open()) return 1;
    SPortDevice device;
    while (devices.Next(device)) {
        const uint32_t type = PortDeviceType(device);
        const uint16_t base = type == kParallelPort || type == kSerialPort ? PortIoBase(device) : 0;
        if (base != 0) {
            char text[8];
            // For example, base 0x3F8 is stored as "03F8".
            std::snprintf(text, sizeof text, "%04hX", base);
            store.AddString(type == kParallelPort ? kIdParallelPortIO : kIdSerialPortIO, nullptr, text);
        }
        // The record is reset so that optional fields from the previous device do not carry over
        // to the next one.
        device = SPortDevice();
        CScanThrottle::Pause(kThrottleSmallItem);
    }
    return 0;
}
