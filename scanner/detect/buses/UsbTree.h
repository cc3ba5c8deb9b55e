// The USB device tree: host controllers, their root hubs and, through the
// hub requests of the USB stack, every port and every hub behind them; read
// through a seam so the walk and its checks run on made-up descriptors.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CHwIndex;
class CHwRoot;

// The control requests the walk issues; the Windows seam maps them to its IOCTL codes.
enum EUsbRequest : int32_t {
    kUsbGetHcdDriverKeyName,
    kUsbGetRootHubName,
    kUsbGetNodeInformation,
    kUsbGetNodeConnectionInformation,
    kUsbGetNodeConnectionDriverKeyName,
    kUsbGetNodeConnectionName,
    kUsbGetDescriptorFromNodeConnection,
};

// Byte layouts of the requests (packed, the same in 32- and 64-bit Windows).
namespace usblayout {
constexpr size_t kNameQuery = 8;             // u32 ActualLength, WCHAR[1], padding
constexpr size_t kNameOffset = 4;
constexpr size_t kConnectionNameQuery = 12;  // u32 ConnectionIndex, u32 ActualLength, WCHAR[1], padding
constexpr size_t kConnectionNameOffset = 8;
constexpr size_t kNodeInformation = 76;      // u32 NodeType, hub descriptor, ...
constexpr size_t kNumberOfPorts = 6;         // bNumberOfPorts of the hub descriptor
constexpr size_t kConnectionInformation = 35;
constexpr size_t kConnectionRecord = 259;    // the information and room for its pipe list
constexpr size_t kDeviceDescriptor = 4;      // offset of the 18-byte device descriptor
constexpr size_t kDeviceIsHub = 24;
constexpr size_t kConnectionStatus = 31;
constexpr size_t kDescriptorRequest = 12;    // u32 ConnectionIndex, 8-byte setup packet, then data
}  // namespace usblayout

class IUsbDevice {
public:
    virtual ~IUsbDevice() = default;
    // Fills at most outSize bytes of out; returned: bytes written. False when the request fails.
    virtual bool Request(EUsbRequest request, const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize,
                         uint32_t& returned) = 0;
};

class IUsbSystem {
public:
    virtual ~IUsbSystem() = default;
    // A host controller ("\\.\HCD0") or hub ("\\.\" + hub name); null when it does not open.
    virtual std::unique_ptr<IUsbDevice> Open(const std::string& path) = 0;
    // The device description of the device whose driver key this is; empty when none.
    virtual std::string GetDeviceDescFromDriverKey(const std::string& driverKey) = 0;
};

struct SUsbString {
    uint8_t index = 0;
    uint16_t language = 0;
    std::vector<uint8_t> descriptor;  // bLength bytes, bLength even
};

enum EUsbNodeType : uint32_t { kUsbHostAdapter = 0, kUsbRootHub = 1, kUsbExternalHub = 2, kUsbPort = 3 };

struct CUsbNode {
    std::string name;
    std::string description;
    std::vector<std::unique_ptr<CUsbNode>> children;
    uint32_t type = kUsbPort;
    uint32_t index = 0;
    uint32_t vendorId = 0;
    uint32_t productId = 0;
    uint32_t status = 0;
    uint32_t maxPower = 0;
    uint32_t attributes = 0;
    std::vector<SUsbString> strings;  // the language list first
};

struct CUsbTree {
    std::vector<std::unique_ptr<CUsbNode>> controllers;
    uint32_t hubs = 0;
    uint32_t ports = 0;
    uint32_t devices = 0;
};

// A configuration descriptor read from a port.
struct SUsbConfiguration {
    std::vector<uint8_t> bytes;  // wTotalLength bytes at most
    uint32_t maxPower = 0;       // mA
    uint32_t attributes = 0;     // bmAttributes
};

CUsbTree BuildUsbTree(IUsbSystem& system);

std::string GetHcdDriverKeyName(IUsbDevice& controller);
std::string GetRootHubName(IUsbDevice& controller);
std::string GetConnectionDriverKeyName(IUsbDevice& hub, uint32_t port);
std::string GetConnectionHubName(IUsbDevice& hub, uint32_t port);
// False when the device's answers do not describe one configuration.
bool GetConfigDescriptor(IUsbDevice& hub, uint32_t port, uint8_t configuration, SUsbConfiguration& out);
bool GetStringDescriptor(IUsbDevice& hub, uint32_t port, uint8_t index, uint16_t language, SUsbString& out);

// Calls visit(descriptor, length) for each sub-descriptor lying wholly inside
// wTotalLength; nothing when wTotalLength passes the bytes read; a length
// below 2 ends the walk.
template <class Visit>
void ForEachSubDescriptor(const std::vector<uint8_t>& configuration, Visit visit) {
    if (configuration.size() < 4) return;
    const size_t total = static_cast<size_t>(configuration[2] | configuration[3] << 8);
    if (total > configuration.size()) return;
    for (size_t at = 0; at + 2 <= total;) {
        const size_t length = configuration[at];
        if (length < 2 || length > total - at) return;
        visit(configuration.data() + at, length);
        at += length;
    }
}
// The string indexes a device names: iManufacturer, iProduct, iSerialNumber,
// then every iConfiguration and iInterface of the configuration, zeros left out.
std::vector<uint8_t> UsbStringIndexes(const uint8_t (&device)[18], const std::vector<uint8_t>& configuration);
bool UsbHasStringIndexes(const uint8_t (&device)[18], const std::vector<uint8_t>& configuration);
std::vector<SUsbString> GetUsbStrings(IUsbDevice& hub, uint32_t port, const uint8_t (&device)[18],
                                      const std::vector<uint8_t>& configuration);
// The descriptor's UTF-16 text in the ANSI code page; empty for 2 bytes or fewer.
std::string UsbStringText(const SUsbString& string);

// Writes the counters and every node in tree order.
void StoreUsbTree(CHwRoot& store, const CUsbTree& tree);
// Writes node on the next hwUSBDevices instance, then its children below path.
void AddUsbNode(CHwRoot& store, const CUsbNode& node, const std::string& path);
