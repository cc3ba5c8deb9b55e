/*
 * Walks the USB topology through the IUsbSystem seam and then writes it to the store. BuildUsbTree
 * opens \\.\HCD0 to \\.\HCD9, and for each controller that names a driver key it follows the root
 * hub. CUsbWalk recurses through the hubs, asking each port for its connection, driver key,
 * configuration descriptor and strings, and it counts hubs, ports and devices in the CUsbTree.
 * StoreUsbTree then writes those counts followed by one instance per node, whose path is built
 * from the indexes of the nodes above it.
 */
#include "detect/buses/UsbTree.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/CodePage.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/LittleEndian.h"

namespace {

// Store ids that StoreUsbTree and AddUsbNode write the tree's counts and each node's fields under.
constexpr int32_t kIdHubCount = 0x15B0;
constexpr int32_t kIdPortCount = 0x15B1;
constexpr int32_t kIdDeviceCount = 0x15B2;
constexpr int32_t kIdDevices = 0x15B3;
constexpr int32_t kIdDeviceType = 0x15B4;
constexpr int32_t kIdDeviceName = 0x15B5;
constexpr int32_t kIdDeviceDescription = 0x15B6;
constexpr int32_t kIdDeviceIndex = 0x15B7;
constexpr int32_t kIdDeviceVendor = 0x15B8;
constexpr int32_t kIdDeviceProductId = 0x15B9;
constexpr int32_t kIdDevicePath = 0x15BA;
constexpr int32_t kIdDeviceMaxPower = 0x15C4;
constexpr int32_t kIdDeviceString = 0x15C5;
constexpr int32_t kIdDeviceAttributes = 0x15C6;

// Controllers HCD0 to HCD9 are all tried; a missing one is skipped rather than ending the search.
constexpr uint32_t kHostControllers = 10;
// Names longer than this are not names.
constexpr uint32_t kMaxNameBytes = 4096;
// USB allows five hubs in a row; a deeper chain is a device lying about itself.
constexpr int32_t kMaxHubDepth = 8;
// The status that counts a port as an attached device; root hubs are given it as well.
constexpr uint32_t kDeviceConnected = 1;
// Descriptor type codes from the USB standard: configuration, string and interface.
constexpr uint8_t kConfigurationType = 2;
constexpr uint8_t kStringType = 3;
constexpr uint8_t kInterfaceType = 4;
// Room for the largest string descriptor, whose one-byte length caps it at 255 bytes.
constexpr size_t kStringRequestData = 255;


// The buffer goes in and comes back filled, as a buffered IOCTL does it; an
// answer claiming more bytes than the buffer holds is a failure.
bool Ask(IUsbDevice& device, EUsbRequest request, std::vector<uint8_t>& buffer, uint32_t& returned) {
    // Input and output share one buffer, so the request is copied first: the device reads the
    // original request while it writes its answer over the buffer.
    const std::vector<uint8_t> in = buffer;
    returned = 0;
    if (!device.Request(request, in.data(), in.size(), buffer.data(), buffer.size(), returned)) return false;
    return returned <= buffer.size();
}

std::string Utf16LeToAnsi(const uint8_t* bytes, size_t count) {
    std::wstring wide;
    for (size_t i = 0; i < count; ++i) {
        // Reads two bytes per unit and stops at the first NUL, so a name padded with zeros is cut
        // there.
        const wchar_t c = static_cast<wchar_t>(LoadLe16(bytes + 2 * i));
        if (c == 0) break;
        wide.push_back(c);
    }
    return WideToAnsi(wide);
}

// A name query: a first request learns the length, a second one of that length gets the name.
std::string QueryName(IUsbDevice& device, EUsbRequest request, size_t querySize, size_t nameOffset, bool hasPort,
                      uint32_t port) {
    std::vector<uint8_t> buffer(querySize, 0);
    // Port-bearing queries put the port number in the first four bytes of both requests.
    if (hasPort) StoreLe32(buffer.data(), port);
    uint32_t returned = 0;
    if (!Ask(device, request, buffer, returned) || returned < nameOffset) return {};
    // The four bytes just before the name hold the total size the answer needs. A size no larger
    // than the name offset, or above 4096, ends the query with an empty name.
    const uint32_t actual = LoadLe32(buffer.data() + nameOffset - 4);
    if (actual <= nameOffset || actual > kMaxNameBytes) return {};
    buffer.assign(actual, 0);
    if (hasPort) StoreLe32(buffer.data(), port);
    if (!Ask(device, request, buffer, returned) || returned <= nameOffset) return {};
    // The bytes returned past the name offset are halved into UTF-16 units: 36 such bytes give 18
    // characters.
    return Utf16LeToAnsi(buffer.data() + nameOffset, (returned - nameOffset) / 2);
}

// A descriptor request: ConnectionIndex, the setup packet, then dataLength bytes of room.
std::vector<uint8_t> DescriptorRequest(uint32_t port, uint16_t value, uint16_t index, uint16_t dataLength) {
    // After the 4-byte port number, the setup packet starts at offset 4. Its value, index and
    // length words land at 6, 8 and 10, and its first two bytes stay zero.
    std::vector<uint8_t> request(usblayout::kDescriptorRequest + dataLength, 0);
    StoreLe32(request.data(), port);
    StoreLe16(request.data() + 6, value);
    StoreLe16(request.data() + 8, index);
    StoreLe16(request.data() + 10, dataLength);
    return request;
}

struct SConnection {
    uint32_t index = 0;
    // The 18-byte standard device descriptor. Vendor and product ids sit at offsets 8 and 10, and
    // the three string indexes at 14 to 16.
    uint8_t device[18] = {};
    bool isHub = false;
    uint32_t status = 0;
};

bool GetConnection(IUsbDevice& hub, uint32_t port, SConnection& connection) {
    std::vector<uint8_t> record(usblayout::kConnectionRecord, 0);
    StoreLe32(record.data(), port);
    uint32_t returned = 0;
    // An answer shorter than the connection information is refused before any field is read from
    // it.
    if (!Ask(hub, kUsbGetNodeConnectionInformation, record, returned) ||
        returned < usblayout::kConnectionInformation)
        return false;
    connection.index = port;
    std::memcpy(connection.device, record.data() + usblayout::kDeviceDescriptor, sizeof connection.device);
    connection.isHub = record[usblayout::kDeviceIsHub] != 0;
    connection.status = LoadLe32(record.data() + usblayout::kConnectionStatus);
    return true;
}

class CUsbWalk {
public:
    CUsbWalk(IUsbSystem& system, CUsbTree& tree) : m_System(system), m_Tree(tree) {}

