// The storage step's device list: every unit that the SCSI port drivers
// report (SCSI, IDE and ATAPI alike) with its inquiry texts, port driver and,
// when wanted, a serial read from the device. The device I/O goes through
// IScsiSystem; tests answer from tables.
#pragma once
#include <cstdint>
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
