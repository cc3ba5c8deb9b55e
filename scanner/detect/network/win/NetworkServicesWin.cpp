/*
 * Windows sources for the network step. Link speed comes from a WMI query on MSNdis_LinkSpeed. The
 * WLAN interface list and the dial-up entries come from wlanapi and rasapi32 functions bound at
 * run time, and each needed entry is checked before any call. The wireless test sends a driver
 * query to the adapter's device. The share list is fetched by FetchShareList, which the host runs
 * through RunPrivileged.
 */
#include <winsock2.h>
#include <windows.h>
#include <lm.h>
#include <objbase.h>
#include <ras.h>
#include <raserror.h>
#include <wlanapi.h>
#include <winioctl.h>

#include <cstddef>
#include <memory>

#include "core/CodePage.h"
#include "core/HwRoot.h"
#include "core/ScanLogger.h"
#include "core/ScanThrottle.h"
#include "core/WmiQuery.h"
#include "detect/detector/DetectorHost.h"
#include "detect/detector/win/DllBindings.h"
#include "detect/network/DialUp.h"
#include "detect/network/NetworkShares.h"
#include "detect/network/NetworkText.h"
#include "detect/network/win/NetworkWin.h"
#include "detect/network/win/SystemBuffers.h"

namespace {

// The NDIS query control code for physical net cards, function 0, with direct output buffering.
constexpr DWORD kIoctlNdisQueryGlobalStats = CTL_CODE(FILE_DEVICE_PHYSICAL_NETCARD, 0, METHOD_OUT_DIRECT, FILE_ANY_ACCESS);
constexpr DWORD kOid80211SupportedRates = 0x0D01020E;
// Upper bound on the records read from the WLAN list, whatever dwNumberOfItems says.
constexpr DWORD kMaxWlanInterfaces = 1024;
// Zero-filled and used only for the sizeof of its szEntryName field.
const RASENTRYNAMEA kNameRecord{};  // for its field sizes

using WlanOpenHandleFn = DWORD(WINAPI*)(DWORD, PVOID, PDWORD, PHANDLE);
using WlanEnumInterfacesFn = DWORD(WINAPI*)(HANDLE, PVOID, PWLAN_INTERFACE_INFO_LIST*);
using WlanFreeMemoryFn = VOID(WINAPI*)(PVOID);
using WlanCloseHandleFn = DWORD(WINAPI*)(HANDLE, PVOID);

using RasGetEntryPropertiesFn = DWORD(WINAPI*)(LPCSTR, LPCSTR, LPRASENTRYA, LPDWORD, LPBYTE, LPDWORD);
using RasEnumEntriesFn = DWORD(WINAPI*)(LPCSTR, LPCSTR, LPRASENTRYNAMEA, LPDWORD, LPDWORD);
using RasGetEntryDialParamsFn = DWORD(WINAPI*)(LPCSTR, LPRASDIALPARAMSA, LPBOOL);

// Passed as void* through the host to FetchShareList; the caller starts result at -1, so -1 stays
// when the function never runs.
struct SFetchJob {
    std::vector<CNetworkShare>* shares;
    int32_t result;
};

// Runs with the service's token when a user switch is active.
void FetchShareList(void* arg) {
    auto* job = static_cast<SFetchJob*>(arg);
    CNetApiBuffer<SHARE_INFO_2> buffer;
    DWORD read = 0, total = 0;
    // Level 2 with MAX_PREFERRED_LENGTH makes the system allocate one buffer for all entries;
    // CNetApiBuffer frees it when the function returns.
    const NET_API_STATUS status = NetShareEnum(nullptr, 2, buffer.Out(), MAX_PREFERRED_LENGTH, &read, &total, nullptr);
    if (status != NERR_Success || !buffer.Get()) {
        // A success that hands back no buffer is turned into ERROR_NO_DATA, so the caller still
        // sees a nonzero result.
        job->result = status == NERR_Success ? ERROR_NO_DATA : static_cast<int32_t>(status);
        return;
    }
    // The count must fit the buffer the system sized.
    DWORD bytes = 0;
    // When the size query fails, read is kept as it is. Otherwise, if the buffer holds 3 records'
    // worth of bytes but read says 5, only 3 are copied.
    if (NetApiBufferSize(buffer.Get(), &bytes) == NERR_Success && read > bytes / sizeof(SHARE_INFO_2))
        read = bytes / sizeof(SHARE_INFO_2);
    *job->shares = CopyShareRecords(buffer.Get(), read, [](const wchar_t* text) { return WideToAnsi(text); });
    job->result = 0;
}

}  // namespace