    void EnumerateUsbHub(CUsbNode& parent, const std::string& hubName, const SConnection* connection,
                         const std::string& description, int32_t depth) {
        // The root hub is at depth 0, so hubs down to depth 8 are opened and a ninth level below
        // them is not.
        if (depth > kMaxHubDepth) return;
        const std::string path = "\\\\.\\" + hubName;
        std::unique_ptr<IUsbDevice> hub = m_System.Open(path);
        if (!hub) return;
        std::vector<uint8_t> info(usblayout::kNodeInformation, 0);
        uint32_t returned = 0;
        // The answer must reach past the port-count byte, or the hub gets no node at all.
        if (!Ask(*hub, kUsbGetNodeInformation, info, returned) || returned <= usblayout::kNumberOfPorts) return;
        auto node = std::make_unique<CUsbNode>();
        node->name = path;
        node->description = description;
        // A null connection means a root hub: it gets index 0, zero ids, and the connected status.
        node->type = connection ? kUsbExternalHub : kUsbRootHub;
        node->index = connection ? connection->index : 0;
        node->vendorId = connection ? LoadLe16(connection->device + 8) : 0;
        node->productId = connection ? LoadLe16(connection->device + 10) : 0;
        node->status = connection ? connection->status : kDeviceConnected;
        // The reference is taken before the move, because the unique_ptr is empty once it has been
        // handed to the parent.
        CUsbNode& added = *node;
        parent.children.push_back(std::move(node));
        ++m_Tree.hubs;
        EnumerateUsbHubPorts(added, *hub, info[usblayout::kNumberOfPorts], depth);
    }

private:
    void EnumerateUsbHubPorts(CUsbNode& hubNode, IUsbDevice& hub, uint32_t portCount, int32_t depth) {
        // Ports are numbered from 1, and the count comes from one byte, so there are at most 255.
        for (uint32_t port = 1; port <= portCount; ++port) {
            // Every port counts, even one whose connection query fails and gets no node.
            ++m_Tree.ports;
            SConnection connection;
            if (!GetConnection(hub, port, connection)) continue;
            if (connection.status == kDeviceConnected) ++m_Tree.devices;
            std::string name, description;
            // Any non-zero status gets a driver key and description, but only status 1 counts as a
            // device or gets strings.
            if (connection.status != 0) {
                name = GetConnectionDriverKeyName(hub, port);
                if (!name.empty()) description = m_System.GetDeviceDescFromDriverKey(name);
            }
            SUsbConfiguration configuration;
            std::vector<SUsbString> strings;
            if (connection.status == kDeviceConnected && GetConfigDescriptor(hub, port, 0, configuration) &&
                UsbHasStringIndexes(connection.device, configuration.bytes))
                strings = GetUsbStrings(hub, port, connection.device, configuration.bytes);
            // A hub port whose hub name can't be read falls through and is recorded as a plain
            // port.
            if (connection.isHub) {
                const std::string hubName = GetConnectionHubName(hub, port);
                if (!hubName.empty()) {
                    // A hub keeps no strings.
                    EnumerateUsbHub(hubNode, hubName, &connection, description, depth + 1);
                    // The hub's own node, carrying this port's index, stands for the port, so no
                    // port node is added.
                    continue;
                }
            }
            auto node = std::make_unique<CUsbNode>();
            node->type = kUsbPort;
            node->index = port;
            node->status = connection.status;
            node->vendorId = LoadLe16(connection.device + 8);
            node->productId = LoadLe16(connection.device + 10);
            node->maxPower = configuration.maxPower;
            node->attributes = configuration.attributes;
            node->strings = std::move(strings);
            node->name = name;
            node->description = description;
            hubNode.children.push_back(std::move(node));
        }
    }

