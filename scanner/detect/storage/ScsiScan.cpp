/*
 * Lists storage units by walking SCSI port numbers through IScsiSystem and writes them, and the
 * ASPI host adapters, into the CHwRoot store. For each port that opens, every port-bound read
 * (inquiry buffer, port driver and, when serials are wanted, IDE identify data for drives 0 and 1)
 * happens before ClosePort, and only then are the units parsed from the saved buffer. Serial pages
 * are read per unit by address, with a match against the saved IDE identify data as a fallback.
 * The ASPI half builds a zeroed request block, lets a callback send it, decodes the answer and
 * stores one row per host until a host fails.
 */
#include "detect/storage/ScsiScan.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/ScanLogger.h"
#include "core/ScanThrottle.h"
#include "detect/storage/DeviceIdentity.h"

namespace {

// Ids handed to CHwRoot for the instances and values written below.
constexpr int32_t kIdScsiDevices = 0x143A;
constexpr int32_t kIdScsiDeviceName = 0x143B;
constexpr int32_t kIdScsiDeviceVendor = 0x143C;
constexpr int32_t kIdScsiDeviceRevision = 0x143D;
constexpr int32_t kIdScsiDeviceHost = 0x143E;
constexpr int32_t kIdScsiDeviceType = 0x16BB;
constexpr int32_t kIdScsiDeviceSerial = 0x16BC;
constexpr int32_t kIdAspiSupported = 0x1437;
constexpr int32_t kIdScsiHostAdapters = 0x1908;
constexpr int32_t kIdScsiMgr = 0x1438;
constexpr int32_t kIdHostAdapter = 0x1439;

// Offsets of the packed SRB_HAInquiry block.
enum : size_t { kSrbCmd = 0, kSrbStatus = 1, kSrbHaId = 2, kHaCount = 8, kHaManagerId = 10, kHaIdentifier = 26 };
// Written into byte kSrbCmd of the request and, for the status, compared with byte kSrbStatus of
// the answer.
constexpr uint8_t kScHaInquiry = 0;
constexpr uint8_t kSsComp = 1;

// A port driver whose miniport must not be sent IDE commands.
const char kNoIdentifyDriver[] = "c2scsi";

}  // namespace

// Ports are tried from 0 upward and the first port that cannot be opened ends the whole scan, so
// if Scsi0 and Scsi2 exist but Scsi1 does not, only Scsi0 is read.
std::vector<CScsiDeviceInfo> ScanScsiPorts(IScsiSystem& system, bool withSerials) {
    std::vector<CScsiDeviceInfo> devices;
    for (uint16_t port = 0; port < kMaxScsiPorts; ++port) {
        if (!system.OpenPort(port)) break;
        std::vector<uint8_t> inquiry;
        const bool answered = system.GetInquiryData(inquiry);
        std::string driver;
        // Slot i holds drive i of the port's IDE channel; a slot keeps its default values when
        // identify fails or is skipped.
        CIdeIdentity identities[2];
        if (answered) {
            driver = system.GetPortDriver(port);
            // An exact, case-sensitive comparison of the registry driver name decides whether IDE
            // identify is skipped on this port.
            if (withSerials && driver != kNoIdentifyDriver) {
                for (uint8_t drive = 0; drive < 2; ++drive) {
                    std::vector<uint8_t> data;
                    if (system.IdentifyIdeDrive(drive, data)) ParseIdentifyData(data.data(), data.size(), identities[drive]);
                }
            }
        }
        // The port is closed before any unit is handled; ReadUnitSerialPage takes the port number
        // and opens the unit's own device itself.
        system.ClosePort();
        // A port that opens but gives no inquiry data adds no devices, yet the scan goes on to the
        // next port.
        if (!answered) continue;
        // Index of the unit within this port, 0 for its first unit, handed to MatchIdeSerial.
        uint32_t onPort = 0;
        for (const SScsiUnit& unit : ParseAdapterInquiry(inquiry.data(), inquiry.size())) {
            SInquiryData data;
            // A unit whose inquiry data does not parse is still listed, with SInquiryData's
            // default values.
            if (!ParseStandardInquiry(unit.inquiry.data(), unit.inquiry.size(), data)) data = SInquiryData();
            CScsiDeviceInfo device;
            // Position counts across all ports: two units on port 0 and one on port 1 get 0, 1 and
            // 2.
            device.position = static_cast<uint32_t>(devices.size());
            device.port = port;
            device.type = data.peripheralType;
            device.host = driver;
            device.vendor = data.vendor;
            device.product = data.product;
            device.revision = data.revision;
            if (withSerials) {
                std::vector<uint8_t> page;
                bool opened = false;
                if (system.ReadUnitSerialPage(port, unit.pathId, unit.targetId, unit.lun, page, opened))
                    ParseUnitSerialPage(page.data(), page.size(), device.serial);
                // The IDE fallback runs only when a device with the unit's address was opened but
                // gave no serial; an address that no device matched gets no serial at all.
                if (opened && device.serial.empty())
                    device.serial = MatchIdeSerial(data.vendorAndProduct, data.revision, identities, onPort);
                if (!device.serial.empty())
                    LogDebug("%s: SCSI Unit Serial Number %s", "WinScsiDeviceSerialNumber", device.serial.c_str());
            }
            devices.push_back(std::move(device));
            ++onPort;
            CScanThrottle::Pause(kThrottleDetectionItem);
        }
    }
    return devices;
}

