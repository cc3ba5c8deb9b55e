/*
 * Builds a USB device tree from a fake USB system, stores it in the data store and reads the
 * stored rows back. The helpers assemble a CFakeUsbSystem from controllers, hubs (keyed by name)
 * and ports with raw descriptor bytes. BuildUsbTree walks it, counting hubs, ports and devices,
 * and StoreUsbTree then writes one instance per node, depth first, with type, path and index
 * values. The later tests call the descriptor readers directly with malformed answers, and walk
 * trees with failing, lying or self-naming hubs, to check which nodes are left out and what is
 * still counted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeUsbSystem.h"
#include "StoreFixture.h"
#include "detect/buses/UsbTree.h"

namespace {

using fakeusb::StringDescriptor;

// Value ids of the per-node rows in the definitions file; each is read with Row at a single-level
// index that is the node's instance number.
constexpr int32_t kType = 0x15B4, kName = 0x15B5, kDesc = 0x15B6, kIndex = 0x15B7, kVendor = 0x15B8,
                  kProduct = 0x15B9, kPath = 0x15BA, kPower = 0x15C4, kString = 0x15C5, kAttributes = 0x15C6;

// Fills the standard USB device descriptor fields in place: idVendor and idProduct are
// little-endian at bytes 8 to 11 (vendor 0x046D gives byte 8 = 0x6D and byte 9 = 0x04), and the
// three string indexes are at bytes 14 to 16. A zero index means the device names no string.
SFakeUsbDevice Device(uint16_t vendor, uint16_t product, uint8_t iManufacturer = 0, uint8_t iProduct = 0,
                      uint8_t iSerial = 0) {
    SFakeUsbDevice d;
    d.device[8] = static_cast<uint8_t>(vendor);
    d.device[9] = static_cast<uint8_t>(vendor >> 8);
    d.device[10] = static_cast<uint8_t>(product);
    d.device[11] = static_cast<uint8_t>(product >> 8);
    d.device[14] = iManufacturer;
    d.device[15] = iProduct;
    d.device[16] = iSerial;
    // One configuration, one interface, one endpoint: 9 + 9 + 7 bytes.
    d.configuration = {9, 2, 25, 0, 1, 1, 0, 0xA0, 50, 9, 4, 0, 0, 1, 3, 1, 2, 0, 7, 5, 0x81, 3, 4, 0, 10};
    // Configuration byte 2 is wTotalLength 25, byte 7 (0xA0) is the attribute byte, and byte 8 is
    // 50, which in 2 mA units is the "100" the first test reads back as power.
    return d;
}

// Status 1 marks the port as connected. driverKey is also the key into usb.descriptions, whose
// text comes back as the node's description, while the key itself comes back as its name.
SFakeUsbPort Connected(SFakeUsbDevice device, const std::string& driverKey) {
    SFakeUsbPort p;
    p.status = 1;
    p.device = std::move(device);
    p.driverKey = driverKey;
    return p;
}

// A hub port carries its own device descriptor (product 0x005A, read back as "$0000005A"). hubName
// must also be a key of usb.hubs for the walk to find the hub's own ports.
SFakeUsbPort HubPort(const std::string& hubName, const std::string& driverKey) {
    SFakeUsbPort p = Connected(Device(0x0409, 0x005A), driverKey);
    p.isHub = true;
    p.hubName = hubName;
    return p;
}

// Host controller 0 with a root hub of four ports, a mouse on port 3.
CFakeUsbSystem MouseMachine() {
    // The third controller field is left 0 here; the walk test sets it to lengths that make a
    // controller drop out.
    CFakeUsbSystem usb;
    usb.controllers[0] = {"{36FC9E60-C465-11CF-8056-444553540000}\\0000", "USB#ROOT_HUB#4&1", 0};
    usb.descriptions["{36FC9E60-C465-11CF-8056-444553540000}\\0000"] = "Standard USB Host Controller";
    // Ports are stored 1-based, so vector slot 2 is port 3.
    usb.hubs["USB#ROOT_HUB#4&1"].ports.resize(4);
    usb.hubs["USB#ROOT_HUB#4&1"].ports[2] = Connected(Device(0x046D, 0xC077), "{745A17A0}\\0003");
    usb.descriptions["{745A17A0}\\0003"] = "USB Input Device";
    return usb;
}

// Row reads a value at a one-level index, the instance number of the node in store order.
class UsbTreeStore : public StoreTest {
protected:
    std::string Row(int32_t id, int32_t instance) const { return Text(id, {instance}); }
};

// The instances run host (0), root hub (1), then ports 1 to 4 as instances 2 to 5, so port N is
// instance 1 + N and the mouse on port 3 is instance 4. That gives the 6 rows.
TEST_F(UsbTreeStore, RootHubWithFourPortsAndAMouse) {
    CFakeUsbSystem usb = MouseMachine();
    const CUsbTree tree = BuildUsbTree(usb);
    EXPECT_EQ(tree.hubs, 1u);
    EXPECT_EQ(tree.ports, 4u);
    EXPECT_EQ(tree.devices, 1u);
    StoreUsbTree(m_Store, tree);
    // The three top-level values read back the tree's hub, port and device counts, 1, 4 and 1.
    EXPECT_EQ(Text(0x15B0), "1");
    EXPECT_EQ(Text(0x15B1), "4");
    EXPECT_EQ(Text(0x15B2), "1");
    ASSERT_EQ(m_Store.GetInstanceCount(kType), 6);
    EXPECT_EQ(Row(kType, 0), "Host Adapter");
    // A path is the parent's path followed by the parent's index. The host is "/" with index 1,
    // the root hub is "/1/" with index 0, and its ports are "/1/0/".
    EXPECT_EQ(Row(kPath, 0), "/");
    EXPECT_EQ(Row(kIndex, 0), "1");
    EXPECT_EQ(Row(kName, 0), "\\\\.\\HCD0");
    EXPECT_EQ(Row(kDesc, 0), "Standard USB Host Controller");
    EXPECT_EQ(Row(kType, 1), "Root Hub");
    EXPECT_EQ(Row(kPath, 1), "/1/");
    EXPECT_EQ(Row(kIndex, 1), "0");
    EXPECT_EQ(Row(kName, 1), "\\\\.\\USB#ROOT_HUB#4&1");
    EXPECT_EQ(Row(kDesc, 1), "RootHub");
    EXPECT_EQ(Row(kVendor, 1), "");  // a root hub has no device descriptor
    for (int32_t port = 1; port <= 4; ++port) {
        EXPECT_EQ(Row(kType, 1 + port), "Port");
        EXPECT_EQ(Row(kPath, 1 + port), "/1/0/");
        EXPECT_EQ(Row(kIndex, 1 + port), std::to_string(port));
    }
    EXPECT_EQ(Row(kVendor, 2), "");  // empty ports store no device values
    EXPECT_EQ(Row(kPower, 2), "");
    EXPECT_EQ(Row(kName, 4), "{745A17A0}\\0003");
    EXPECT_EQ(Row(kDesc, 4), "USB Input Device");
    EXPECT_EQ(Row(kVendor, 4), "Logitech");
    // The product id is stored as "$" followed by eight hex digits, so 0xC077 becomes "$0000C077".
    // The vendor id is stored as a name rather than as a number.
    EXPECT_EQ(Row(kProduct, 4), "$0000C077");
    EXPECT_EQ(Row(kPower, 4), "100");
    // Attribute byte 0xA0 is stored as readable flags. Only two of them are checked, and only by
    // substring.
    EXPECT_NE(Row(kAttributes, 4).find("Bus Powered"), std::string::npos) << Row(kAttributes, 4);
    EXPECT_NE(Row(kAttributes, 4).find("Remote Wakeup"), std::string::npos) << Row(kAttributes, 4);
    EXPECT_EQ(m_Store.GetInstanceCount(kString), 0);  // the mouse names no strings
    // Every controller number is tried, the missing ones passed over.
    EXPECT_EQ(std::count_if(usb.opened.begin(), usb.opened.end(),
                            [](const std::string& p) { return p.rfind("\\\\.\\HCD", 0) == 0; }),
              10);
}

// Root port 2 holds hub A with two ports, and A's port 1 holds hub B, whose only port has a
// keyboard. That gives 3 hubs (root, A, B), 7 ports, and 4 devices: A, B, the keyboard and the
// mouse.
TEST_F(UsbTreeStore, HubsInHubsKeepTheirPlaceInThePath) {
    CFakeUsbSystem usb = MouseMachine();
    auto& root = usb.hubs["USB#ROOT_HUB#4&1"].ports;
    root[1] = HubPort("HUB_A", "{hub}\\0001");
    usb.descriptions["{hub}\\0001"] = "Generic USB Hub";
    usb.hubs["HUB_A"].ports.resize(2);
    usb.hubs["HUB_A"].ports[0] = HubPort("HUB_B", "{hub}\\0002");
    usb.hubs["HUB_B"].ports.resize(1);
    usb.hubs["HUB_B"].ports[0] = Connected(Device(0x045E, 0x0040), "{kbd}\\0001");
    const CUsbTree tree = BuildUsbTree(usb);
    EXPECT_EQ(tree.hubs, 3u);
    EXPECT_EQ(tree.ports, 4u + 2u + 1u);
    EXPECT_EQ(tree.devices, 1u + 1u + 1u + 1u);  // hubs on ports count as devices
    StoreUsbTree(m_Store, tree);
    // Host, root hub, port 1, hub A (port 2), its ports..., then root ports 3 and 4.
    const std::vector<std::tuple<std::string, std::string, std::string>> rows = {
        {"Host Adapter", "/", "1"},       {"Root Hub", "/1/", "0"},        {"Port", "/1/0/", "1"},
        {"External Hub", "/1/0/", "2"},   {"External Hub", "/1/0/2/", "1"}, {"Port", "/1/0/2/1/", "1"},
        {"Port", "/1/0/2/", "2"},         {"Port", "/1/0/", "3"},          {"Port", "/1/0/", "4"}};
    // A hub on a port takes that port's row rather than adding one. Row 3 is hub A with index 2 at
    // path "/1/0/". Its ports get path "/1/0/2/", and hub B, on A's port 1, has index 1, so B's
    // port sits at "/1/0/2/1/". After A's subtree the walk goes back to root ports 3 and 4.
    ASSERT_EQ(m_Store.GetInstanceCount(kType), static_cast<int32_t>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const int32_t n = static_cast<int32_t>(i);
        EXPECT_EQ(Row(kType, n), std::get<0>(rows[i])) << i;
        EXPECT_EQ(Row(kPath, n), std::get<1>(rows[i])) << i;
        EXPECT_EQ(Row(kIndex, n), std::get<2>(rows[i])) << i;
    }
    EXPECT_EQ(Row(kName, 3), "\\\\.\\HUB_A");
    EXPECT_EQ(Row(kDesc, 3), "Generic USB Hub");
    EXPECT_EQ(Row(kProduct, 3), "$0000005A");
    // Rows for hubs carry the product id but, unlike the mouse's port, no power or attribute
    // values.
    EXPECT_EQ(Row(kPower, 3), "");  // a hub has no power or attributes
    // Instance 5 is the keyboard's port under hub B.
    EXPECT_EQ(Row(kVendor, 5), "Microsoft");
}

// Device strings come from iManufacturer 1 and iProduct 2, iConfiguration at configuration byte 6,
// and iInterface at byte 17 (9 + 8). String 0 is the language list with two ids. Index 5 exists
// only for the first language, so it gives one string instead of two.
TEST_F(UsbTreeStore, StringsFollowTheLanguageListPerLanguage) {
    CFakeUsbSystem usb = MouseMachine();
    SFakeUsbDevice d = Device(0x0781, 0x5567, 1, 2, 0);
    d.configuration[6] = 4;   // iConfiguration
    d.configuration[17] = 5;  // iInterface
    d.strings[{0, 0}] = {6, 3, 0x09, 0x04, 0x07, 0x04};
    for (uint16_t lang : {0x0409, 0x0407}) {
        const std::string suffix = lang == 0x0409 ? "" : "-de";
        d.strings[{1, lang}] = StringDescriptor("Maker" + suffix);
        d.strings[{2, lang}] = StringDescriptor("Stick" + suffix);
        d.strings[{4, lang}] = StringDescriptor("Config" + suffix);
    }
    d.strings[{5, 0x0409}] = StringDescriptor("Iface");
    usb.hubs["USB#ROOT_HUB#4&1"].ports[0] = Connected(d, "{disk}\\0001");
    StoreUsbTree(m_Store, BuildUsbTree(usb));
    // The store holds the language list followed by every index in every listed language, in list
    // order, for 8 instances in all. The loop starts at 1, so the list's own text is counted but
    // not compared.
    const std::vector<std::string> expected = {"\xE0\x89\x07\x04",  // the language list as text
                                               "Maker", "Maker-de", "Stick", "Stick-de", "Config", "Config-de",
                                               "Iface"};
    ASSERT_EQ(m_Store.GetInstanceCount(kString), static_cast<int32_t>(expected.size()));
    // The first index level is 2, the instance of port 1 (host 0, root hub 1); the second level is
    // the string's position.
    for (size_t i = 1; i < expected.size(); ++i)
        EXPECT_EQ(Text(kString, {2, static_cast<int32_t>(i)}), expected[i]) << i;
}

// Collects iConfiguration from the configuration header and iInterface from interface descriptors.
// none is a bare device descriptor whose string indexes are all zero. In the first walk, index 9
// sits after the zero-length descriptor and is never reached. In odd, the 12-byte interface at
// offset 9 gives index 6, while the 10-byte one at offset 21 is skipped. In over, the 12-byte
// interface would end at byte 21, past a total of 20, so only the header's 3 is kept. In cut, even
// the header's 3 is dropped.
TEST(UsbDescriptors, ZeroLengthSubDescriptorEndsTheWalkKeepingEarlierIndexes) {
    SFakeUsbDevice d = Device(1, 2);
    d.configuration = {9, 2, 34, 0, 1, 1, 7, 0x80, 50,  // iConfiguration 7
                       9, 4, 0, 0, 1, 3, 1, 2, 8,      // iInterface 8
                       0, 4, 0, 0, 1, 3, 1, 2, 9,      // length 0: the end
                       7, 5, 0x81, 3, 4, 0, 10};
    const uint8_t none[18] = {18, 1};
    EXPECT_EQ(UsbStringIndexes(none, d.configuration), (std::vector<uint8_t>{7, 8}));
    // Interface descriptors of 12 bytes count, other lengths do not.
    std::vector<uint8_t> odd = {9, 2, 31, 0, 1, 1, 0, 0x80, 50, 12, 4, 0, 0, 1, 3, 1, 2, 6, 0, 0, 0,
                                10, 4, 0, 0, 1, 3, 1, 2, 5, 0};
    EXPECT_EQ(UsbStringIndexes(none, odd), (std::vector<uint8_t>{6}));
    // A descriptor running past wTotalLength is not read; a wTotalLength past the bytes read walks nothing.
    std::vector<uint8_t> over = {9, 2, 20, 0, 1, 1, 3, 0x80, 50, 12, 4, 0, 0, 1, 3, 1, 2, 6, 0, 0, 0};
    EXPECT_EQ(UsbStringIndexes(none, over), (std::vector<uint8_t>{3}));
    std::vector<uint8_t> cut = {9, 2, 200, 0, 1, 1, 3, 0x80, 50};
    EXPECT_TRUE(UsbStringIndexes(none, cut).empty());
    EXPECT_FALSE(UsbHasStringIndexes(none, cut));
    EXPECT_TRUE(UsbHasStringIndexes(d.device, {}) == false);
}

// A configuration of fewer than 9 bytes, either declared or returned, fails. So does a total that
// differs between the first and second request (10, then 11). A total larger than the bytes
// returned still succeeds. A secondTotal of 0 leaves the fake's second answer unchanged. On
// success, maxPower 250 doubles to 500 and attributes stay 0xC0.
TEST(UsbDescriptors, BadConfigurationAnswersGiveNoConfiguration) {
    struct SCase {
        const char* what;
        std::vector<uint8_t> configuration;
        uint16_t secondTotal;
        bool ok;
    } cases[] = {
        {"good", {9, 2, 9, 0, 1, 1, 0, 0xC0, 250}, 0, true},
        {"total 8", {9, 2, 8, 0, 1, 1, 0, 0xC0, 250}, 0, false},
        {"short first answer", {9, 2, 9, 0}, 0, false},
        {"total changes", {9, 2, 10, 0, 1, 1, 0, 0xC0, 250, 0}, 11, false},
        {"total past the answer", {9, 2, 0xFF, 0xFF, 1, 1, 0, 0xC0, 250}, 0, true},
    };
    for (const SCase& c : cases) {
        CFakeUsbSystem usb;
        usb.hubs["H"].ports.resize(1);
        SFakeUsbPort& port = usb.hubs["H"].ports[0];
        port = Connected(Device(1, 2), "k");
        port.device.configuration = c.configuration;
        port.device.secondTotalLength = c.secondTotal;
        // The hub is opened by its device path. The port argument 1 is the hub's single port,
        // ports[0].
        std::unique_ptr<IUsbDevice> hub = usb.Open("\\\\.\\H");
        SUsbConfiguration configuration;
        EXPECT_EQ(GetConfigDescriptor(*hub, 1, 0, configuration), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(configuration.maxPower, 500u) << c.what;
            EXPECT_EQ(configuration.attributes, 0xC0u) << c.what;
            EXPECT_TRUE(UsbStringIndexes(port.device.device, configuration.bytes).empty()) << c.what;
        }
    }
}

// Index 1 is too long for the buffer, index 2 has an odd length (7 bytes after the pushed zero),
// and index 3 has descriptor type 1 instead of 3, so all three fail. Index 4 reads as "ok". Index
// 5 is a bare 2-byte header that succeeds with empty text.
TEST(UsbDescriptors, StringAnswersAreCheckedAgainstTheBytesReturned) {
    CFakeUsbSystem usb;
    usb.hubs["H"].ports.resize(1);
    SFakeUsbPort& port = usb.hubs["H"].ports[0];
    port = Connected(Device(1, 2), "k");
    std::vector<uint8_t> odd = StringDescriptor("ab");
    odd.push_back(0);
    odd[0] = static_cast<uint8_t>(odd.size());
    port.device.strings[{1, 9}] = StringDescriptor(std::string(200, 'x'));  // longer than the 255-byte buffer
    port.device.strings[{2, 9}] = odd;
    port.device.strings[{3, 9}] = {6, 1, 'a', 0, 'b', 0};  // not a string descriptor
    port.device.strings[{4, 9}] = StringDescriptor("ok");
    port.device.strings[{5, 9}] = {2, 3};
    std::unique_ptr<IUsbDevice> hub = usb.Open("\\\\.\\H");
    SUsbString s;
    for (uint8_t index : {1, 2, 3}) EXPECT_FALSE(GetStringDescriptor(*hub, 1, index, 9, s)) << int(index);
    ASSERT_TRUE(GetStringDescriptor(*hub, 1, 4, 9, s));
    EXPECT_EQ(UsbStringText(s), "ok");
    ASSERT_TRUE(GetStringDescriptor(*hub, 1, 5, 9, s));
    EXPECT_EQ(UsbStringText(s), "");
    // A descriptor claiming more than it holds is read only as far as it goes.
    port.device.stringExtraClaim = 40;
    // With stringExtraClaim set, the descriptor's length byte claims 40 more bytes than arrive, so
    // the same index 4 now fails.
    EXPECT_FALSE(GetStringDescriptor(*hub, 1, 4, 9, s));
    // The length byte claims 200 while only 6 bytes are held, so the text stops at the held bytes.
    SUsbString forged{1, 9, {200, 3, 'h', 0, 'i', 0}};
    EXPECT_EQ(UsbStringText(forged), "hi");
}

// Controllers 1 and 2 are dropped. Controller 3 is kept with index 4 (its number plus one) but has
// no children, because its root hub does not open. The root port whose connection query fails is
// left out of the children, yet all 4 ports are still counted.
TEST(UsbTreeWalk, LyingAnswersLeaveNodesOutButKeepCounting) {
    CFakeUsbSystem usb = MouseMachine();
    usb.controllers[1] = {"k1", "ROOT1", 0xFFFFFFFF};  // a name length no buffer should take
    usb.controllers[2] = {"k2", "ROOT2", 3};           // shorter than its own header
    usb.controllers[3] = {"k3", "MISSING", 0};         // root hub that does not open
    usb.hubs["USB#ROOT_HUB#4&1"].ports[0].failConnection = true;
    const CUsbTree tree = BuildUsbTree(usb);
    ASSERT_EQ(tree.controllers.size(), 2u);
    EXPECT_EQ(tree.controllers[1]->index, 4u);
    EXPECT_TRUE(tree.controllers[1]->children.empty());
    EXPECT_EQ(tree.ports, 4u);
    EXPECT_EQ(tree.controllers[0]->children[0]->children.size(), 3u);
}

// The bounds only require the walk to stop somewhere between 3 and 11 hubs; no exact depth limit
// is checked.
TEST(UsbTreeWalk, AHubThatNamesItselfDoesNotRecurseForever) {
    CFakeUsbSystem usb = MouseMachine();
    usb.hubs["USB#ROOT_HUB#4&1"].ports[0] = HubPort("LOOP", "{hub}\\loop");
    usb.hubs["LOOP"].ports.resize(1);
    usb.hubs["LOOP"].ports[0] = HubPort("LOOP", "{hub}\\loop");
    const CUsbTree tree = BuildUsbTree(usb);
    EXPECT_LT(tree.hubs, 12u);
    EXPECT_GT(tree.hubs, 2u);
}

// The controller is kept but its root hub, and everything below it, is left out, so no hub is
// counted.
TEST(UsbTreeWalk, HubWhoseNodeInformationFailsIsLeftOut) {
    CFakeUsbSystem usb = MouseMachine();
    usb.hubs["USB#ROOT_HUB#4&1"].failNodeInformation = true;
    const CUsbTree tree = BuildUsbTree(usb);
    ASSERT_EQ(tree.controllers.size(), 1u);
    EXPECT_TRUE(tree.controllers[0]->children.empty());
    EXPECT_EQ(tree.hubs, 0u);
}

}  // namespace
