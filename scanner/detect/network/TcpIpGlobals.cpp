/*
 * Copies the machine-wide TCP/IP settings and the DNS search list into the store. Texts are stored
 * as given, the node type becomes a name, and the flags become 0/1 enums.
 */
#include "detect/network/TcpIpGlobals.h"

#include "core/HwRoot.h"
#include "detect/network/NetworkIds.h"
#include "detect/network/NetworkText.h"

void StoreNetworkParams(CHwRoot& store, const SNetworkParams& params) {
    store.AddString(netid::kIPHostName, nullptr, params.hostName);
    store.AddString(netid::kIPDomain, nullptr, params.domainName);
    store.AddString(netid::kIPNodeType, nullptr, NodeTypeName(params.nodeType));
    // An empty scope ID is stored, but one that starts with '*' is not.
    if (params.scopeId.empty() || params.scopeId[0] != '*')
        store.AddString(netid::kIPNetBiosScopeID, nullptr, params.scopeId);
    store.AddEnum(netid::kIPRoutingEnabled, nullptr, params.enableRouting ? 1 : 0);
    store.AddEnum(netid::kIPWinsProxyEnabled, nullptr, params.enableProxy ? 1 : 0);
    store.AddEnum(netid::kIPNetBIOSUsesDNS, nullptr, params.enableDns ? 1 : 0);
}

void StoreDnsSuffixes(CHwRoot& store, const std::string& searchList) {
    // Empty pieces are dropped, so "a,,b" adds two suffixes.
    for (const std::string& suffix : SplitText(searchList, ',')) store.AddString(netid::kIPDNSSuffix, nullptr, suffix);
}
