// The scan's settings. This first form holds the defaults the run skeleton
// reads; the configuration document fills the full set later.
#pragma once
#include <cstdint>

enum ECollectDataBit : uint32_t { kCollectSoftware = 0, kCollectHardware = 1, kCollectAssetData = 2 };
enum ECfgFlagBit : uint32_t { kCfgFlagAlwaysCreateLog = 13, kCfgFlagFastWhenScreenSaver = 29 };

class CScanConfiguration {
public:
    bool Collects(ECollectDataBit bit) const { return (m_CollectData >> bit) & 1u; }
    bool HasFlag(ECfgFlagBit bit) const { return (m_Flags >> bit) & 1u; }
    // True when every wanted save of the scan file succeeded.
    bool AllSavesSucceeded() const { return m_SavesFailed == 0; }

    uint32_t m_CollectData = (1u << kCollectSoftware) | (1u << kCollectHardware) | (1u << kCollectAssetData);
    uint32_t m_Flags = 0;
    uint32_t m_SavesFailed = 0;
};