// Both a failed query and a query with no matching card return 0; the two cases differ only in
// what is logged.
uint32_t WinGetLinkSpeedFromWMI(const std::string& description) {
    const char* method = "GetLinkSpeedFromWMI";
    // The description is escaped for WQL before it goes between the quotes of the filter.
    CWmiQuery query("root\\wmi",
                    "select * from MSNdis_LinkSpeed WHERE InstanceName = '" + EscapeWqlString(description) + "'", 10,
                    true);
    query.m_Properties.push_back("NdisLinkSpeed");
    if (!query.Execute()) {
        if (query.Outcome() == EWmiOutcome::kFailed)
            LogDebug("%s: failed to query MSNdis_LinkSpeed through WMI.", method);
        else
            LogDebug("%s: no match was found for card \"%s\" when query MSNdis_LinkSpeed through WMI.", method,
                     description.c_str());
        return 0;
    }
    // Row 0, column 0 is the NdisLinkSpeed value, the only property requested; LinkSpeedMbps turns
    // that raw text into the result.
    const std::string raw = query.GetCell(0, 0);
    LogDebug("%s: Card: \"%s\" --- Raw Speed:%s", method, description.c_str(), raw.c_str());
    return LinkSpeedMbps(raw);
}

bool WinEnumerateWirelessAdapters(std::vector<std::string>& guids) {
    const char* method = "CHWWin32::EnumerateWirelessAdapter";
    CDllBinding* wlan = GetWlanApiBinding();
    if (!wlan || !wlan->Has(kWlanOpenHandle) || !wlan->Has(kWlanEnumInterfaces) || !wlan->Has(kWlanFreeMemory) ||
        !wlan->Has(kWlanCloseHandle)) {
        LogDebug("%s: Wlanapi is not available.", method);
        return false;
    }
    HANDLE handle = nullptr;
    DWORD negotiated = 0;
    // Requests client version 1; negotiated receives the version the service grants.
    DWORD error = wlan->Entry<WlanOpenHandleFn>(kWlanOpenHandle)(1, nullptr, &negotiated, &handle);
    if (error != ERROR_SUCCESS) {
        LogDebug("%s: WlanOpenHandle() returned error code %lu", method, static_cast<unsigned long>(error));
        return false;
    }
    PWLAN_INTERFACE_INFO_LIST list = nullptr;
    error = wlan->Entry<WlanEnumInterfacesFn>(kWlanEnumInterfaces)(handle, nullptr, &list);
    // When enumeration fails, the loop below does nothing, but the handle is still closed and the
    // false result is returned.
    const bool read = error == ERROR_SUCCESS && list;
    if (!read) LogDebug("%s: WlanEnumInterfaces() returned error code %lu", method, static_cast<unsigned long>(error));
    for (DWORD i = 0; read && i < list->dwNumberOfItems && i < kMaxWlanInterfaces; ++i) {
        const WLAN_INTERFACE_INFO& info = list->InterfaceInfo[i];
        const std::string description =
            WideToAnsi(std::wstring(info.strInterfaceDescription,
                                    wcsnlen(info.strInterfaceDescription, WLAN_MAX_NAME_LENGTH)));
        // 39 wide chars hold a braced GUID of 38 chars plus its NUL; StringFromGUID2 returns 0
        // when the buffer is too small.
        wchar_t text[39] = {};
        if (StringFromGUID2(info.InterfaceGuid, text, 39) == 0) {
            LogDebug("%s: StringFromGUID2 failed (%s).", method, description.c_str());
            continue;
        }
        const std::string guid = WideToAnsi(text);
        LogDebug("%s: Add wireless adapter %s (%s).", method, guid.c_str(), description.c_str());
        guids.push_back(guid);
    }
    if (list) wlan->Entry<WlanFreeMemoryFn>(kWlanFreeMemory)(list);
    wlan->Entry<WlanCloseHandleFn>(kWlanCloseHandle)(handle, nullptr);
    // True when the list was read, even if no interface passed into guids.
    return read;
}

