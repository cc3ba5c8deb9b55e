/*
 * Binds, on first use, a fixed table of entry points from each of a set of system libraries and
 * keeps one record per library for the life of the process. Each SLibrary pairs a file name with
 * its list of entry-point names. Get builds the CDllBinding the first time it is asked for and
 * hands back the cached one after that. Release frees the module and drops the record, so a later
 * Get loads it again. Kernel32 and ntdll are only looked up, never loaded, and have no Release
 * function.
 */
#include "detect/detector/win/DllBindings.h"

#include <new>

#include "core/win/SystemLibrary.h"

namespace {

// One static description per library. binding is the only field that changes, and it is null until
// the first successful Get.
struct SLibrary {
    const char* fileName;
    bool load;  // false: kernel32 and ntdll, which every process has
    const char* const* names;
    size_t count;
    CDllBinding* binding;
};

// The static_assert rejects, at compile time, a name list longer than the fixed m_Entries array.
// So Resolve's own bound never has to silently drop a name.
template <size_t N>
constexpr SLibrary Library(const char* file, bool load, const char* const (&names)[N]) {
    static_assert(N <= CDllBinding::kMaxEntries, "entry table too small");
    return SLibrary{file, load, names, N, nullptr};
}

// The order of each name list must match the matching enum in the header, because the caller
// indexes m_Entries by enum value. For example, kCM_Get_Child is 3 and "CM_Get_Child" is at index
// 3.
const char* const kKernel32[] = {"IsWow64Process", "GetNativeSystemInfo", "GetProductInfo",
                                 "Wow64DisableWow64FsRedirection", "Wow64RevertWow64FsRedirection",
                                 "Wow64EnableWow64FsRedirection"};
const char* const kCfgMgr32[] = {"CM_Get_Device_IDA", "CM_Locate_DevNodeA", "CM_Get_DevNode_Registry_PropertyA",
                                 "CM_Get_Child", "CM_Get_Sibling", "CM_Get_Parent"};
const char* const kNtDll[] = {"RtlInitAnsiString", "RtlFreeAnsiString", "RtlInitUnicodeString",
                              "RtlFreeUnicodeString", "RtlUnicodeStringToAnsiString", "RtlAnsiStringToUnicodeString",
                              "NtOpenSymbolicLinkObject", "NtQuerySymbolicLinkObject"};
const char* const kIpHlpApi[] = {"GetAdaptersAddresses"};
const char* const kWnAspi32[] = {"SendASPI32Command"};
const char* const kWmi[] = {"WmiOpenBlock", "WmiQueryAllDataA", "WmiCloseBlock"};
const char* const kClusApi[] = {"OpenCluster", "CloseCluster", "ClusterOpenEnum", "ClusterEnum",
                                "ClusterCloseEnum", "GetClusterInformation", "ClusterControl", "OpenClusterNode",
                                "CloseClusterNode", "GetClusterNodeState", "GetNodeClusterState"};
const char* const kResUtils[] = {"ResUtilFindSzProperty"};
const char* const kRasApi32[] = {"RasGetEntryPropertiesA", "RasEnumEntriesA", "RasGetEntryDialParamsA"};
const char* const kD3D9[] = {"Direct3DCreate9"};
const char* const kMsi[] = {"MsiGetComponentPathA", "MsiEnumComponentsA", "MsiEnumClientsA",
                            "MsiGetProductInfoA", "MsiEnumPatchesA", "MsiGetPatchInfoExA"};
const char* const kDnsApi[] = {"DnsQuery_A", "DnsRecordListFree"};
const char* const kWlanApi[] = {"WlanOpenHandle", "WlanEnumInterfaces", "WlanFreeMemory", "WlanCloseHandle"};

SLibrary g_Kernel32 = Library("kernel32.dll", false, kKernel32);
SLibrary g_CfgMgr32 = Library("cfgmgr32.dll", true, kCfgMgr32);
SLibrary g_NtDll = Library("ntdll.dll", false, kNtDll);
SLibrary g_IpHlpApi = Library("iphlpapi.dll", true, kIpHlpApi);
SLibrary g_WnAspi32 = Library("wnaspi32.dll", true, kWnAspi32);
SLibrary g_Wmi = Library("wmi.dll", true, kWmi);
SLibrary g_ClusApi = Library("clusapi.dll", true, kClusApi);
SLibrary g_ResUtils = Library("resutils.dll", true, kResUtils);
SLibrary g_RasApi32 = Library("rasapi32.dll", true, kRasApi32);
SLibrary g_D3D9 = Library("d3d9.dll", true, kD3D9);
SLibrary g_Msi = Library("msi.dll", true, kMsi);
SLibrary g_DnsApi = Library("dnsapi.dll", true, kDnsApi);
SLibrary g_WlanApi = Library("Wlanapi.dll", true, kWlanApi);

// GetSystemFirmwareTable gets a separate record on kernel32 apart from g_Kernel32, with its own
// CDllBinding and its own entry 0.
const char* const kFirmwareTable[] = {"GetSystemFirmwareTable"};
SLibrary g_FirmwareTable = Library("kernel32.dll", false, kFirmwareTable);

// The first call builds and caches the record. Later calls return the cached pointer without
// looking the library up again.
CDllBinding* Get(SLibrary& library) {
    if (library.binding) return library.binding;
    // With nothrow, a failed allocation gives null instead of an exception. library.binding stays
    // null, so the next call tries again.
    auto* binding = new (std::nothrow) CDllBinding;
    if (!binding) return nullptr;
    // The record is cached even when the library or some entry point is missing. That absence is
    // kept as null entries and is not retried until Release.
    binding->Load(library.fileName, library.load);
    binding->Resolve(library.names, library.count);
    library.binding = binding;
    return binding;
}

// Does nothing for a library that was never bound. Afterwards binding is null, so the next Get
// builds a fresh record.
void Release(SLibrary& library) {
    if (!library.binding) return;
    library.binding->Free();
    delete library.binding;
    library.binding = nullptr;
}

}  // namespace