    IUsbSystem& m_System;
    CUsbTree& m_Tree;
};

}  // namespace

std::string GetHcdDriverKeyName(IUsbDevice& controller) {
    return QueryName(controller, kUsbGetHcdDriverKeyName, usblayout::kNameQuery, usblayout::kNameOffset, false, 0);
}

std::string GetRootHubName(IUsbDevice& controller) {
    return QueryName(controller, kUsbGetRootHubName, usblayout::kNameQuery, usblayout::kNameOffset, false, 0);
}

std::string GetConnectionDriverKeyName(IUsbDevice& hub, uint32_t port) {
    return QueryName(hub, kUsbGetNodeConnectionDriverKeyName, usblayout::kConnectionNameQuery,
                     usblayout::kConnectionNameOffset, true, port);
}

std::string GetConnectionHubName(IUsbDevice& hub, uint32_t port) {
    return QueryName(hub, kUsbGetNodeConnectionName, usblayout::kConnectionNameQuery,
                     usblayout::kConnectionNameOffset, true, port);
}

bool GetConfigDescriptor(IUsbDevice& hub, uint32_t port, uint8_t configuration, SUsbConfiguration& out) {
    constexpr size_t kHead = usblayout::kDescriptorRequest;
    // The high byte is the descriptor type and the low byte the configuration number:
    // configuration 0 gives 0x0200.
    const uint16_t value = static_cast<uint16_t>(kConfigurationType << 8 | configuration);
    std::vector<uint8_t> request = DescriptorRequest(port, value, 0, 9);
    uint32_t returned = 0;
    if (!Ask(hub, kUsbGetDescriptorFromNodeConnection, request, returned) || returned < kHead + 9) return false;
    // The first 9-byte read exists only to learn the total length at offset 2, which the second
    // request then asks for in full.
    const uint16_t total = LoadLe16(request.data() + kHead + 2);
    if (total <= 8) return false;
    request = DescriptorRequest(port, value, 0, total);
    if (!Ask(hub, kUsbGetDescriptorFromNodeConnection, request, returned) || returned < kHead + 9) return false;
    // A total that differs between the two answers is refused. The bytes kept are those actually
    // returned, which can be fewer than the total.
    if (LoadLe16(request.data() + kHead + 2) != total) return false;
    const uint8_t* data = request.data() + kHead;
    out.bytes.assign(data, data + (returned - kHead));
    // The max-power byte counts 2 mA units, so 50 gives 100.
    out.maxPower = static_cast<uint32_t>(data[8]) * 2;
    out.attributes = data[7];
    return true;
}

