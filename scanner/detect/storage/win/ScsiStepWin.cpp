// The storage step of the Windows detector: ASPI host adapters, with the ASPI
// layer's call guarded against faults, and the SCSI port drivers' devices,
// read on the privileged worker.
#include <windows.h>
#include <winioctl.h>
#include <ntddscsi.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/GuardedCall.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/ScanLogger.h"
#include "core/ScanThrottle.h"
#include "core/win/Registry.h"
#include "detect/detector/win/DllBindings.h"
#include "detect/detector/win/HWWin32.h"
#include "detect/storage/DeviceIdentity.h"
#include "detect/storage/ScsiScan.h"

namespace {

// Two separate test switches: one gates the whole device scan in VDetectSCSI, the other only the
// serial reads within it.
constexpr int32_t kTestScsiDevices = 34;
constexpr int32_t kTestScsiSerials = 41;
// Control code placed into the SRB_IO_CONTROL header of the IDE identify request.
constexpr DWORD kIdeIdentifyControlCode = 0x1B0501;
// One fixed name serves every probe; CScsiTempDevice::Define removes the object's own earlier
// definition before making a new one.
const char kTempScsiDevice[] = "qsetemp";

using SendAspi32CommandFn = DWORD(__cdecl*)(void*);

// The layout the decoder walks is the system's own.
static_assert(offsetof(SCSI_ADAPTER_BUS_INFO, BusData) == SAdapterInquiryLayout().busDataOffset);
// These asserts tie the offsets that the adapter inquiry parser walks to the SDK's structures, so
// any difference breaks the build rather than the parsing.
static_assert(sizeof(SCSI_BUS_DATA) == SAdapterInquiryLayout().busDataSize);
static_assert(offsetof(SCSI_BUS_DATA, InquiryDataOffset) == SAdapterInquiryLayout().busInquiryOffsetOffset);
static_assert(offsetof(SCSI_INQUIRY_DATA, InquiryDataLength) == SAdapterInquiryLayout().unitInquiryLengthOffset);
static_assert(offsetof(SCSI_INQUIRY_DATA, NextInquiryDataOffset) == SAdapterInquiryLayout().unitNextOffsetOffset);
static_assert(offsetof(SCSI_INQUIRY_DATA, InquiryData) == SAdapterInquiryLayout().unitInquiryDataOffset);

// Set after a guarded ASPI call faults; nothing in this file clears it, so every later call
// returns false without calling.
bool g_AspiFaulted = false;
// Set when an ASPI call did not complete, by fault or C++ exception; WinGetASPIHostData then
// answers false at once, which ends the host loop.
bool g_AspiUnusable = false;

// Owns one handle; both INVALID_HANDLE_VALUE and null count as holding none, so either failure
// value of an open can be stored unchecked.
class CWinHandle {
public:
    explicit CWinHandle(HANDLE handle = INVALID_HANDLE_VALUE) : m_Handle(handle) {}
    ~CWinHandle() { Reset(); }
    CWinHandle(const CWinHandle&) = delete;
    CWinHandle& operator=(const CWinHandle&) = delete;
    // The old handle is closed before the new one is taken, so reusing one object across attempts
    // leaks nothing.
    void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
        if (IsValid()) CloseHandle(m_Handle);
        m_Handle = handle;
    }
    bool IsValid() const { return m_Handle != INVALID_HANDLE_VALUE && m_Handle != nullptr; }
    HANDLE Get() const { return m_Handle; }

private:
    HANDLE m_Handle;
};

// The temporary DOS device of one probe, removed when the probe ends.
class CScsiTempDevice {
public:
    bool Define(const std::string& ntName) {
        Remove();
        m_Defined = DefineDosDeviceA(DDD_RAW_TARGET_PATH, kTempScsiDevice, ntName.c_str()) != 0;
        return m_Defined;
    }
    // Removes the name only when this object defined it, so a failed Define never deletes a
    // definition made by someone else.
    void Remove() {
        if (m_Defined) DefineDosDeviceA(DDD_REMOVE_DEFINITION, kTempScsiDevice, nullptr);
        m_Defined = false;
    }
    ~CScsiTempDevice() { Remove(); }

private:
    bool m_Defined = false;
};

