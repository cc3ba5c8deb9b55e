// The ports step on Windows: the ports class from SetupAPI, each port's I/O
// resources from the configuration manager.
#include <windows.h>

#include <cfgmgr32.h>
#include <cstddef>
#include <cstring>
#include <devguid.h>
#include <setupapi.h>

#include "core/ScanLogger.h"
#include "detect/buses/win/DeviceRegistryWin.h"
#include "detect/detector/win/HWWin32.h"
#include "detect/devices/Ports.h"

namespace {

// Descriptor data is read into at least this many bytes, even when the reported size is smaller.
constexpr ULONG kMinDataBuffer = 1024;
// No port has this many I/O ranges; a longer list is not walked further.
constexpr int32_t kMaxResourceDescriptors = 256;
constexpr DWORD kHardwareIdBuffer = 256;

// Frees the logical-configuration handle on every return path of ReadIoBases.
class CLogConf {
public:
    ~CLogConf() {
        if (m_Conf) CM_Free_Log_Conf_Handle(m_Conf);
    }
    LOG_CONF m_Conf = 0;
};

// Holds one resource-descriptor handle; Reset frees the held one before taking the next, so only
// the latest stays open.
class CResDes {
public:
    ~CResDes() { Reset(0); }
    void Reset(RES_DES next) {
        if (m_Des) CM_Free_Res_Des_Handle(m_Des);
        m_Des = next;
    }
    RES_DES m_Des = 0;
};

// The allocated base of one I/O descriptor; nullopt when its data cannot be read.
std::optional<uint64_t> IoBaseOf(RES_DES des) {
    ULONG size = 0;
    // A size below IO_DES leaves no allocated base to read, so the descriptor counts as
    // unreadable.
    if (CM_Get_Res_Des_Data_Size(&size, des, 0) != CR_SUCCESS || size < sizeof(IO_DES)) return std::nullopt;
    std::vector<uint8_t> data(size < kMinDataBuffer ? kMinDataBuffer : size);
    if (CM_Get_Res_Des_Data(des, data.data(), static_cast<ULONG>(data.size()), 0) != CR_SUCCESS) return std::nullopt;
    DWORDLONG base = 0;
    // The base is copied out from its field offset rather than read through a typed pointer into
    // the byte buffer.
    std::memcpy(&base, data.data() + offsetof(IO_DES, IOD_Alloc_Base), sizeof base);
    return base;
}

// The I/O bases of the device's first logical configuration of that kind, up to the first usable one.
std::optional<std::vector<uint64_t>> ReadIoBases(DEVINST device, ULONG kind) {
    CLogConf conf;
    // Having no configuration of this kind yields nullopt, unlike a configuration without readable
    // I/O ranges, which yields an empty vector.
    if (CM_Get_First_Log_Conf(&conf.m_Conf, device, kind) != CR_SUCCESS) return std::nullopt;
    std::vector<uint64_t> bases;
    CResDes current;
    // The first lookup starts from the configuration handle itself; later ones start from the
    // previous descriptor.
    RES_DES from = static_cast<RES_DES>(conf.m_Conf);
    for (int32_t n = 0; n < kMaxResourceDescriptors; ++n) {
        RES_DES next = 0;
        if (CM_Get_Next_Res_Des(&next, from, ResType_IO, nullptr, 0) != CR_SUCCESS) break;
        // The previous descriptor is freed only after it has served as the starting point for this
        // one, and from then refers to the handle current now holds.
        current.Reset(next);
        from = next;
        const std::optional<uint64_t> base = IoBaseOf(next);
        if (!base) continue;
        bases.push_back(*base);
        // Stops at the first base whose low 16 bits are non-zero, e.g. 0x3F8; a base like 0x10000
        // is kept and the walk goes on.
        if (*base & 0xFFFF) break;
    }
    return bases;
}

class CWinPortDevices : public IPortDevices {
public:
    explicit CWinPortDevices(bool readResources) : m_ReadResources(readResources) {}
    ~CWinPortDevices() override {
        if (m_Set != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(m_Set);
    }

    bool Open() override {
        m_Set = SetupDiGetClassDevsA(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
        return m_Set != INVALID_HANDLE_VALUE;
    }

    bool Next(SPortDevice& device) override {
        SP_DEVINFO_DATA data{};
        data.cbSize = sizeof data;
        // m_Index advances on every call, so each device is handed out once; Open must have run
        // first.
        if (!SetupDiEnumDeviceInfo(m_Set, m_Index++, &data)) return false;
        DWORD type = 0;
        if (SetupDiGetDeviceRegistryPropertyA(m_Set, &data, SPDRP_DEVTYPE, nullptr, reinterpret_cast<BYTE*>(&type),
                                              sizeof type, nullptr))
            device.deviceType = type;
        BYTE ids[kHardwareIdBuffer] = {};
        DWORD size = 0;
        if (SetupDiGetDeviceRegistryPropertyA(m_Set, &data, SPDRP_HARDWAREID, nullptr, ids, sizeof ids, &size))
            device.hardwareIds = SplitMultiString(ids, size < sizeof ids ? size : sizeof ids);
        const uint32_t portType = PortDeviceType(device);
        // I/O resources are read only for devices typed as serial or parallel ports, and never
        // when reading was turned off.
        if (!m_ReadResources || (portType != kSerialPort && portType != kParallelPort)) return true;
        device.allocatedIo = ReadIoBases(data.DevInst, ALLOC_LOG_CONF);
        // The boot configuration is asked for only when the device has no allocated one.
        if (!device.allocatedIo) device.bootIo = ReadIoBases(data.DevInst, BOOT_LOG_CONF);
        return true;
    }

private:
    HDEVINFO m_Set = INVALID_HANDLE_VALUE;
    DWORD m_Index = 0;
    bool m_ReadResources;
};

}  // namespace

int32_t CHWWin32::VDetectPorts() {
    LogMsg("msg_hwd_Detect_Port");
    // Wine's configuration manager ends the process on resource calls.
    const bool wine = WinIsWine();
    if (wine) LogDebug("%s: port resources are not read under Wine", "CHWWin32::VDetectPorts");
    CWinPortDevices ports(!wine);
    return DetectPorts(GetStore(), ports);
}
