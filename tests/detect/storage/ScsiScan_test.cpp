#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "detect/storage/DeviceAnswers.h"
#include "detect/storage/ScsiScan.h"

namespace {

using tmtest::IdentifyData;
using tmtest::InquiryData;

// One bus whose units follow each other.
std::vector<uint8_t> OneBus(const std::vector<std::vector<uint8_t>>& inquiries) {
    std::vector<uint8_t> b(12, 0);
    b[0] = 1;
    b[4] = static_cast<uint8_t>(inquiries.size());
    b[8] = 12;
    for (size_t i = 0; i < inquiries.size(); ++i) {
        const size_t at = b.size();
        b.resize(at + 12 + inquiries[i].size(), 0);
        b[at + 1] = static_cast<uint8_t>(i);  // target id
        b[at + 4] = static_cast<uint8_t>(inquiries[i].size());
        if (i + 1 < inquiries.size()) b[at + 8] = static_cast<uint8_t>(at + 12 + inquiries[i].size());
        std::copy(inquiries[i].begin(), inquiries[i].end(), b.begin() + at + 12);
    }
    return b;
}

class CFakeScsi : public IScsiSystem {
public:
    bool OpenPort(uint16_t port) override {
        m_Open = port;
        return port < ports.size();
    }
    void ClosePort() override {}
    bool GetInquiryData(std::vector<uint8_t>& bytes) override {
        bytes = ports[m_Open].inquiry;
        return true;
    }
    bool IdentifyIdeDrive(uint8_t drive, std::vector<uint8_t>& data) override {
        ++identifies;
        data = ports[m_Open].identify[drive];
        return !data.empty();
    }
    std::string GetPortDriver(uint16_t port) override { return ports[port].driver; }
    bool ReadUnitSerialPage(uint16_t, uint8_t, uint8_t target, uint8_t, std::vector<uint8_t>& page,
                            bool& opened) override {
        opened = true;
        auto it = serialPages.find(target);
        if (it == serialPages.end()) return false;
        page = it->second;
        return true;
    }

    struct SPort {
        std::vector<uint8_t> inquiry;
        std::string driver;
        std::vector<uint8_t> identify[2];
    };
    std::vector<SPort> ports;
    std::map<uint8_t, std::vector<uint8_t>> serialPages;
    int identifies = 0;

private:
    uint16_t m_Open = 0;
};

TEST(ScsiScan, TwoIdeDrivesOfOneModelTakeTheirOwnSerials) {
    CFakeScsi scsi;
    const std::vector<uint8_t> disk = InquiryData(0, "ACME", "Disk 500", "FW1");
    scsi.ports.push_back({OneBus({disk, disk}), "atapi", {IdentifyData("S0", "FW1", "ACME    Disk 500"),
                                                            IdentifyData("S1", "FW1", "ACME    Disk 500")}});
    std::vector<CScsiDeviceInfo> devices = ScanScsiPorts(scsi, true);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].serial, "S0");
    EXPECT_EQ(devices[1].serial, "S1");
    EXPECT_EQ(devices[1].host, "atapi");
    EXPECT_EQ(devices[1].vendor, "ACME");
    EXPECT_EQ(devices[1].product, "Disk 500");

    // Without serials no device is asked at all.
    scsi.identifies = 0;
    devices = ScanScsiPorts(scsi, false);
    EXPECT_EQ(scsi.identifies, 0);
    EXPECT_EQ(devices[0].serial, "");
}

TEST(ScsiScan, UnitSerialPageFirstAndNoIdentifyOnTheExcludedDriver) {
    CFakeScsi scsi;
    scsi.ports.push_back({OneBus({InquiryData(5, "ACME", "CD", "1"), InquiryData(0, "ACME", "Disk", "1")}), "c2scsi",
                          {IdentifyData("IDE0", "1", "ACME    Disk"), {}}});
    scsi.serialPages[0] = {0x05, 0x80, 0x00, 0x06, ' ', 'C', 'D', '-', '9', ' '};
    scsi.serialPages[1] = {0x00, 0x83, 0x00, 0x02, 'X', 'Y'};  // not the serial page
    const std::vector<CScsiDeviceInfo> devices = ScanScsiPorts(scsi, true);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].type, 5);
    EXPECT_EQ(devices[0].serial, "CD-9");
    EXPECT_EQ(devices[1].serial, "");
    EXPECT_EQ(scsi.identifies, 0);
}

}  // namespace