bool GetStringDescriptor(IUsbDevice& hub, uint32_t port, uint8_t index, uint16_t language, SUsbString& out) {
    constexpr size_t kHead = usblayout::kDescriptorRequest;
    std::vector<uint8_t> request =
        DescriptorRequest(port, static_cast<uint16_t>(kStringType << 8 | index), language, kStringRequestData);
    uint32_t returned = 0;
    if (!Ask(hub, kUsbGetDescriptorFromNodeConnection, request, returned) || returned < kHead + 2) return false;
    const uint8_t* data = request.data() + kHead;
    const size_t length = data[0];
    // The descriptor's own length byte must equal the bytes returned past the head and be even, or
    // the string is refused.
    if (data[1] != kStringType || length != returned - kHead || length % 2 != 0) return false;
    out.index = index;
    out.language = language;
    out.descriptor.assign(data, data + length);
    return true;
}

std::vector<uint8_t> UsbStringIndexes(const uint8_t (&device)[18], const std::vector<uint8_t>& configuration) {
    std::vector<uint8_t> indexes;
    // Zero indexes mean no string and are skipped. Duplicates are kept, so an index that appears
    // twice is asked for twice.
    for (uint8_t i : {device[14], device[15], device[16]})
        if (i) indexes.push_back(i);
    ForEachSubDescriptor(configuration, [&](const uint8_t* d, size_t length) {
        if (d[1] == kConfigurationType && length == 9 && d[6]) indexes.push_back(d[6]);
        // Interface descriptors are taken at 9 or 12 bytes. Any other length, or any other type,
        // adds nothing.
        if (d[1] == kInterfaceType && (length == 9 || length == 12) && d[8]) indexes.push_back(d[8]);
    });
    return indexes;
}

bool UsbHasStringIndexes(const uint8_t (&device)[18], const std::vector<uint8_t>& configuration) {
    return !UsbStringIndexes(device, configuration).empty();
}

std::vector<SUsbString> GetUsbStrings(IUsbDevice& hub, uint32_t port, const uint8_t (&device)[18],
                                      const std::vector<uint8_t>& configuration) {
    std::vector<SUsbString> strings(1);
    // String index 0 with language 0 returns the language list, which is kept as the first entry.
    // If it fails, no strings are read at all.
    if (!GetStringDescriptor(hub, port, 0, 0, strings[0])) return {};
    std::vector<uint16_t> languages;
    const std::vector<uint8_t>& list = strings[0].descriptor;
    // The language ids start at byte 2 in 16-bit steps, and an odd last byte is ignored.
    for (size_t at = 2; at + 1 < list.size(); at += 2) languages.push_back(LoadLe16(list.data() + at));
    for (uint8_t index : UsbStringIndexes(device, configuration)) {
        // Each index is asked for in each language, and failures are skipped: 3 indexes and 2
        // languages make 6 requests and give at most 7 entries.
        for (uint16_t language : languages) {
            SUsbString string;
            if (GetStringDescriptor(hub, port, index, language, string)) strings.push_back(std::move(string));
        }
    }
    return strings;
}

