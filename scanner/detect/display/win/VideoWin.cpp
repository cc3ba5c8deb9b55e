// The video step: the screen's values, the adapter's name, the monitors'
// EDIDs and the display readiness flags.
#include <windows.h>
#include <d3d9.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/DisplayWindowsVistaReadiness.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/CodePage.h"
#include "core/ScanLogger.h"
#include "core/win/Registry.h"
#include "detect/detector/win/DllBindings.h"
#include "detect/detector/win/HWWin32.h"
#include "detect/display/MonitorStore.h"
#include "detect/display/VideoAdapter.h"
#include "detect/display/win/EdidSourcesWin.h"
#include "detect/display/win/VideoAdapterWin.h"

namespace {

// Attribute ids in the store for the adapter and desktop values.
constexpr int32_t kIdDesktopResolutionX = 0x1076;
constexpr int32_t kIdDesktopResolutionY = 0x1077;
constexpr int32_t kIdDesktopColourDepth = 0x1078;
constexpr int32_t kIdDesktopColours = 0x13D8;
constexpr int32_t kIdDesktopRefreshRate = 0x13D9;
constexpr int32_t kIdAdapterMemoryMB = 0x167E;
constexpr int32_t kIdAdapterName = 0x13D6;
constexpr int32_t kIdAdapterType = 0x1070;
constexpr int32_t kIdDisplayColour = 0x1071;
constexpr int32_t kIdVistaReadiness = 0x17CF;
// Test number that turns on monitor collection in VDetectVideo.
constexpr int32_t kTestDDC = 39;
constexpr DWORD kMaxDisplayDevices = 1000;
// State bit that rules a display device out as the primary in GetPrimaryDisplayKey.
constexpr DWORD kNotPrimaryCandidate = 0x4000000;
// Modes beyond this many are a driver that never says "no more".
constexpr DWORD kMaxDisplayModes = 100000;
// Pixel shader version 2.0 in Direct3D's version encoding.
constexpr DWORD kPixelShader20 = 0xFFFF0200;
// Direct3DCreate9 is tried with SDK version 32, then with 31.
constexpr UINT kD3DSdkVersion = 32, kD3DSdkVersionOld = 31;
const char kServicesKey[] = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services";

// Holds the screen DC for one scope and releases it on exit. Copies are deleted so the DC is
// released only once.
struct SScreenDC {
    SScreenDC() : dc(GetDC(nullptr)) {}
    ~SScreenDC() {
        if (dc) ReleaseDC(nullptr, dc);
    }
    SScreenDC(const SScreenDC&) = delete;
    SScreenDC& operator=(const SScreenDC&) = delete;
    HDC dc;
};

// A registry text stored as UTF-16 bytes (binary) or as a string.
std::string WideRegistryText(wxRegKey& key, const char* name) {
    uint32_t type = 0;
    const std::string raw = WinRegGetKeyValue(key, name, &type, false);
    // Values that are not binary come back as they are.
    if (type != REG_BINARY) return raw;
    std::wstring wide;
    // Bytes pair up little-endian into UTF-16 units, up to the first zero unit, and an odd last
    // byte is dropped. Bytes 41 00 54 00 00 00 give "AT".
    for (size_t i = 0; i + 1 < raw.size(); i += 2) {
        const wchar_t c = static_cast<wchar_t>(static_cast<uint8_t>(raw[i]) | (static_cast<uint8_t>(raw[i + 1]) << 8));
        if (c == 0) break;
        wide += c;
    }
    return WideToAnsi(wide);
}

// HardwareInformation.MemorySize as 4 bytes; false for any other size.
bool ReadMemorySize(wxRegKey& key, uint32_t& bytes) {
    uint32_t type = 0;
    const std::string raw = WinRegGetKeyValue(key, "HardwareInformation.MemorySize", &type, false);
    // A REG_DWORD comes back as decimal text, hence strtoul.
    if (type == REG_DWORD && !raw.empty()) {
        bytes = static_cast<uint32_t>(std::strtoul(raw.c_str(), nullptr, 10));
        return true;
    }
    if (raw.size() != 4) return false;
    // Four raw bytes are read little-endian, so 00 00 00 08 gives 134217728, which is 128 MB.
    bytes = static_cast<uint8_t>(raw[0]) | (static_cast<uint8_t>(raw[1]) << 8) | (static_cast<uint8_t>(raw[2]) << 16) |
            (static_cast<uint32_t>(static_cast<uint8_t>(raw[3])) << 24);
    return true;
}

struct SVideoServiceSearch {
    std::string name;
    uint32_t memoryMB = 0;
};

void FindVideoService(wxRegKey& key, const std::string& subKey, const std::string&, SRegWalkContext& context) {
    // context.m_Data points at the SVideoServiceSearch that GetGraphicsAdapterName set up.
    auto& search = *static_cast<SVideoServiceSearch*>(context.m_Data);
    // Only services in the "Video" group are considered.
    if (WinRegGetKeyValue(key, "Group", nullptr, false) != "Video") return;
    const std::string service = std::string(kServicesKey) + "\\" + subKey;
    wxRegKey device, enumKey;
    // Both the Device0 and Enum subkeys must open, and Device0 supplies the adapter values.
    if (!WinRegOpenKey(&device, service + "\\Device0", false) || !WinRegOpenKey(&enumKey, service + "\\Enum", false))
        return;
    search.name = ReadAdapterDescription(device, search.memoryMB);
    // m_Stop ends the walk at the first service that yields a name; otherwise the walk goes on.
    if (!search.name.empty()) context.m_Stop = 1;
}

bool HasMode32Bit() {
    // Modes are enumerated until the call fails, and the first 32-bit mode answers true.
    for (DWORD i = 0; i < kMaxDisplayModes; ++i) {
        DEVMODEA mode{};
        mode.dmSize = sizeof mode;
        if (!EnumDisplaySettingsA(nullptr, i, &mode)) return false;
        if (mode.dmBitsPerPel == 32) return true;
    }
    return false;
}

// True when an adapter's hardware device has pixel shader 2.0.
bool HasPixelShader20(IDirect3D9* d3d) {
    const UINT count = d3d->GetAdapterCount();
    // Each adapter's HAL device is checked, and one with pixel shader 2.0 or later is enough.
    for (UINT i = 0; i < count; ++i) {
        D3DCAPS9 caps{};
        if (SUCCEEDED(d3d->GetDeviceCaps(i, D3DDEVTYPE_HAL, &caps)) && caps.PixelShaderVersion >= kPixelShader20)
            return true;
    }
    return false;
}

}  // namespace

