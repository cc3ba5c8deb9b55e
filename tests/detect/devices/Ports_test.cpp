/*
 * Tests serial and parallel port detection: single decisions on hardware ids, registry
 * multi-strings and I/O configurations, then DetectPorts over a recorded device list.
 * CRecordedPorts stands in for the device source: Open reports m_Opens, and Next hands out
 * m_Devices in order until they run out.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../buses/StoreFixture.h"
#include "detect/devices/Ports.h"

namespace {

// Devices as SetupAPI and the configuration manager reported them, recorded.
class CRecordedPorts : public IPortDevices {
public:
    bool Open() override { return m_Opens; }
    bool Next(SPortDevice& device) override {
        if (m_Next >= m_Devices.size()) return false;
        device = m_Devices[m_Next++];
        return true;
    }
    bool m_Opens = true;
    std::vector<SPortDevice> m_Devices;
    size_t m_Next = 0;
};

// An absent allocated or boot list means that configuration does not exist, which differs from an
// empty one.
SPortDevice Port(std::vector<std::string> ids, std::optional<std::vector<uint64_t>> allocated,
                 std::optional<std::vector<uint64_t>> boot = std::nullopt) {
    SPortDevice d;
    d.hardwareIds = std::move(ids);
    d.allocatedIo = std::move(allocated);
    d.bootIo = std::move(boot);
    return d;
}

TEST(PortsDecisions, HardwareIdsDecideOnlyWhenTheDeviceTypeIsUnknown) {
    // An id counts only with a leading star, PNP in either case and exactly four digits: 0500 and
    // 0501 give serial, and 0400 and 0401 give parallel. The first id that is a port decides, so
    // *PNP0C02 is passed over.
    const struct {
        std::vector<std::string> ids;
        uint32_t type;
    } cases[] = {
        {{"ACPI\\PNP0501", "*PNP0501"}, kSerialPort},
        {{"*pnp0500"}, kSerialPort},
        {{"*PNP0400"}, kParallelPort},
        {{"*PNP0401"}, kParallelPort},
        {{"*PNP0C02", "*PNP0501"}, kSerialPort},
        {{"PNP0501"}, kNotAPort},      // no star
        {{"*PNPX501"}, kNotAPort},     // no number after the prefix
        {{"*PNP05010"}, kNotAPort},    // a longer number is another id
        {{"*PNP"}, kNotAPort},
        {{}, kNotAPort},
    };
    for (const auto& c : cases) EXPECT_EQ(PortTypeOfHardwareIds(c.ids), c.type) << (c.ids.empty() ? "" : c.ids[0]);
    SPortDevice typed = Port({"*PNP0400"}, std::vector<uint64_t>{0x378});
    // A device type already set wins over the ids, which alone would give parallel.
    typed.deviceType = kSerialPort;
    EXPECT_EQ(PortDeviceType(typed), kSerialPort);
}

TEST(PortsDecisions, MultiStringIsReadWithinItsBytes) {
    // Reading stops at the empty text after the second one, so bytes past the double terminator
    // are ignored.
    const char raw[] = "ACPI\\PNP0501\0*PNP0501\0\0ignored";
    EXPECT_EQ(SplitMultiString(reinterpret_cast<const uint8_t*>(raw), sizeof raw - 1),
              (std::vector<std::string>{"ACPI\\PNP0501", "*PNP0501"}));
    // No terminator at all: the last text ends with the bytes.
    const char cut[] = {'*', 'P', 'N', 'P', '0', '4', '0', '0'};
    EXPECT_EQ(SplitMultiString(reinterpret_cast<const uint8_t*>(cut), sizeof cut),
              (std::vector<std::string>{"*PNP0400"}));
    EXPECT_TRUE(SplitMultiString(nullptr, 10).empty());
}

TEST(PortsDecisions, AllocatedConfigurationFirstThenBoot) {
    // 0x10000 is passed over for 0x3F8. Boot I/O is used only when the allocated list is absent;
    // an empty list gives 0.
    EXPECT_EQ(PortIoBase(Port({}, std::vector<uint64_t>{0x10000, 0x3F8, 0x2F8})), 0x3F8);
    EXPECT_EQ(PortIoBase(Port({}, std::nullopt, std::vector<uint64_t>{0x2F8})), 0x2F8);
    EXPECT_EQ(PortIoBase(Port({}, std::vector<uint64_t>{}, std::vector<uint64_t>{0x2F8})), 0);
    EXPECT_EQ(PortIoBase(Port({}, std::nullopt)), 0);
}

class PortsStore : public StoreTest {};

TEST_F(PortsStore, SerialAndParallelPortsAreListedInOrder) {
    CRecordedPorts ports;
    ports.m_Devices.push_back(Port({"ACPI\\PNP0501", "*PNP0501"}, std::vector<uint64_t>{0x3F8}));
    ports.m_Devices.push_back(Port({"*PNP0400"}, std::nullopt, std::vector<uint64_t>{0x378}));
    ports.m_Devices.push_back(Port({"USB\\VID_1234"}, std::vector<uint64_t>{0x1000}));  // not a port
    SPortDevice typed = Port({"FTDIBUS\\X"}, std::vector<uint64_t>{0x2F8});
    typed.deviceType = kSerialPort;
    ports.m_Devices.push_back(typed);
    ports.m_Devices.push_back(Port({"*PNP0501"}, std::nullopt));  // no configuration
    // The USB id is not a port and the last device has no configuration, so two serial ports
    // remain, in device order, as four upper-case hex digits; the parallel port goes to its own
    // id.
    ASSERT_EQ(DetectPorts(m_Store, ports), 0);
    EXPECT_EQ(m_Store.GetInstanceCount(0x1430), 2);
    EXPECT_EQ(Text(0x1430, {0}), "03F8");
    EXPECT_EQ(Text(0x1430, {1}), "02F8");
    EXPECT_EQ(Text(0x1433, {0}), "0378");
}

TEST_F(PortsStore, NoDeviceListFailsTheStep) {
    CRecordedPorts ports;
    ports.m_Opens = false;
    EXPECT_NE(DetectPorts(m_Store, ports), 0);
}

}  // namespace