std::string UsbStringText(const SUsbString& string) {
    const std::vector<uint8_t>& d = string.descriptor;
    if (d.size() <= 2) return {};
    // The descriptor's length byte is capped by the bytes held. After the 2 header bytes, a length
    // of 10 gives 4 characters.
    const size_t length = std::min<size_t>(d[0], d.size());
    return length <= 2 ? std::string() : Utf16LeToAnsi(d.data() + 2, (length - 2) / 2);
}

CUsbTree BuildUsbTree(IUsbSystem& system) {
    CUsbTree tree;
    CUsbWalk walk(system, tree);
    for (uint32_t n = 0; n < kHostControllers; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "\\\\.\\HCD%u", n);
        std::unique_ptr<IUsbDevice> controller = system.Open(name);
        if (!controller) continue;
        const std::string driverKey = GetHcdDriverKeyName(*controller);
        // A controller with no driver key gets no node. One whose root hub name is empty keeps its
        // node but has no children.
        if (driverKey.empty()) continue;
        auto node = std::make_unique<CUsbNode>();
        node->type = kUsbHostAdapter;
        node->index = n + 1;
        node->name = name;
        node->description = system.GetDeviceDescFromDriverKey(driverKey);
        CUsbNode& added = *node;
        tree.controllers.push_back(std::move(node));
        const std::string rootHub = GetRootHubName(*controller);
        if (!rootHub.empty()) walk.EnumerateUsbHub(added, rootHub, nullptr, "RootHub", 0);
    }
    return tree;
}

void AddUsbNode(CHwRoot& store, const CUsbNode& node, const std::string& path) {
    // A null instance drops this node together with its whole subtree.
    std::unique_ptr<CHwIndex> index = store.NewInstance(kIdDevices, nullptr);
    if (!index) return;
    store.AddEnum(kIdDeviceType, index.get(), static_cast<int32_t>(node.type));
    store.AddInt(kIdDeviceIndex, index.get(), node.index);
    store.AddString(kIdDevicePath, index.get(), path);
    if (!node.name.empty()) store.AddString(kIdDeviceName, index.get(), node.name);
    if (!node.description.empty()) store.AddString(kIdDeviceDescription, index.get(), node.description);
    // Vendor and product are written only for external hubs and for ports with a non-zero status,
    // and power and attributes only for those ports.
    const bool connectedPort = node.type == kUsbPort && node.status != 0;
    if (node.type == kUsbExternalHub || connectedPort) {
        store.AddEnum(kIdDeviceVendor, index.get(), static_cast<int32_t>(node.vendorId));
        store.AddInt(kIdDeviceProductId, index.get(), node.productId);
    }
    if (connectedPort) {
        store.AddInt(kIdDeviceMaxPower, index.get(), node.maxPower);
        store.AddBitmap(kIdDeviceAttributes, index.get(), node.attributes);
    }
    for (const SUsbString& string : node.strings) store.AddString(kIdDeviceString, index.get(), UsbStringText(string));
    // Children of controller 1 get "/1/", and the ports of its root hub, whose index is 0, get
    // "/1/0/".
    const std::string childPath = path + std::to_string(node.index) + "/";
    for (const auto& child : node.children) AddUsbNode(store, *child, childPath);
}

void StoreUsbTree(CHwRoot& store, const CUsbTree& tree) {
    // The counts go in with no parent before any node is written.
    store.AddInt(kIdHubCount, nullptr, tree.hubs);
    store.AddInt(kIdPortCount, nullptr, tree.ports);
    store.AddInt(kIdDeviceCount, nullptr, tree.devices);
    for (const auto& controller : tree.controllers) AddUsbNode(store, *controller, "/");
}
