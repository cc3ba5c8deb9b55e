// Run-time bindings of system libraries that some Windows versions lack.
// One process-wide record per library, made on first use; a missing library
// or entry point is a null pointer that the caller tests before calling.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

class CDllBinding {
public:
    static constexpr size_t kMaxEntries = 12;

    // load false: only looks the module up (no reference taken).
    void Load(const char* fileName, bool load);
    void Free();
    void Resolve(const char* const* names, size_t count);

    HMODULE m_Module = nullptr;
    uint8_t m_LoadedByUs = 0;
    FARPROC m_Entries[kMaxEntries] = {};

    // Entry i as the caller's function type; null when missing.
    template <class Fn>
    Fn Entry(size_t i) const {
        return i < kMaxEntries ? reinterpret_cast<Fn>(reinterpret_cast<void*>(m_Entries[i])) : nullptr;
    }
    bool Has(size_t i) const { return i < kMaxEntries && m_Entries[i] != nullptr; }
};

// Entry numbers, in each library's table order.
enum EKernel32Entry : size_t {
    kIsWow64Process, kGetNativeSystemInfo, kGetProductInfo, kWow64DisableWow64FsRedirection,
    kWow64RevertWow64FsRedirection, kWow64EnableWow64FsRedirection
};
enum ECfgMgr32Entry : size_t {
    kCM_Get_Device_IDA, kCM_Locate_DevNodeA, kCM_Get_DevNode_Registry_PropertyA, kCM_Get_Child, kCM_Get_Sibling,
    kCM_Get_Parent
};
enum ENtDllEntry : size_t {
    kRtlInitAnsiString, kRtlFreeAnsiString, kRtlInitUnicodeString, kRtlFreeUnicodeString,
    kRtlUnicodeStringToAnsiString, kRtlAnsiStringToUnicodeString, kNtOpenSymbolicLinkObject,
    kNtQuerySymbolicLinkObject
};
enum EIpHlpApiEntry : size_t { kGetAdaptersAddresses };
enum EWnAspi32Entry : size_t { kSendASPI32Command };
enum EWmiEntry : size_t { kWmiOpenBlock, kWmiQueryAllDataA, kWmiCloseBlock };
enum EClusApiEntry : size_t {
    kOpenCluster, kCloseCluster, kClusterOpenEnum, kClusterEnum, kClusterCloseEnum, kGetClusterInformation,
    kClusterControl, kOpenClusterNode, kCloseClusterNode, kGetClusterNodeState, kGetNodeClusterState
};
enum EResUtilsEntry : size_t { kResUtilFindSzProperty };
enum ERasApi32Entry : size_t { kRasGetEntryPropertiesA, kRasEnumEntriesA, kRasGetEntryDialParamsA };
enum ED3D9Entry : size_t { kDirect3DCreate9 };
enum EMsiEntry : size_t {
    kMsiGetComponentPathA, kMsiEnumComponentsA, kMsiEnumClientsA, kMsiGetProductInfoA, kMsiEnumPatchesA,
    kMsiGetPatchInfoExA
};
enum EDnsApiEntry : size_t { kDnsQuery_A, kDnsRecordListFree };
enum EWlanApiEntry : size_t { kWlanOpenHandle, kWlanEnumInterfaces, kWlanFreeMemory, kWlanCloseHandle };

// Null only when the record could not be allocated (the next call retries).
CDllBinding* GetKernel32Binding();
CDllBinding* GetCfgMgr32Binding();
CDllBinding* GetNtDllBinding();
CDllBinding* GetIpHlpApiBinding();
CDllBinding* GetWnAspi32Binding();
CDllBinding* GetWmiBinding();
CDllBinding* GetClusApiBinding();
CDllBinding* GetResUtilsBinding();
CDllBinding* GetRasApi32Binding();
CDllBinding* GetD3D9Binding();
CDllBinding* GetMsiBinding();
CDllBinding* GetDnsApiBinding();
CDllBinding* GetWlanApiBinding();

void ReleaseCfgMgr32Binding();
void ReleaseIpHlpApiBinding();
void ReleaseWnAspi32Binding();
void ReleaseWmiBinding();
void ReleaseClusApiBinding();
void ReleaseResUtilsBinding();
void ReleaseRasApi32Binding();
void ReleaseMsiBinding();

// Firmware tables (kernel32, looked up; missing before Windows XP x64 / 2003 SP1).
enum EFirmwareTableEntry : size_t { kGetSystemFirmwareTable };
CDllBinding* GetFirmwareTableBinding();
