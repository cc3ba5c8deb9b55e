/*
 * Tests the SCSI port scan, the storing of its devices and the ASPI host rows. ScanScsiPorts reads
 * each port's adapter answer from CFakeScsi, which serves canned inquiry, identify and unit serial
 * page answers and counts identify calls. The store tests write into a CHwRoot whose value ids
 * come from the hardware definitions file, read only when the global table is empty. The ASPI test
 * answers each host through a callback that builds, fills and decodes a real request block.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <cstring>

#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/Parameters.h"
#include "detect/storage/DeviceAnswers.h"
#include "detect/storage/ScsiScan.h"

namespace {

using tmtest::IdentifyData;
using tmtest::InquiryData;

// One bus whose units follow each other.
std::vector<uint8_t> OneBus(const std::vector<std::vector<uint8_t>>& inquiries) {
    // Byte 0 counts buses, byte 4 counts this bus's units and byte 8 points at the first unit, at
    // 12. Lengths and offsets are written as single bytes, so each must stay under 256.
    std::vector<uint8_t> b(12, 0);
    b[0] = 1;
    b[4] = static_cast<uint8_t>(inquiries.size());
    b[8] = 12;
    for (size_t i = 0; i < inquiries.size(); ++i) {
        const size_t at = b.size();
        b.resize(at + 12 + inquiries[i].size(), 0);
        b[at + 1] = static_cast<uint8_t>(i);  // target id
        b[at + 4] = static_cast<uint8_t>(inquiries[i].size());
        // The last unit keeps next offset 0, which ends the chain.
        if (i + 1 < inquiries.size()) b[at + 8] = static_cast<uint8_t>(at + 12 + inquiries[i].size());
        std::copy(inquiries[i].begin(), inquiries[i].end(), b.begin() + at + 12);
    }
    return b;
}

class CFakeScsi : public IScsiSystem {
public:
    bool OpenPort(uint16_t port) override {
        // Later calls answer from the ports entry of the last port opened.
        m_Open = port;
        return port < ports.size();
    }
    void ClosePort() override {}
    bool GetInquiryData(std::vector<uint8_t>& bytes) override {
        bytes = ports[m_Open].inquiry;
        return true;
    }
    bool IdentifyIdeDrive(uint8_t drive, std::vector<uint8_t>& data) override {
        // Counted so tests can prove identify was or was not sent; empty data counts as failure.
        ++identifies;
        data = ports[m_Open].identify[drive];
        return !data.empty();
    }
    std::string GetPortDriver(uint16_t port) override { return ports[port].driver; }
    // Pages are chosen by target id alone; opened is always set, and a target without a page fails
    // the read.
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
    // Both units give the same inquiry and both identify models carry the vendor padded to eight
    // bytes then the product, so the order of the identify records decides the serials: S0 for the
    // first unit, S1 for the second.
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
    // Target 0 answers a serial page whose blanks are trimmed to CD-9; target 1 answers page 0x83,
    // which is rejected.
    scsi.serialPages[0] = {0x05, 0x80, 0x00, 0x06, ' ', 'C', 'D', '-', '9', ' '};
    scsi.serialPages[1] = {0x00, 0x83, 0x00, 0x02, 'X', 'Y'};  // not the serial page
    const std::vector<CScsiDeviceInfo> devices = ScanScsiPorts(scsi, true);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].type, 5);
    EXPECT_EQ(devices[0].serial, "CD-9");
    EXPECT_EQ(devices[1].serial, "");
    EXPECT_EQ(scsi.identifies, 0);
}

class ScsiStore : public ::testing::Test {
protected:
    void SetUp() override {
        if (g_HwDefinitions.GetAll().GetCount() == 0)
            ASSERT_TRUE(CDataFile().ReadHwDefinitions(std::string(TM_SOURCE_DIR) + "/scanner/core/data/vscandef.txt"));
    }
    std::string Text(int32_t id, int32_t instance) const {
        // Reads one instance's value as text.
        const CHwIndex index = CHwIndex::Single(instance);
        return m_Store.GetValueText(id, &index);
    }
    CHwRoot m_Store;
};

TEST_F(ScsiStore, EachDeviceIsOneInstanceAndAnEmptySerialIsLeftOut) {
    CScsiDeviceInfo cd;
    cd.type = 5;
    cd.host = "atapi";
    cd.vendor = "ACME";
    cd.product = "CD-RW 52";
    cd.revision = "1.0";
    cd.serial = "CD-9";
    CScsiDeviceInfo disk;
    disk.type = 0;
    disk.host = "iaStor";
    disk.vendor = "ACME";
    disk.product = "Disk 500";
    disk.revision = "FW1";
    // Each device becomes one instance, in order, and the peripheral type is stored as a name: 5
    // as CD-ROM, 0 as Direct Access.
    StoreScsiDevices(m_Store, {cd, disk});
    ASSERT_EQ(m_Store.GetInstanceCount(0x143A), 2);
    EXPECT_EQ(Text(0x143B, 0), "CD-RW 52");
    EXPECT_EQ(Text(0x143C, 0), "ACME");
    EXPECT_EQ(Text(0x143E, 0), "atapi");
    EXPECT_EQ(Text(0x143D, 0), "1.0");
    EXPECT_EQ(Text(0x16BB, 0), "CD-ROM");
    EXPECT_EQ(Text(0x16BC, 0), "CD-9");
    EXPECT_EQ(Text(0x143B, 1), "Disk 500");
    EXPECT_EQ(Text(0x143E, 1), "iaStor");
    EXPECT_EQ(Text(0x16BB, 1), "Direct Access");
    CParameters serial;
    const CHwIndex second = CHwIndex::Single(1);
    EXPECT_FALSE(m_Store.GetValue(0x16BC, &second, serial));  // no empty serial row
}

// The answer block of SC_HA_INQUIRY as a layer writes it.
struct SAspiAnswer {
    uint8_t status;
    uint8_t count;
    const char* manager;
    const char* adapter;
};

TEST_F(ScsiStore, AspiHostRowsStopAtTheFirstHostThatDoesNotAnswer) {
    struct Case {
        const char* name;
        std::vector<SAspiAnswer> answers;  // by host number
        std::vector<std::string> rows;     // "manager|adapter"
    } cases[] = {
        {"two adapters", {{1, 2, "ASPI for WIN32  ", "AIC-7880"}, {1, 2, "ASPI for WIN32", "ATAPI\x01\x02"}, {1, 2, "X", "Y"}},
         {"ASPI for WIN32|AIC-7880", "ASPI for WIN32|ATAPI"}},
        {"no layer", {}, {}},
        {"pending first", {{0, 1, "M", "A"}}, {}},
        {"error status", {{4, 1, "M", "A"}, {1, 1, "M", "A"}}, {}},
        {"count zero", {{1, 0, "M", "A"}}, {}},
    };
    // In the first case host 2 is asked and has an answer but yields no row, being past the count
    // of two adapters; trailing blanks and unprintable bytes are cut from the names. A pending,
    // failed or zero-count first host stores nothing, even when a later host would answer.
    for (const Case& c : cases) {
        CHwRoot store;
        std::vector<uint8_t> asked;
        const bool any = StoreAspiHosts(store, [&](uint8_t host, SAspiHostInfo& info) {
            asked.push_back(host);
            uint8_t block[kAspiRequestSize];
            // BuildAspiHostInquiry fills the request; the callback then writes what a layer would
            // answer: status at 1, adapter count at 8, and up to 16 bytes of each name from
            // offsets 10 and 26.
            BuildAspiHostInquiry(host, block);
            EXPECT_EQ(block[0], 0) << c.name;  // SC_HA_INQUIRY
            EXPECT_EQ(block[2], host) << c.name;
            // No answer for this host number: the callback fails.
            if (host >= c.answers.size()) return false;
            const SAspiAnswer& a = c.answers[host];
            block[1] = a.status;
            block[8] = a.count;
            std::memcpy(block + 10, a.manager, std::min<size_t>(16, std::strlen(a.manager)));
            std::memcpy(block + 26, a.adapter, std::min<size_t>(16, std::strlen(a.adapter)));
            return DecodeAspiHostInquiry(block, host, info);
        });
        std::vector<std::string> rows;
        for (int32_t i = 0; i < store.GetInstanceCount(0x1908); ++i) {
            const CHwIndex index = CHwIndex::Single(i);
            rows.push_back(store.GetValueText(0x1438, &index) + "|" + store.GetValueText(0x1439, &index));
        }
        EXPECT_EQ(rows, c.rows) << c.name;
        EXPECT_EQ(any, !c.rows.empty()) << c.name;
        // The flag reads Yes exactly when at least one host row was stored.
        EXPECT_EQ(store.GetValueText(0x1437, nullptr), c.rows.empty() ? "No" : "Yes") << c.name;
        // Asked up to the first host without an answer, never past it.
        EXPECT_EQ(asked.size(), c.rows.size() + 1) << c.name;
    }
}

}  // namespace