std::string GetPrimaryDisplayKey(DISPLAY_DEVICEA& device) {
    for (DWORD i = 0; i <= kMaxDisplayDevices; ++i) {
        // device is reset each round, so on a hit it holds the primary device for the caller.
        device = DISPLAY_DEVICEA{};
        device.cb = sizeof device;
        if (!EnumDisplayDevicesA(nullptr, i, &device, 0)) break;
        const DWORD state = device.StateFlags;
        if ((state & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) && (state & DISPLAY_DEVICE_PRIMARY_DEVICE) &&
            !(state & kNotPrimaryCandidate))
            return StripRegistryMachinePrefix(device.DeviceKey);
    }
    return {};
}

std::string ReadAdapterDescription(wxRegKey& key, uint32_t& memoryMB) {
    std::string name = WideRegistryText(key, "HardwareInformation.AdapterString");
    // Device Description is the fallback name when AdapterString is empty.
    if (name.empty()) name = WinRegGetKeyValue(key, "Device Description", nullptr, false);
    const std::string chip = WideRegistryText(key, "HardwareInformation.ChipType");
    uint32_t bytes = 0;
    std::string memoryText;
    if (ReadMemorySize(key, bytes)) {
        memoryText = FormatMemorySize(bytes);
        // memoryMB truncates, so 84410368 bytes gives 80. It is left untouched when no size is
        // read.
        memoryMB = bytes >> 20;
    }
    return AdapterDescription(name, chip, memoryText);
}

std::string GetPrimaryAdapterName(uint32_t& memoryMB) {
    DISPLAY_DEVICEA device{};
    const std::string path = GetPrimaryDisplayKey(device);
    if (path.empty()) return {};
    wxRegKey key;
    // When the driver key won't open, the name is the device string that GetPrimaryDisplayKey left
    // in device.
    if (WinRegOpenKey(&key, "HKEY_LOCAL_MACHINE\\" + path, false)) return ReadAdapterDescription(key, memoryMB);
    return device.DeviceString;
}