bool WinIsAdapterWireless(const std::string& adapterName) {
    const char* method = "CHWWin32::IsAdapterWireless";
    // Example: adapter name {X} opens the device \\.\{X}.
    const std::string device = "\\\\.\\" + adapterName;
    // A name with a path separator would open another device.
    if (adapterName.empty() || adapterName.find_first_of("\\/") != std::string::npos) return false;
    CHandle handle(CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr));
    if (!handle.Valid()) {
        LogDebug("%s: Open device %s failed.", method, device.c_str());
        return false;
    }
    DWORD oid = kOid80211SupportedRates;
    uint8_t rates[256] = {};
    DWORD returned = 0;
    const BOOL ok = DeviceIoControl(handle.Get(), kIoctlNdisQueryGlobalStats, &oid, sizeof oid, rates, sizeof rates,
                                    &returned, nullptr);
    // A driver that answers the supported-rates query counts as wireless, also when it fails only
    // with ERROR_MORE_DATA because the 256 bytes were too few. GetLastError is read before logging
    // can change it.
    const bool wireless = ok || GetLastError() == ERROR_MORE_DATA;
    LogDebug("%s: DeviceIoControl result of %s is %d.", method, device.c_str(), ok ? 1 : 0);
    return wireless;
}

bool WinGetShareInfo(CNetworkShare& share, IDetectorHost& host) {
    // The process-wide share list calls the lambda to fill its vector; a failing RunPrivileged is
    // reported as -1.
    return GetProcessShareList().GetShareInfo(share, [&host](std::vector<CNetworkShare>& shares) {
        SFetchJob job{&shares, -1};
        if (host.RunPrivileged(FetchShareList, &job) != 0) return -1;
        return job.result;
    });
}

