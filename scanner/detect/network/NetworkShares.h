// Shared resources: the process-wide copy of the system's share list and
// how each share is stored.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CHwRoot;

struct CNetworkShare {
    uint32_t index = 0;  // set by the caller
    uint32_t type = 0;   // with the special-share bit 0x80000000
    uint32_t maxUses = 0xFFFFFFFFu;
    uint32_t currentUses = 0;
    uint32_t permissions = 0;
    bool passwordProtected = false;
    std::string name, path, remark;
};

constexpr uint32_t kShareSpecialBit = 0x80000000u;
constexpr uint32_t kShareUnlimited = 0xFFFFFFFFu;

// Copies level-2 share records into owned shares. Only the texts that are
// there are read: a null pointer stays an empty text (a null password
// means no password).
template <class Record, class ToText>
std::vector<CNetworkShare> CopyShareRecords(const Record* records, uint32_t count, ToText toText) {
    std::vector<CNetworkShare> shares;
    if (!records) return shares;
    shares.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const Record& r = records[i];
        CNetworkShare share;
        share.index = i;
        share.type = r.shi2_type;
        share.maxUses = r.shi2_max_uses;
        share.currentUses = r.shi2_current_uses;
        share.permissions = r.shi2_permissions;
        share.passwordProtected = r.shi2_passwd != nullptr && r.shi2_passwd[0] != 0;
        if (r.shi2_netname) share.name = toText(r.shi2_netname);
        if (r.shi2_path) share.path = toText(r.shi2_path);
        if (r.shi2_remark) share.remark = toText(r.shi2_remark);
        shares.push_back(std::move(share));
    }
    return shares;
}

// The share list, fetched once on the first request and kept.
class CShareList {
public:
    // Fills shares; 0 on success, the system's error otherwise.
    using FetchFn = std::function<int32_t(std::vector<CNetworkShare>& shares)>;

    // The share of share.index; false when the list could not be fetched or
    // the index lies past its end.
    bool GetShareInfo(CNetworkShare& share, const FetchFn& fetch);
    void Reset();

private:
    bool m_Fetched = false;
    std::vector<CNetworkShare> m_Shares;
};

CShareList& GetProcessShareList();

// hwNetworkShareType of the system's share type.
int32_t ShareTypeValue(uint32_t type);
// One hwNetworkShares instance per share the source answers for 0, 1, ...
void StoreShares(CHwRoot& store, const std::function<bool(CNetworkShare& share)>& getShareInfo);
