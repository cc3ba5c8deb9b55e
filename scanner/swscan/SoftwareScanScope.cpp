/*
 * Holds the volumes ordered by root, compared without case, and a cursor m_Current that starts at
 * -1, before the first volume. SelectNextVolume moves the cursor on to volumes marked for
 * scanning. FinishVolume closes the current one, and only then may the next be selected. Past the
 * last volume, the cursor stays at the count.
 */
#include "swscan/SoftwareScanScope.h"

#include <algorithm>

#include "core/PathHelpers.h"
#include "swscan/QSEBaseDrive.h"

CSoftwareScanScope::CSoftwareScanScope() = default;
CSoftwareScanScope::~CSoftwareScanScope() = default;

CScanVolume& CSoftwareScanScope::Insert(std::unique_ptr<CScanVolume> volume) {
    const std::string& root = volume->GetDrive().GetRoot();
    // upper_bound places a volume after any with an equal root, keeping insertion order among
    // them. For example, with the cursor at 2, an insert at index 1 or 2 moves the cursor to 3.
    auto at = std::upper_bound(m_Volumes.begin(), m_Volumes.end(), root,
                               [](const std::string& r, const std::unique_ptr<CScanVolume>& v) {
                                   return ComparePathsNoCase(r, v->GetDrive().GetRoot()) < 0;
                               });
    // Keeps the current volume where it is when one is inserted before it.
    if (m_Current >= 0 && at - m_Volumes.begin() <= m_Current) ++m_Current;
    return **m_Volumes.insert(at, std::move(volume));
}

CQSEBaseDrive* CSoftwareScanScope::KeepDrive(std::unique_ptr<CQSEBaseDrive> drive) {
    m_OwnDrives.push_back(std::move(drive));
    return m_OwnDrives.back().get();
}

CScanVolume* CSoftwareScanScope::FindVolumeOf(const CQSEBaseDrive* drive) {
    // Matches by address, not by root.
    for (auto& volume : m_Volumes)
        if (&volume->GetDrive() == drive) return volume.get();
    return nullptr;
}

CScanVolume* CSoftwareScanScope::GetCurrent() {
    if (m_Current < 0 || static_cast<size_t>(m_Current) >= m_Volumes.size()) return nullptr;
    return m_Volumes[m_Current].get();
}

const CScanVolume* CSoftwareScanScope::GetCurrent() const {
    return const_cast<CSoftwareScanScope*>(this)->GetCurrent();
}

bool CSoftwareScanScope::IsAtEnd() const {
    return m_Current >= 0 && static_cast<size_t>(m_Current) >= m_Volumes.size();
}

bool CSoftwareScanScope::SelectNextVolume() {
    if (IsAtEnd()) return false;
    // Only kBeingScanned blocks the move; a finished or unvisited current volume lets the cursor
    // move on.
    if (m_Current >= 0 && m_Volumes[m_Current]->GetState() == CScanVolume::kBeingScanned) return false;
    const int32_t count = static_cast<int32_t>(m_Volumes.size());
    ++m_Current;
    while (m_Current < count && !m_Volumes[m_Current]->IsScanned()) ++m_Current;
    // With no volume left the cursor rests at the count, so IsAtEnd holds. An empty scope gets
    // there on the first call.
    if (m_Current >= count) return false;
    m_Volumes[m_Current]->SetState(CScanVolume::kBeingScanned);
    return true;
}

bool CSoftwareScanScope::IsVolumeBeingScanned() const {
    const CScanVolume* volume = GetCurrent();
    return volume && volume->GetState() == CScanVolume::kBeingScanned;
}

void CSoftwareScanScope::FinishVolume() {
    if (CScanVolume* volume = GetCurrent()) volume->SetState(CScanVolume::kFinished);
}