std::string GetGraphicsAdapterName(IDetectorHost& host, uint32_t& memoryMB) {
    // The system context scope covers both the primary-adapter search and the service walk.
    CSystemContextScope system(host);
    std::string name = GetPrimaryAdapterName(memoryMB);
    if (name.empty()) {
        SVideoServiceSearch search;
        SRegWalkContext context;
        context.m_Data = &search;
        // Walks the direct subkeys of Services, one level deep, with FindVideoService.
        WinRegWalkKeys(kServicesKey, 1, FindVideoService, context, false);
        name = search.name;
        // memoryMB takes the search's value even when no name was found, in which case it may
        // still be 0.
        memoryMB = search.memoryMB;
    }
    return name;
}

int32_t CHWWin32::VDetectVideo() {
    CHwRoot& store = GetStore();
    LogMsg("msg_hwd_GetGraphCard");
    const CHwIndex adapter = CHwIndex::Single(0);
    int64_t colours = 0;
    {
        SScreenDC screen;
        if (screen.dc) {
            // Depth is planes times bits per pixel, for example 1 x 32 = 32.
            const int32_t depth = GetDeviceCaps(screen.dc, PLANES) * GetDeviceCaps(screen.dc, BITSPIXEL);
            const int32_t refresh = GetDeviceCaps(screen.dc, VREFRESH);
            colours = DesktopColours(GetDeviceCaps(screen.dc, NUMCOLORS), depth);
            store.AddInt(kIdDesktopResolutionX, &adapter, GetDeviceCaps(screen.dc, HORZRES));
            store.AddInt(kIdDesktopResolutionY, &adapter, GetDeviceCaps(screen.dc, VERTRES));
            store.AddInt(kIdDesktopColourDepth, &adapter, depth);
            // -1 from DesktopColours means the depth was out of range, and then no count is
            // stored.
            if (colours >= 0) store.AddInt(kIdDesktopColours, &adapter, colours);
            // Refresh values of 0 and 1 are not stored.
            if (refresh > 1) store.AddInt(kIdDesktopRefreshRate, &adapter, refresh);
        }
    }
    uint32_t memoryMB = 0;
    const std::string name = GetGraphicsAdapterName(GetHost(), memoryMB);
    if (memoryMB) store.AddInt(kIdAdapterMemoryMB, &adapter, memoryMB);
    store.AddString(kIdAdapterName, &adapter, name);
    store.AddEnum(kIdAdapterType, &adapter, AdapterTypeFromName(name));
    // At least 3 colours counts as a colour display. Without a screen DC, colours stays 0 and the
    // value stored is 0.
    store.AddEnum(kIdDisplayColour, &adapter, colours >= 3 ? 1 : 0);
    // Monitor collection runs only when test kTestDDC is on, storing monitor instances from index
    // 0.
    if (IsTestOn(kTestDDC)) GetDDCData(0);
    CheckVistaReadiness();
    return 0;
}

void CHWWin32::GetDDCData(int32_t base) {
    LogMsg("msg_hwd_GetDDCData");
    // GetEdidText is the source. Its first call collects every monitor's EDID, and later indexes
    // read the cached list.
    StoreMonitors(GetStore(), base, GetEdidText);
}

void CHWWin32::CheckVistaReadiness() {
    CDisplayWindowsVistaReadiness flags;
    // Bit 0 is set when no 32-bit display mode exists.
    if (!HasMode32Bit()) flags.SetBit(0);
    CDllBinding* d3d9 = GetD3D9Binding();
    using CreateFn = IDirect3D9*(WINAPI*)(UINT);
    const auto create = d3d9 ? d3d9->Entry<CreateFn>(kDirect3DCreate9) : nullptr;
    // Without Direct3DCreate9, bits 1 and 2 are both set.
    if (!create) {
        flags.SetBit(1);
        flags.SetBit(2);
    } else {
        IDirect3D9* d3d = create(kD3DSdkVersion);
        if (!d3d) d3d = create(kD3DSdkVersionOld);
        // Bit 2 is set when there is no Direct3D object, or no adapter with pixel shader 2.0.
        if (!d3d || !HasPixelShader20(d3d)) flags.SetBit(2);
        if (d3d) d3d->Release();
    }
    // The flags are stored, without an instance index, only when some bit is set.
    if (!flags.IsEmpty()) GetStore().AddBitmap(kIdVistaReadiness, nullptr, static_cast<int64_t>(flags.GetValue()));
}
