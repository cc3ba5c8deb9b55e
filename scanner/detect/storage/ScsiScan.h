// The storage step's device list: every unit that the SCSI port drivers
// report (SCSI, IDE and ATAPI alike) with its inquiry texts, port driver and,
// when wanted, a serial read from the device. The device I/O goes through
// IScsiSystem; tests answer from tables.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CHwRoot;

class IScsiSystem {
public:
    virtual ~IScsiSystem() = default;
    // Opens "\\.\ScsiN:"; the calls below work on the open port.
    virtual bool OpenPort(uint16_t port) = 0;
    virtual void ClosePort() = 0;
    virtual bool GetInquiryData(std::vector<uint8_t>& bytes) = 0;
    // IDENTIFY DEVICE data of drive 0 or 1 of the port's IDE channel.
    virtual bool IdentifyIdeDrive(uint8_t drive, std::vector<uint8_t>& data) = 0;
    // The "Driver" value of the port's device-map key.
    virtual std::string GetPortDriver(uint16_t port) = 0;
    // The unit serial number page of the device at the address; opened tells
    // whether a device with that address was found at all.
    virtual bool ReadUnitSerialPage(uint16_t port, uint8_t path, uint8_t target, uint8_t lun,
                                    std::vector<uint8_t>& page, bool& opened) = 0;
};

struct CScsiDeviceInfo {
    uint32_t position = 0;
    uint16_t port = 0;
    uint8_t type = 0;
    std::string host;
    std::string vendor;
    std::string product;
    std::string revision;
    std::string serial;
};

constexpr uint16_t kMaxScsiPorts = 256;

std::vector<CScsiDeviceInfo> ScanScsiPorts(IScsiSystem& system, bool withSerials);
// One hwSCSIDevices instance per device.
void StoreScsiDevices(CHwRoot& store, const std::vector<CScsiDeviceInfo>& devices);

// One ASPI host adapter as the SC_HA_INQUIRY request block (60 bytes) tells it.
struct SAspiHostInfo {
    uint8_t count = 0;  // HA_Count: the adapters the layer knows
    std::string manager;
    std::string adapter;
};

constexpr size_t kAspiRequestSize = 60;

// The SC_HA_INQUIRY request block for host.
void BuildAspiHostInquiry(uint8_t host, uint8_t (&block)[kAspiRequestSize]);
// The answer the layer wrote into the block: false unless the request
// completed (SS_COMP) and host lies below the adapter count.
bool DecodeAspiHostInquiry(const uint8_t (&block)[kAspiRequestSize], uint8_t host, SAspiHostInfo& info);
// The host rows: hosts 0 to 254 while hostData answers, one hwSCSIHostAdapters
// instance each, then hwASPISupported. True when any host answered.
bool StoreAspiHosts(CHwRoot& store, const std::function<bool(uint8_t host, SAspiHostInfo& info)>& hostData);
