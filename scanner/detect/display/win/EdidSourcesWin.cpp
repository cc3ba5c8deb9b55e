/*
 * Collects the EDID blocks of the monitors attached to the desktop on Windows and serves them by
 * index. GetEdidText fills a process-wide list on its first call through CollectMonitorEdids. That
 * walks each shown adapter and each shown monitor on it, maps the monitor to a monitor-class
 * device with FindMonitorEdid, and reads that device's EDID registry value. When this yields
 * nothing, GetEDIDsFromWMI tries the monitors that WMI lists. ResetEdidList clears the list so the
 * next request collects again, and empty or duplicate blocks are never added.
 */
#include "detect/display/win/EdidSourcesWin.h"

#include <windows.h>
#include <setupapi.h>
#include <cfgmgr32.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/ScanLogger.h"
#include "core/WmiQuery.h"
#include "core/win/Registry.h"
#include "detect/detector/win/DllBindings.h"
#include "detect/display/MonitorStore.h"

namespace {

// The monitor device class.
const GUID kMonitorClass = {0x4D36E96E, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
constexpr DWORD kAttachedToDesktop = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP;
constexpr DWORD kMirroringDriver = DISPLAY_DEVICE_MIRRORING_DRIVER;
// Display devices beyond this many are a driver that never says "no more".
constexpr DWORD kMaxDisplayDevices = 1000;
// Character buffer size for a device instance ID read through CM_Get_Device_IDA.
constexpr size_t kDeviceIdBuffer = 200;
constexpr uint32_t kWmiTimeoutSeconds = 120;
const char kEnumKey[] = "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Enum\\";

// filled records that collection ran, so an empty result is not collected again on every request.
struct SEdidList {
    std::vector<std::string> blocks;
    bool filled = false;
};

SEdidList& EdidList() {
    static SEdidList list;
    return list;
}

struct SDeviceInfoListCloser {
    // The deleter lets a unique_ptr destroy the SetupAPI device list on every return path.
    void operator()(void* list) const { SetupDiDestroyDeviceInfoList(static_cast<HDEVINFO>(list)); }
};
using DeviceInfoList = std::unique_ptr<void, SDeviceInfoListCloser>;

// The first string of a device's registry property; false when unreadable.
bool ReadDeviceProperty(HDEVINFO list, SP_DEVINFO_DATA& device, DWORD property, std::string& text) {
    DWORD type = 0, size = 0;
    // The first call only asks for the size. A property that is empty or larger than 64 KiB is
    // refused.
    SetupDiGetDeviceRegistryPropertyA(list, &device, property, &type, nullptr, 0, &size);
    if (size == 0 || size > 65536) return false;
    // Two extra zero bytes follow the data, and strnlen keeps just the first string, so a
    // multi-string hardware ID yields its first entry.
    std::vector<BYTE> buffer(size + 2, 0);
    if (!SetupDiGetDeviceRegistryPropertyA(list, &device, property, &type, buffer.data(), size, nullptr)) return false;
    text.assign(reinterpret_cast<const char*>(buffer.data()), strnlen(reinterpret_cast<const char*>(buffer.data()), size));
    return true;
}

bool IsShownDisplay(const DISPLAY_DEVICEA& device) {
    // Only devices attached to the desktop that are not mirroring drivers count as shown.
    return (device.StateFlags & kAttachedToDesktop) && !(device.StateFlags & kMirroringDriver);
}

void AppendNew(std::vector<std::string>& list, const std::string& edid) {
    // The first occurrence keeps its place, so the list follows the enumeration order.
    if (!edid.empty() && std::find(list.begin(), list.end(), edid) == list.end()) list.push_back(edid);
}

}  // namespace

std::string GetEdidText(int32_t index) {
    SEdidList& list = EdidList();
    if (!list.filled) {
        CollectMonitorEdids(list.blocks);
        list.filled = true;
    }
    // A negative or past-the-end index gives an empty string, which StoreMonitors reads as the
    // end.
    return index >= 0 && static_cast<size_t>(index) < list.blocks.size() ? list.blocks[index] : std::string();
}

void ResetEdidList() {
    EdidList().blocks.clear();
    EdidList().filled = false;
}

void CollectMonitorEdids(std::vector<std::string>& list) {
    for (DWORD i = 0; i < kMaxDisplayDevices; ++i) {
        DISPLAY_DEVICEA adapter{};
        adapter.cb = sizeof adapter;
        // Index i counts adapters. The inner loop passes adapter.DeviceName to list that adapter's
        // monitors.
        if (!EnumDisplayDevicesA(nullptr, i, &adapter, 0)) break;
        if (!IsShownDisplay(adapter)) continue;
        for (DWORD j = 0; j < kMaxDisplayDevices; ++j) {
            DISPLAY_DEVICEA monitor{};
            monitor.cb = sizeof monitor;
            if (!EnumDisplayDevicesA(adapter.DeviceName, j, &monitor, 0)) break;
            if (!IsShownDisplay(monitor)) continue;
            AppendNew(list, FindMonitorEdid(monitor.DeviceID, monitor.DeviceString));
        }
    }
    // WMI is asked only when no display path gave an EDID.
    if (list.empty()) GetEDIDsFromWMI(list);
}

std::string FindMonitorEdid(const std::string& deviceId, const std::string& deviceString) {
    CDllBinding* cfgmgr = GetCfgMgr32Binding();
    // Without CM_Get_Device_IDA a device node cannot be turned into a registry path, so no search
    // is made. The binding is released on this path as on the others.
    if (!cfgmgr || !cfgmgr->Has(kCM_Get_Device_IDA)) {
        ReleaseCfgMgr32Binding();
        return {};
    }
    std::string edid;
    DeviceInfoList list(SetupDiGetClassDevsA(&kMonitorClass, nullptr, nullptr, DIGCF_PRESENT));
    // INVALID_HANDLE_VALUE is not null, so it must be tested apart from the null check.
    if (list.get() != INVALID_HANDLE_VALUE && list) {
        HDEVINFO devices = static_cast<HDEVINFO>(list.get());
        std::vector<SMonitorDevice> monitors;
        std::vector<DWORD> nodes;
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        for (DWORD i = 0; SetupDiEnumDeviceInfo(devices, i, &device); ++i) {
            SMonitorDevice m;
            m.readable = ReadDeviceProperty(devices, device, SPDRP_HARDWAREID, m.hardwareId) &&
                         ReadDeviceProperty(devices, device, SPDRP_DRIVER, m.driverKey);
            // Every device is pushed, readable or not, so monitors and nodes stay parallel and the
            // index FindMonitorDevice returns picks the matching node.
            monitors.push_back(m);
            nodes.push_back(device.DevInst);
        }
        const int32_t hit = FindMonitorDevice(monitors, deviceId, deviceString);
        if (hit >= 0) edid = GetMonitorEdidFromDevNode(nodes[hit]);
    } else {
        // The invalid handle is taken out of the unique_ptr so that the deleter never passes it to
        // SetupDiDestroyDeviceInfoList.
        list.release();
    }
    ReleaseCfgMgr32Binding();
    return edid;
}

std::string GetMonitorEdidFromDevNode(uint32_t devInst) {
    CDllBinding* cfgmgr = GetCfgMgr32Binding();
    using GetDeviceIdFn = CONFIGRET(WINAPI*)(DEVINST, PSTR, ULONG, ULONG);
    const auto getId = cfgmgr ? cfgmgr->Entry<GetDeviceIdFn>(kCM_Get_Device_IDA) : nullptr;
    if (!getId) return {};
    char id[kDeviceIdBuffer] = {};
    // One byte less than the buffer is passed, so the zeroed last byte always ends the ID.
    if (getId(devInst, id, sizeof id - 1, 0) != CR_SUCCESS) return {};
    return ReadDeviceEdid(id);
}

std::string ReadDeviceEdid(const std::string& deviceInstanceId) {
    if (deviceInstanceId.empty()) return {};
    // The device instance ID is a path under the Enum key. For example, an ID
    // "DISPLAY\ABC1234\5&1" reads EDID from ...\Enum\DISPLAY\ABC1234\5&1\Device Parameters.
    return WinRegGetValue(kEnumKey + deviceInstanceId + "\\Device Parameters", "EDID", nullptr, false);
}

void GetEDIDsFromWMI(std::vector<std::string>& list) {
    const char* method = "GetEDIDsFromWMI";
    CWmiQuery query("root\\CIMV2", "SELECT * FROM Win32_PnPEntity where Service = 'monitor'", kWmiTimeoutSeconds,
                    true);
    query.m_Properties = {"PNPDeviceID"};
    query.Execute();
    if (query.Outcome() == EWmiOutcome::kFailed) {
        LogDebug("%s: failed to query Win32_PnPEntity where service is monitor through WMI.", method);
        return;
    }
    LogDebug("%s, Monitor count is %d", method, query.GetRowCount());
    if (query.GetRowCount() == 0)
        LogDebug("%s: no data were found when query Win32_PnPEntity where service is monitor through WMI.", method);
    // Column 0 is PNPDeviceID, the only property requested, and it serves as the device instance
    // ID.
    for (int32_t row = 0; row < query.GetRowCount(); ++row) AppendNew(list, ReadDeviceEdid(query.GetCell(row, 0)));
}
