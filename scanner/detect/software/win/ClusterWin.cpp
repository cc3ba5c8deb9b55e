/*
 * Reads the failover cluster this machine is a node of through a table of function pointers and
 * stores its values and nodes. GetSystemClusterApi fills the table from the clusapi and resutils
 * bindings. CCluster makes calls only when every entry is present; it reads the node's cluster
 * state, and only when that state has the running bit does it open the cluster and read its name,
 * vendor, flags and description. StoreClusterDetection builds a CCluster, stores the state and,
 * for a running cluster, the other values and one indexed name and state per node from
 * EnumerateNodes. The destructor closes the handle and calls the table's release.
 */
#include "detect/software/win/ClusterWin.h"

#include <vector>

#include "core/CodePage.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/ScanLogger.h"
#include "core/ScanThrottle.h"
#include "detect/detector/win/DllBindings.h"
#include "detect/detector/win/HWWin32.h"
#include "detect/software/SoftwareIds.h"

// The layout adds up as follows: 4 + 3×2 = 10 bytes, the two 64-wide-character arrays bring it to
// 266, padding makes 268 for the next DWORD, and four DWORDs end at 284.
static_assert(sizeof(SClusterVersionInfo) == 284, "the version record is 284 bytes");

namespace {

constexpr DWORD kClusterEnumNode = 1;
constexpr DWORD kGetCommonProperties = 0x7000059;
constexpr DWORD kNameBuffer = 1024;

// Used as the table's release; it drops both bindings that GetSystemClusterApi takes.
void ReleaseClusterBindings() {
    ReleaseClusApiBinding();
    ReleaseResUtilsBinding();
}

// Counts up to the first zero or to capacity, whichever comes first, so a buffer the call left
// unterminated is still read only within its bounds.
std::string FromWide(const wchar_t* text, size_t capacity) {
    size_t length = 0;
    while (length < capacity && text[length]) ++length;
    return WideToAnsi(std::wstring(text, length));
}

}  // namespace

// Every entry but release must be set; a table with any null entry leaves the cluster unusable,
// and no call is made through it.
bool SClusterApi::Complete() const {
    return openCluster && closeCluster && clusterOpenEnum && clusterEnum && clusterCloseEnum &&
           getClusterInformation && clusterControl && openClusterNode && closeClusterNode && getClusterNodeState &&
           getNodeClusterState && resUtilFindSzProperty;
}

// Entries stay null for a binding or entry point that is missing, which Complete then reports.
SClusterApi GetSystemClusterApi() {
    SClusterApi api;
    api.release = ReleaseClusterBindings;
    CDllBinding* clus = GetClusApiBinding();
    CDllBinding* res = GetResUtilsBinding();
    if (clus) {
        api.openCluster = clus->Entry<decltype(api.openCluster)>(kOpenCluster);
        api.closeCluster = clus->Entry<decltype(api.closeCluster)>(kCloseCluster);
        api.clusterOpenEnum = clus->Entry<decltype(api.clusterOpenEnum)>(kClusterOpenEnum);
        api.clusterEnum = clus->Entry<decltype(api.clusterEnum)>(kClusterEnum);
        api.clusterCloseEnum = clus->Entry<decltype(api.clusterCloseEnum)>(kClusterCloseEnum);
        api.getClusterInformation = clus->Entry<decltype(api.getClusterInformation)>(kGetClusterInformation);
        api.clusterControl = clus->Entry<decltype(api.clusterControl)>(kClusterControl);
        api.openClusterNode = clus->Entry<decltype(api.openClusterNode)>(kOpenClusterNode);
        api.closeClusterNode = clus->Entry<decltype(api.closeClusterNode)>(kCloseClusterNode);
        api.getClusterNodeState = clus->Entry<decltype(api.getClusterNodeState)>(kGetClusterNodeState);
        api.getNodeClusterState = clus->Entry<decltype(api.getNodeClusterState)>(kGetNodeClusterState);
    }
    if (res) api.resUtilFindSzProperty = res->Entry<decltype(api.resUtilFindSzProperty)>(kResUtilFindSzProperty);
    return api;
}

CCluster::CCluster(const SClusterApi& api) : m_Api(api) {
    static const char* const kMethod = "CCluster::CCluster";
    m_Usable = m_Api.Complete() ? 1 : 0;
    if (!m_Usable) return;
    DWORD state = 0;
    // m_State stays 0 when this call fails, so IsRunning is false and no handle is opened.
    if (m_Api.getNodeClusterState(nullptr, &state) == ERROR_SUCCESS) {
        m_State = state;
        LogDebug("%s, Cluster State is %d", kMethod, static_cast<int>(state));
    }
    // Only a running cluster service answers the calls below; on systems
    // without one some of them end the process.
    if (!IsRunning()) return;
    m_hClusterHandle = m_Api.openCluster(nullptr);
    if (!m_hClusterHandle) {
        LogDebug("%s, Cluster Handle is NULL, Get last error is %d", kMethod, static_cast<int>(GetLastError()));
        return;
    }
    // Both readers use m_hClusterHandle, so they run only after it was opened.
    ReadInformation();
    ReadDescription();
}

CCluster::~CCluster() {
    if (m_Usable && m_hClusterHandle) m_Api.closeCluster(m_hClusterHandle);
    if (m_Api.release) m_Api.release();
}

