// The failover cluster this machine is a node of, through the optional
// cluster libraries. A table of the functions lets tests stand in for them.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

struct SClusterApi {
    using Handle = void*;
    Handle(WINAPI* openCluster)(LPCWSTR) = nullptr;
    BOOL(WINAPI* closeCluster)(Handle) = nullptr;
    Handle(WINAPI* clusterOpenEnum)(Handle, DWORD) = nullptr;
    DWORD(WINAPI* clusterEnum)(Handle, DWORD, LPDWORD, LPWSTR, LPDWORD) = nullptr;
    DWORD(WINAPI* clusterCloseEnum)(Handle) = nullptr;
    DWORD(WINAPI* getClusterInformation)(Handle, LPWSTR, LPDWORD, void*) = nullptr;
    DWORD(WINAPI* clusterControl)(Handle, Handle, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD) = nullptr;
    Handle(WINAPI* openClusterNode)(Handle, LPCWSTR) = nullptr;
    BOOL(WINAPI* closeClusterNode)(Handle) = nullptr;
    int(WINAPI* getClusterNodeState)(Handle) = nullptr;
    DWORD(WINAPI* getNodeClusterState)(LPCWSTR, LPDWORD) = nullptr;
    DWORD(WINAPI* resUtilFindSzProperty)(PVOID, DWORD, LPCWSTR, LPWSTR*) = nullptr;
    // Called when the object is done with the libraries; null: nothing.
    void (*release)() = nullptr;

    bool Complete() const;
};

// The table from the clusapi and resutils bindings.
SClusterApi GetSystemClusterApi();

// The version record GetClusterInformation fills (CLUSTERVERSIONINFO).
struct SClusterVersionInfo {
    DWORD dwVersionInfoSize;
    WORD MajorVersion;
    WORD MinorVersion;
    WORD BuildNumber;
    WCHAR szVendorId[64];
    WCHAR szCSDVersion[64];
    DWORD dwClusterHighestVersion;
    DWORD dwClusterLowestVersion;
    DWORD dwFlags;
    DWORD dwReserved;
};

class CCluster {
public:
    static constexpr uint32_t kStateRunning = 0x10;
    using NodeCallback = void (*)(const std::string& name, int32_t state, void* context);

    explicit CCluster(const SClusterApi& api = GetSystemClusterApi());
    ~CCluster();
    CCluster(const CCluster&) = delete;
    CCluster& operator=(const CCluster&) = delete;

    bool IsUsable() const { return m_Usable != 0; }
    bool IsRunning() const { return (m_State & kStateRunning) != 0; }
    void EnumerateNodes(NodeCallback callback, void* context);

    uint32_t m_Usable = 0;
    void* m_hClusterHandle = nullptr;
    uint32_t m_State = 0;
    std::string m_Name;
    std::string m_Description;
    std::string m_Vendor;
    uint32_t m_Flags = 0;

private:
    void ReadInformation();
    void ReadDescription();

    SClusterApi m_Api;
};

class CHwRoot;
// The cluster values and nodes of a cluster read through api.
void StoreClusterDetection(CHwRoot& store, const SClusterApi& api);
