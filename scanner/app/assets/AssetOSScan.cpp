/*
 * Returns the hardware id at the list index held in the Windows place, else -1.
 */
#include "app/assets/AssetOSScan.h"

int32_t CQSEAssetOSScan::GetSelectedHwId() const {
    const size_t selected = m_Record.m_UnixPlaces[kWindowsPlace];
    return selected < m_Record.m_HwIds.size() ? m_Record.m_HwIds[selected] : -1;
}
