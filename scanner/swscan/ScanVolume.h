// One volume of the software scan's scope: whether and how it is walked, where
// its statistics go and how far the walk has come.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "core/HwIndex.h"
#include "swscan/SortedPathArray.h"

class CQSEBaseDrive;

class CScanVolume {
public:
    enum EState : uint32_t { kNotVisited = 0, kBeingScanned = 2, kFinished = 3 };

    CScanVolume(bool scan, bool mediaSelected, const CHwIndex* mountPointItem, const CQSEBaseDrive* drive);

    // Walk it whole: any directory list goes.
    void SelectWholeVolume();
    // Walk it along this directory, unless it is walked whole already.
    void AddDirectory(const std::string& path);

    bool IsScanned() const { return m_Scan; }
    bool IsMediaSelected() const { return m_MediaSelected; }
    const CHwIndex* GetMountPointItem() const { return m_pMountPointItem.get(); }
    uint32_t GetState() const { return m_State; }
    void SetState(uint32_t state) { m_State = state; }
    // None: the whole volume.
    const CSortedPathArray* GetDirectories() const { return m_pDirectories.get(); }
    CSortedPathArray* GetDirectories() { return m_pDirectories.get(); }
    const CQSEBaseDrive& GetDrive() const { return *m_pDrive; }

private:
    bool m_Scan;
    bool m_MediaSelected;
    std::unique_ptr<CHwIndex> m_pMountPointItem;
    uint32_t m_State = kNotVisited;
    std::unique_ptr<CSortedPathArray> m_pDirectories;
    const CQSEBaseDrive* m_pDrive;
};