// Lists the RAS phonebook entries and stores, for each one whose dial parameters and properties
// can both be read, its name, phone number, user name and device.
void WinGetDialUpNetworking(CHwRoot& store) {
    const char* method = "CHWWin32::GetDialUpNetworking";
    CDllBinding* ras = GetRasApi32Binding();
    if (!ras || !ras->Has(kRasGetEntryPropertiesA) || !ras->Has(kRasEnumEntriesA) || !ras->Has(kRasGetEntryDialParamsA)) {
        // The RAS binding is released on every return path of this function.
        ReleaseRasApi32Binding();
        return;
    }
    const auto getProperties = ras->Entry<RasGetEntryPropertiesFn>(kRasGetEntryPropertiesA);
    const auto enumEntries = ras->Entry<RasEnumEntriesFn>(kRasEnumEntriesA);
    const auto getDialParams = ras->Entry<RasGetEntryDialParamsFn>(kRasGetEntryDialParamsA);
    DWORD entrySize = 0;
    // A sizing call with no entry buffer: entrySize receives the needed size, and
    // ERROR_BUFFER_TOO_SMALL is the expected answer. Any other error ends the step.
    DWORD result = getProperties(nullptr, nullptr, nullptr, &entrySize, nullptr, nullptr);
    if (result != 0 && result != ERROR_BUFFER_TOO_SMALL) {
        LogDebug("%s: RasGetEntryProperties() returned error code %lu", method, static_cast<unsigned long>(result));
        ReleaseRasApi32Binding();
        return;
    }
    const size_t propertiesSize = EntryPropertiesBufferSize(entrySize, sizeof(RASENTRYA));
    std::vector<uint8_t> names;
    uint32_t count = 0;
    // For each call the lambda sets dwSize on the first record, as RasEnumEntries needs, then
    // passes back the byte count and entry count the system reports.
    result = EnumerateEntries(
        [&](std::vector<uint8_t>& buffer, uint32_t& bytes, uint32_t& entries) {
            reinterpret_cast<RASENTRYNAMEA*>(buffer.data())->dwSize = sizeof(RASENTRYNAMEA);
            DWORD size = bytes, n = 0;
            const DWORD r = enumEntries(nullptr, nullptr, reinterpret_cast<RASENTRYNAMEA*>(buffer.data()), &size, &n);
            bytes = size;
            entries = n;
            return static_cast<uint32_t>(r);
        },
        sizeof(RASENTRYNAMEA), names, count);
    if (result == 0) {
        // Reads count fixed-size records and takes each name from szEntryName, bounded by that
        // field's size.
        const std::vector<std::string> entryNames =
            ReadEntryNames(names.data(), names.size(), sizeof(RASENTRYNAMEA), count,
                           offsetof(RASENTRYNAMEA, szEntryName), sizeof kNameRecord.szEntryName);
        // Words of uint64_t give an 8-byte aligned buffer; 1001 bytes, for example, round up to
        // 126 words, or 1008 bytes.
        std::vector<uint64_t> properties((propertiesSize + 7) / 8);
        for (const std::string& name : entryNames) {
            RASDIALPARAMSA dial{};
            dial.dwSize = sizeof dial;
            // lstrcpynA truncates to the field and always ends it with a NUL.
            lstrcpynA(dial.szEntryName, name.c_str(), sizeof dial.szEntryName);
            BOOL hasPassword = FALSE;
            if (getDialParams(nullptr, &dial, &hasPassword) != 0) continue;
            // Only the user name is kept from the dial parameters; the password is wiped right
            // after the call.
            SecureZeroMemory(dial.szPassword, sizeof dial.szPassword);
            // Cleared again and given a fresh dwSize for each entry, so nothing is left over from
            // the previous entry.
            std::fill(properties.begin(), properties.end(), 0);
            auto* entry = reinterpret_cast<RASENTRYA*>(properties.data());
            entry->dwSize = sizeof(RASENTRYA);
            // Reset for each entry, because the call writes the size back.
            DWORD size = static_cast<DWORD>(propertiesSize);
            if (getProperties(nullptr, name.c_str(), entry, &size, nullptr, nullptr) != 0) continue;
            SDialUpEntry stored;
            stored.name = name;
            // The country and area codes are used only when the entry's
            // RASEO_UseCountryAndAreaCodes option is set.
            stored.phoneNumber = DialUpPhoneNumber((entry->dwfOptions & RASEO_UseCountryAndAreaCodes) != 0,
                                                   entry->dwCountryCode,
                                                   FixedFieldText(entry->szAreaCode, sizeof entry->szAreaCode),
                                                   FixedFieldText(entry->szLocalPhoneNumber, sizeof entry->szLocalPhoneNumber));
            stored.userName = FixedFieldText(dial.szUserName, sizeof dial.szUserName);
            stored.deviceName = FixedFieldText(entry->szDeviceName, sizeof entry->szDeviceName);
            stored.deviceType = FixedFieldText(entry->szDeviceType, sizeof entry->szDeviceType);
            StoreDialUpEntry(store, stored);
        }
    }
    ReleaseRasApi32Binding();
    CScanThrottle::Pause(kThrottleDetectionItem);
}
