// The machine-wide TCP/IP settings of GetNetworkParams and the DNS search list.
#pragma once
#include <cstdint>
#include <string>

class CHwRoot;

struct SNetworkParams {
    std::string hostName, domainName, scopeId;
    uint32_t nodeType = 0;
    bool enableRouting = false, enableProxy = false, enableDns = false;
};

void StoreNetworkParams(CHwRoot& store, const SNetworkParams& params);
// Each non-empty piece of the comma-separated search list as a DNS suffix.
void StoreDnsSuffixes(CHwRoot& store, const std::string& searchList);