void CCluster::ReadInformation() {
    std::vector<wchar_t> name(kNameBuffer, 0);
    DWORD count = kNameBuffer;
    SClusterVersionInfo version = {};
    version.dwVersionInfoSize = sizeof version;
    DWORD rc = m_Api.getClusterInformation(m_hClusterHandle, name.data(), &count, &version);
    // Example: a name needing 1500 characters gives ERROR_MORE_DATA with count 1500; the buffer
    // grows to 1501 and the call is repeated once with a cleared version record. Counts of 0x10000
    // or more are not retried.
    if (rc == ERROR_MORE_DATA && count < 0x10000) {
        name.assign(count + 1, 0);
        count = static_cast<DWORD>(name.size());
        version = {};
        version.dwVersionInfoSize = sizeof version;
        rc = m_Api.getClusterInformation(m_hClusterHandle, name.data(), &count, &version);
    }
    if (rc != ERROR_SUCCESS) return;
    m_Name = FromWide(name.data(), name.size());
    // szVendorId holds at most 64 wide characters.
    m_Vendor = FromWide(version.szVendorId, 64);
    m_Flags = version.dwFlags;
}

void CCluster::ReadDescription() {
    DWORD size = 0;
    // The first call has no output buffer and only learns the size; a size of 0 or above 16 MiB
    // ends the read with no description.
    DWORD rc = m_Api.clusterControl(m_hClusterHandle, nullptr, kGetCommonProperties, nullptr, 0, nullptr, 0, &size);
    if ((rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) || size == 0 || size > (1u << 24)) return;
    std::vector<uint8_t> properties(size);
    DWORD got = 0;
    rc = m_Api.clusterControl(m_hClusterHandle, nullptr, kGetCommonProperties, nullptr, 0, properties.data(), size,
                              &got);
    if (rc != ERROR_SUCCESS || got > size) return;
    LPWSTR text = nullptr;
    // The found text comes back in a buffer the call allocates, and it is released with LocalFree
    // after conversion.
    if (m_Api.resUtilFindSzProperty(properties.data(), got, L"Description", &text) != ERROR_SUCCESS || !text) return;
    m_Description = WideToAnsi(text);
    LocalFree(text);
}

// Opens a node enumeration, and for each index reads the node's name, opens that node and passes
// its name and state to callback along with context.
void CCluster::EnumerateNodes(NodeCallback callback, void* context) {
    if (!m_hClusterHandle) {
        LogDebug("%s, m_hClusterHandle is NULL", "CCluster::EnumerateNodes");
        return;
    }
    void* nodes = m_Api.clusterOpenEnum(m_hClusterHandle, kClusterEnumNode);
    if (!nodes) return;
    // Closed also when a node's callback throws.
    struct SEnumCloser {
        const SClusterApi& api;
        void* nodes;
        ~SEnumCloser() { api.clusterCloseEnum(nodes); }
    } enumCloser{m_Api, nodes};
    std::vector<wchar_t> name(kNameBuffer, 0);
    // i advances only after a name was read; on ERROR_MORE_DATA the same index is asked again with
    // a buffer of count + 1 characters. Any other failure, the end of the list among them, ends
    // the loop.
    for (DWORD i = 0;;) {
        DWORD type = 0;
        DWORD count = static_cast<DWORD>(name.size());
        const DWORD rc = m_Api.clusterEnum(nodes, i, &type, name.data(), &count);
        if (rc == ERROR_MORE_DATA && count + 1 > name.size() && count < 0x10000) {
            name.assign(count + 1, 0);
            continue;
        }
        if (rc != ERROR_SUCCESS) break;
        // A node that cannot be opened is skipped without a callback.
        void* node = m_Api.openClusterNode(m_hClusterHandle, name.data());
        if (node) {
            struct SNodeCloser {
                const SClusterApi& api;
                void* node;
                ~SNodeCloser() { api.closeClusterNode(node); }
            } nodeCloser{m_Api, node};
            callback(FromWide(name.data(), name.size()), m_Api.getClusterNodeState(node), context);
        }
        ++i;
    }
}

namespace {

void StoreClusterValues(CHwRoot& store, CCluster& cluster) {
    // The state is stored even when the cluster is not running, but only when it is nonzero.
    if (cluster.m_State != 0) store.AddBitmap(appid::kClusterState, nullptr, cluster.m_State);
    if (!cluster.IsRunning()) {
        LogDebug("%s, Cluster is not in running state!", "CHWWin32::PerformClusterDetection");
        return;
    }
    store.AddString(appid::kClusterName, nullptr, cluster.m_Name);
    store.AddString(appid::kClusterDescription, nullptr, cluster.m_Description);
    store.AddString(appid::kClusterVendor, nullptr, cluster.m_Vendor);
    store.AddBitmap(appid::kClusterFlags, nullptr, cluster.m_Flags);
    struct SNodes {
        CHwRoot& store;
        int32_t next;
    } nodes{store, 0};
    cluster.EnumerateNodes(
        [](const std::string& name, int32_t state, void* context) {
            auto& n = *static_cast<SNodes*>(context);
            const CHwIndex index = CHwIndex::Single(n.next++);
            n.store.AddString(appid::kClusterNodeName, &index, name);
            n.store.AddEnum(appid::kClusterNodeState, &index, state);
            CScanThrottle::Pause(1);
        },
        &nodes);
}

}  // namespace

void StoreClusterDetection(CHwRoot& store, const SClusterApi& api) {
    CCluster cluster(api);
    if (!cluster.IsUsable()) return;
    try {
        StoreClusterValues(store, cluster);
    } catch (...) {
        // The sub-step ends as if it had finished; what was stored stays.
        LogDebug("%s, storing the cluster values failed", "CHWWin32::PerformClusterDetection");
    }
}

void CHWWin32::PerformClusterDetection() { StoreClusterDetection(GetStore(), GetSystemClusterApi()); }