// When load is false, GetModuleHandleA takes no reference on the module. m_LoadedByUs remembers
// which call was used, so that Free calls FreeLibrary only on a module this record loaded itself.
void CDllBinding::Load(const char* fileName, bool load) {
    m_Module = load ? WinLoadSystemLibrary(fileName) : GetModuleHandleA(fileName);
    m_LoadedByUs = load ? 1 : 0;
}

// The entries are cleared along with the module, so Has and Entry report nothing rather than
// addresses inside a module that may now be unloaded. A record with no module returns at once.
void CDllBinding::Free() {
    if (!m_Module) return;
    if (m_LoadedByUs) FreeLibrary(m_Module);
    m_Module = nullptr;
    for (FARPROC& entry : m_Entries) entry = nullptr;
}

// A null module gives null for every name. Slots at count and beyond are not touched, so they keep
// the null they got at construction.
void CDllBinding::Resolve(const char* const* names, size_t count) {
    for (size_t i = 0; i < count && i < kMaxEntries; ++i)
        m_Entries[i] = m_Module ? GetProcAddress(m_Module, names[i]) : nullptr;
}

CDllBinding* GetKernel32Binding() { return Get(g_Kernel32); }
CDllBinding* GetCfgMgr32Binding() { return Get(g_CfgMgr32); }
CDllBinding* GetNtDllBinding() { return Get(g_NtDll); }
CDllBinding* GetIpHlpApiBinding() { return Get(g_IpHlpApi); }
CDllBinding* GetWnAspi32Binding() { return Get(g_WnAspi32); }
CDllBinding* GetWmiBinding() { return Get(g_Wmi); }
CDllBinding* GetClusApiBinding() { return Get(g_ClusApi); }
CDllBinding* GetResUtilsBinding() { return Get(g_ResUtils); }
CDllBinding* GetRasApi32Binding() { return Get(g_RasApi32); }
CDllBinding* GetD3D9Binding() { return Get(g_D3D9); }
CDllBinding* GetMsiBinding() { return Get(g_Msi); }
CDllBinding* GetDnsApiBinding() { return Get(g_DnsApi); }
CDllBinding* GetWlanApiBinding() { return Get(g_WlanApi); }

void ReleaseCfgMgr32Binding() { Release(g_CfgMgr32); }
void ReleaseIpHlpApiBinding() { Release(g_IpHlpApi); }
void ReleaseWnAspi32Binding() { Release(g_WnAspi32); }
void ReleaseWmiBinding() { Release(g_Wmi); }
void ReleaseClusApiBinding() { Release(g_ClusApi); }
void ReleaseResUtilsBinding() { Release(g_ResUtils); }
void ReleaseRasApi32Binding() { Release(g_RasApi32); }
void ReleaseMsiBinding() { Release(g_Msi); }

CDllBinding* GetFirmwareTableBinding() { return Get(g_FirmwareTable); }
