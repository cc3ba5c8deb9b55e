// The ports step's decisions: which devices of the ports class are serial or
// parallel ports and the I/O base each one was given, over a seam that lists
// the devices with their properties and I/O resources.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CHwRoot;

enum EPortDeviceType : uint32_t { kNotAPort = 0, kParallelPort = 22, kSerialPort = 27 };

struct SPortDevice {
    std::optional<uint32_t> deviceType;       // the device-type property, when it could be read
    std::vector<std::string> hardwareIds;
    // Allocated bases of the I/O descriptors of each logical configuration, when the device has one.
    std::optional<std::vector<uint64_t>> allocatedIo;
    std::optional<std::vector<uint64_t>> bootIo;
};

class IPortDevices {
public:
    virtual ~IPortDevices() = default;
    // False when the list of present ports-class devices cannot be made.
    virtual bool Open() = 0;
    // The next device; false after the last.
    virtual bool Next(SPortDevice& device) = 0;
};

// The texts of a REG_MULTI_SZ value: up to the empty text or the end of the bytes.
std::vector<std::string> SplitMultiString(const uint8_t* data, size_t size);
// 22 or 27 from the first "*PNP0400/0401/0500/0501"-style id; 0 when no id decides.
uint32_t PortTypeOfHardwareIds(const std::vector<std::string>& ids);
uint32_t PortDeviceType(const SPortDevice& device);
// The first I/O base with non-zero low 16 bits of the allocated configuration, else of the boot one; 0 for none.
uint16_t PortIoBase(const SPortDevice& device);

// The step after its message: 0, or non-zero when the device list cannot be made.
int32_t DetectPorts(CHwRoot& store, IPortDevices& devices);
