// Which volumes the software scan walks, in root order (UNC roots last), and
// the volume the walk is on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "swscan/ScanVolume.h"

class CQSEBaseDrive;

class CSoftwareScanScope {
public:
    CSoftwareScanScope();
    ~CSoftwareScanScope();
    CSoftwareScanScope(const CSoftwareScanScope&) = delete;
    CSoftwareScanScope& operator=(const CSoftwareScanScope&) = delete;

    CScanVolume& Insert(std::unique_ptr<CScanVolume> volume);
    // Drives the scope makes itself live as long as the scope.
    CQSEBaseDrive* KeepDrive(std::unique_ptr<CQSEBaseDrive> drive);

    size_t GetCount() const { return m_Volumes.size(); }
    CScanVolume& GetAt(size_t i) { return *m_Volumes[i]; }
    const CScanVolume& GetAt(size_t i) const { return *m_Volumes[i]; }
    CScanVolume* FindVolumeOf(const CQSEBaseDrive* drive);

    int32_t GetCurrentIndex() const { return m_Current; }
    CScanVolume* GetCurrent();
    const CScanVolume* GetCurrent() const;
    bool IsAtEnd() const;

    // Moves to the next volume to walk and marks it being scanned; false when
    // the current one is still being walked or none is left.
    bool SelectNextVolume();
    bool IsVolumeBeingScanned() const;
    void FinishVolume();

private:
    std::vector<std::unique_ptr<CScanVolume>> m_Volumes;
    std::vector<std::unique_ptr<CQSEBaseDrive>> m_OwnDrives;
    int32_t m_Current = -1;
};