// GuardedCall passes one void pointer, so the entry point and the block travel together in this
// struct.
struct SAspiCall {
    SendAspi32CommandFn send;
    uint8_t* block;
};

// The command's return value is dropped; the answer is read from the status byte the layer writes
// into the block.
void CallAspi(void* arg) {
    auto* call = static_cast<SAspiCall*>(arg);
    call->send(call->block);
}

// false when the call faulted now or before.
bool CallSendASPI32Command(SendAspi32CommandFn send, uint8_t* block) {
    // Once a call has faulted, the entry point is never called again.
    if (g_AspiFaulted) return false;
    SAspiCall call{send, block};
    if (!GuardedCall(&CallAspi, &call)) {
        LogDebug("%s: SendASPI32Command(SC_HA_INQUIRY) exception (SEH)", "CallSendASPI32Command");
        g_AspiFaulted = true;
        return false;
    }
    return true;
}

// The callback of StoreAspiHosts, called once per host number. A missing wnaspi32 binding or entry
// point releases the binding and ends the loop at this host.
bool WinGetASPIHostData(uint8_t host, SAspiHostInfo& info) {
    const char* method = "WinGetASPIHostData";
    if (g_AspiUnusable) return false;
    CDllBinding* aspi = GetWnAspi32Binding();
    if (!aspi || !aspi->Has(kSendASPI32Command)) {
        ReleaseWnAspi32Binding();
        return false;
    }
    uint8_t block[kAspiRequestSize];
    BuildAspiHostInquiry(host, block);
    LogDebug("%s: attempting SendASPI32Command(SC_HA_INQUIRY)...", method);
    bool called = false;
    // A C++ exception leaves called false, so it is treated like a fault from here on.
    try {
        called = CallSendASPI32Command(aspi->Entry<SendAspi32CommandFn>(kSendASPI32Command), block);
    } catch (...) {
        LogDebug("%s: SendASPI32Command(SC_HA_INQUIRY) exception (C++)", method);
    }
    LogDebug("%s: SendASPI32Command(SC_HA_INQUIRY) returned", method);
    // Any failure marks the layer unusable, so the loop stops at this host and later calls never
    // reach the layer.
    if (!called) g_AspiUnusable = true;
    return !g_AspiUnusable && DecodeAspiHostInquiry(block, host, info);
}

