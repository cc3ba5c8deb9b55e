// The IP helper's adapter tables read into plain records.
#pragma once
#include <cstdint>
#include <vector>

#include "detect/network/AdapterTables.h"
#include "detect/network/TcpIpGlobals.h"

// 0, or the call's error (the first or the second call of the sized pair).
uint32_t WinReadAdaptersAddresses(void* getAdaptersAddresses, std::vector<SAdapter>& adapters);
uint32_t WinReadAdaptersInfo(std::vector<SLegacyAdapter>& adapters);
uint32_t WinReadIpAddrTable(std::vector<SIpAddrRow>& rows);
bool WinReadPerAdapterInfo(uint32_t ifIndex, SPerAdapterInfo& info);
bool WinReadNetworkParams(SNetworkParams& params);