// If the store refuses an instance, the remaining devices are not stored. Every text is written
// even when empty, except the serial.
void StoreScsiDevices(CHwRoot& store, const std::vector<CScsiDeviceInfo>& devices) {
    for (const CScsiDeviceInfo& device : devices) {
        std::unique_ptr<CHwIndex> index = store.NewInstance(kIdScsiDevices, nullptr);
        if (!index) return;
        store.AddString(kIdScsiDeviceName, index.get(), device.product);
        store.AddString(kIdScsiDeviceVendor, index.get(), device.vendor);
        store.AddString(kIdScsiDeviceHost, index.get(), device.host);
        store.AddString(kIdScsiDeviceRevision, index.get(), device.revision);
        store.AddEnum(kIdScsiDeviceType, index.get(), device.type);
        if (!device.serial.empty()) store.AddString(kIdScsiDeviceSerial, index.get(), device.serial);
    }
}

void BuildAspiHostInquiry(uint8_t host, uint8_t (&block)[kAspiRequestSize]) {
    // Every field other than command and host id stays zero.
    std::fill(std::begin(block), std::end(block), uint8_t{0});
    block[kSrbCmd] = kScHaInquiry;
    block[kSrbHaId] = host;
}

bool DecodeAspiHostInquiry(const uint8_t (&block)[kAspiRequestSize], uint8_t host, SAspiHostInfo& info) {
    // Hosts past the count the layer reports do not exist.
    if (block[kSrbStatus] != kSsComp || host >= block[kHaCount]) return false;
    // Host 0 with an adapter count of 0 never gets here, since the check above rejects it.
    info.count = block[kHaCount];
    info.manager = TrimDeviceText(block + kHaManagerId, 16);
    info.adapter = TrimDeviceText(block + kHaIdentifier, 16);
    return true;
}

// Stops at the first host the callback rejects: answers for hosts 0 and 1 and a failure at host 2
// store two instances and a supported value of 1. A refused instance also ends the loop, but aspi
// is already true then.
bool StoreAspiHosts(CHwRoot& store, const std::function<bool(uint8_t host, SAspiHostInfo& info)>& hostData) {
    bool aspi = false;
    for (int host = 0; host < 255; ++host) {
        LogDebug("%s: ucHostNo = %d", "CHWWin32::VDetectSCSI", host);
        SAspiHostInfo info;
        if (!hostData(static_cast<uint8_t>(host), info)) break;
        CScanThrottle::Pause(kThrottleDetectionItem);
        aspi = true;
        std::unique_ptr<CHwIndex> index = store.NewInstance(kIdScsiHostAdapters, nullptr);
        if (!index) break;
        store.AddString(kIdScsiMgr, index.get(), info.manager);
        store.AddString(kIdHostAdapter, index.get(), info.adapter);
    }
    // Written once on every run, with no parent index.
    store.AddEnum(kIdAspiSupported, nullptr, aspi ? 1 : 0);
    return aspi;
}