HANDLE OpenReadWrite(const std::string& name) {
    return CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

class CWinScsiSystem : public IScsiSystem {
public:
    // Port 3 opens as "\\.\Scsi3:"; read-write access is tried first, then read-only with read
    // sharing.
    bool OpenPort(uint16_t port) override {
        const std::string name = "\\\\.\\Scsi" + std::to_string(port) + ":";
        m_Port.Reset(OpenReadWrite(name));
        if (!m_Port.IsValid())
            m_Port.Reset(CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        return m_Port.IsValid();
    }
    void ClosePort() override { m_Port.Reset(); }
    bool GetInquiryData(std::vector<uint8_t>& bytes) override {
        // The inquiry data must fit in 16384 bytes; the vector is then cut to the count returned.
        bytes.assign(16384, 0);
        DWORD returned = 0;
        if (!DeviceIoControl(m_Port.Get(), IOCTL_SCSI_GET_INQUIRY_DATA, nullptr, 0, bytes.data(),
                             static_cast<DWORD>(bytes.size()), &returned, nullptr))
            return false;
        bytes.resize(std::min<size_t>(returned, bytes.size()));
        return true;
    }
    // One buffer carries the request out and the answer back: SRB_IO_CONTROL followed by
    // SENDCMDINPARAMS minus its one-byte bBuffer going in, SRB_IO_CONTROL followed by
    // SENDCMDOUTPARAMS with the 512 identify bytes in bBuffer coming back. Its size is the larger
    // header plus 512.
    bool IdentifyIdeDrive(uint8_t drive, std::vector<uint8_t>& data) override {
        constexpr size_t kIdentifySize = 512;
        constexpr size_t kIn = sizeof(SRB_IO_CONTROL) + sizeof(SENDCMDINPARAMS) - 1;
        constexpr size_t kOutData = sizeof(SRB_IO_CONTROL) + offsetof(SENDCMDOUTPARAMS, bBuffer);
        std::vector<uint8_t> buffer(std::max(kIn, kOutData) + kIdentifySize, 0);
        SRB_IO_CONTROL control{};
        control.HeaderLength = sizeof(SRB_IO_CONTROL);
        std::memcpy(control.Signature, "SCSIDISK", 8);
        control.Timeout = 2;
        control.ControlCode = kIdeIdentifyControlCode;
        // Length counts every byte after the SRB_IO_CONTROL header.
        control.Length = static_cast<ULONG>(buffer.size() - sizeof(SRB_IO_CONTROL));
        std::memcpy(buffer.data(), &control, sizeof control);
        SENDCMDINPARAMS command{};
        command.cBufferSize = kIdentifySize;
        command.irDriveRegs.bCommandReg = 0xEC;
        // Bit 4 selects the drive: drive 0 gives 0xA0, drive 1 gives 0xB0.
        command.irDriveRegs.bDriveHeadReg = static_cast<BYTE>(0xA0 | ((drive & 1) << 4));
        command.bDriveNumber = drive;
        std::memcpy(buffer.data() + sizeof(SRB_IO_CONTROL), &command, sizeof(SENDCMDINPARAMS) - 1);
        DWORD returned = 0;
        if (!DeviceIoControl(m_Port.Get(), IOCTL_SCSI_MINIPORT, buffer.data(), static_cast<DWORD>(buffer.size()),
                             buffer.data(), static_cast<DWORD>(buffer.size()), &returned, nullptr))
            return false;
        const size_t got = std::min<size_t>(returned, buffer.size());
        // An answer ending at or before bBuffer holds no identify bytes; otherwise up to 512 bytes
        // are copied, fewer when the answer is short.
        if (got <= kOutData) return false;
        data.assign(buffer.begin() + kOutData, buffer.begin() + std::min(got, kOutData + kIdentifySize));
        return true;
    }
    std::string GetPortDriver(uint16_t port) override {
        return WinRegGetValue("HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port " + std::to_string(port),
                              "Driver", nullptr, true);
    }
    // temp is declared before device, so on return the handle is closed first and the temporary
    // DOS name removed after it.
    bool ReadUnitSerialPage(uint16_t port, uint8_t path, uint8_t target, uint8_t lun, std::vector<uint8_t>& page,
                            bool& opened) override {
        CScsiTempDevice temp;
        CWinHandle device;
        opened = OpenByAddress(port, path, target, lun, device, temp);
        return opened && ReadSerialPage(device.Get(), page);
    }

private:
    // A failed or short GET_ADDRESS answer counts as no match; all four address parts must agree.
    static bool HasAddress(HANDLE device, uint16_t port, uint8_t path, uint8_t target, uint8_t lun) {
        SCSI_ADDRESS address{};
        DWORD returned = 0;
        return DeviceIoControl(device, IOCTL_SCSI_GET_ADDRESS, nullptr, 0, &address, sizeof address, &returned,
                               nullptr) &&
               returned >= sizeof address && address.PortNumber == port && address.PathId == path &&
               address.TargetId == target && address.Lun == lun;
    }
    // Disks by their own names, CD and tape drives through the temporary DOS device.
    static bool OpenByAddress(uint16_t port, uint8_t path, uint8_t target, uint8_t lun, CWinHandle& device,
                              CScsiTempDevice& temp) {
        // Family 0 is physical drives, 1 CD-ROMs, 2 tapes. Numbers count up from 0 and the first
        // number that cannot be defined or opened ends that family, so with PhysicalDrive0 and
        // PhysicalDrive2 only, number 2 is never tried.
        for (int family = 0; family < 3; ++family) {
            for (int n = 0; n < 256; ++n) {
                std::string name;
                if (family == 0) {
                    name = "\\\\.\\PhysicalDrive" + std::to_string(n);
                } else {
                    const std::string nt = (family == 1 ? "\\Device\\CdRom" : "\\Device\\Tape") + std::to_string(n);
                    if (!temp.Define(nt)) break;
                    name = std::string("\\\\.\\") + kTempScsiDevice;
                }
                device.Reset(OpenReadWrite(name));
                if (!device.IsValid()) {
                    // For physical drives nothing was defined, so this removal does nothing.
                    temp.Remove();
                    break;
                }
                // On a match the handle stays open and, for CD and tape drives, the temporary name
                // stays defined; both belong to the caller's objects until they are destroyed.
                if (HasAddress(device.Get(), port, path, target, lun)) return true;
                device.Reset();
                temp.Remove();
            }
        }
        return false;
    }
    // Sends INQUIRY with EVPD for the unit serial number page through one struct that holds
    // header, sense and data; the offsets are measured from the struct's start, and the same
    // struct is used as input and output.
    static bool ReadSerialPage(HANDLE device, std::vector<uint8_t>& page) {
        const char* method = "WinScsiDeviceSerialNumber";
        constexpr size_t kSense = 32, kData = 192;
        struct SPassThrough {
            SCSI_PASS_THROUGH header;
            UCHAR sense[kSense];
            UCHAR data[kData];
        } request{};
        request.header.Length = sizeof(SCSI_PASS_THROUGH);
        request.header.CdbLength = 6;
        request.header.SenseInfoLength = kSense;
        request.header.DataIn = SCSI_IOCTL_DATA_IN;
        request.header.DataTransferLength = kData;
        request.header.TimeOutValue = 2;
        request.header.DataBufferOffset = offsetof(SPassThrough, data);
        request.header.SenseInfoOffset = offsetof(SPassThrough, sense);
        request.header.Cdb[0] = 0x12;  // INQUIRY
        request.header.Cdb[1] = 0x01;  // EVPD
        request.header.Cdb[2] = 0x80;  // unit serial number
        request.header.Cdb[4] = kData;
        DWORD returned = 0;
        if (!DeviceIoControl(device, IOCTL_SCSI_PASS_THROUGH, &request, sizeof request, &request, sizeof request,
                             &returned, nullptr)) {
            LogDebug("%s: DeviceIoControl() returned error = %ld", method, static_cast<long>(GetLastError()));
            return false;
        }
        // The driver writes the count transferred back into DataTransferLength; it is capped at
        // the 192-byte data area.
        const size_t got = std::min<size_t>(request.header.DataTransferLength, kData);
        page.assign(request.data, request.data + got);
        // The page's second byte must echo the page code; otherwise false is returned even though
        // page already holds the bytes.
        if (got < 2 || page[1] != 0x80) {
            LogDebug("%s: SCSI pass through command not supported", method);
            return false;
        }
        return true;
    }

    CWinHandle m_Port;
};

// RunPrivileged passes one void pointer, so the input flag and the result list travel in this
// struct.
struct SPortScan {
    bool withSerials;
    std::vector<CScsiDeviceInfo> devices;
};

// The system object is created inside the job, so every handle is opened and closed within the
// RunPrivileged call.
void ScanPortsJob(void* arg) {
    auto* scan = static_cast<SPortScan*>(arg);
    CWinScsiSystem system;
    scan->devices = ScanScsiPorts(system, scan->withSerials);
}

}  // namespace

// ASPI hosts are read on every run and the wnaspi32 binding released afterwards; the port scan
// runs only when its test is on, and always 0 is returned.
int32_t CHWWin32::VDetectSCSI() {
    CHwRoot& store = GetStore();
    LogMsg("msg_hwd_GetASPI");
    StoreAspiHosts(store, WinGetASPIHostData);
    ReleaseWnAspi32Binding();
    if (!IsTestOn(kTestScsiDevices)) return 0;
    LogMsg("msg_hwd_GetSCSIDevices");
    SPortScan scan{IsTestOn(kTestScsiSerials), {}};
    GetHost().RunPrivileged(&ScanPortsJob, &scan);
    StoreScsiDevices(store, scan.devices);
    return 0;
}
