/*
 * Keeps one process-wide share list, fetched on the first successful request and then served by
 * index. StoreShares asks for index 0, 1, ... until a request fails and stores each answered share
 * as an instance. Once a fetch returns 0 the callback is not called again, and Reset drops the
 * list so the next request fetches anew.
 */
#include "detect/network/NetworkShares.h"

#include <memory>

#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/ScanThrottle.h"
#include "detect/network/NetworkIds.h"

// A failed fetch leaves the list unfetched, so the next call tries again. The copy overwrites
// every field, so index is restored to the one asked for.
bool CShareList::GetShareInfo(CNetworkShare& share, const FetchFn& fetch) {
    if (!m_Fetched && fetch) {
        std::vector<CNetworkShare> shares;
        if (fetch(shares) == 0) {
            m_Shares = std::move(shares);
            m_Fetched = true;
        }
    }
    if (!m_Fetched || share.index >= m_Shares.size()) return false;
    const uint32_t index = share.index;
    share = m_Shares[index];
    share.index = index;
    return true;
}

void CShareList::Reset() {
    m_Fetched = false;
    m_Shares.clear();
}

CShareList& GetProcessShareList() {
    static CShareList list;
    return list;
}

// Strips the special bit first, so a special IPC share with type 0x80000003 still maps to 4.
// Unknown types give 0.
int32_t ShareTypeValue(uint32_t type) {
    switch (type & ~kShareSpecialBit) {
    case 0: return 1;  // Directory
    case 1: return 2;  // Print Queue
    case 2: return 3;  // Device
    case 3: return 4;  // IPC
    default: return 0;
    }
}

void StoreShares(CHwRoot& store, const std::function<bool(CNetworkShare& share)>& getShareInfo) {
    // Ends at the first index the source has no share for, or when an instance cannot be created.
    // Max users is left out when it equals kShareUnlimited. The throttle pause runs once, after
    // the loop.
    for (uint32_t i = 0;; ++i) {
        CNetworkShare share;
        share.index = i;
        if (!getShareInfo(share)) break;
        std::unique_ptr<CHwIndex> item = store.NewInstance(netid::kNetworkShares, nullptr);
        if (!item) break;
        store.AddString(netid::kNetworkShareName, item.get(), share.name);
        store.AddString(netid::kNetworkSharePath, item.get(), share.path);
        store.AddString(netid::kNetworkShareRemark, item.get(), share.remark);
        if (share.maxUses != kShareUnlimited)
            store.AddInt(netid::kNetworkShareMaxUsers, item.get(), share.maxUses);
        store.AddEnum(netid::kNetworkSharePasswordProtected, item.get(), share.passwordProtected ? 1 : 0);
        store.AddEnum(netid::kNetworkShareSpecial, item.get(), (share.type & kShareSpecialBit) ? 1 : 0);
        store.AddEnum(netid::kNetworkShareType, item.get(), ShareTypeValue(share.type));
    }
    CScanThrottle::Pause(kThrottleDetectionItem);
}
