// The scan machine's side of the disk step's hand-over: one drive object per
// letter, made by the drive's media, its volume added to the scope once per
// run; the folder mount points left out; the media the pre-scan selects. While
// it lives, the "Local USB hard disks" test reads its configuration.
#pragma once
#include <map>

#include "detect/storage/StorageHandOver.h"

class CQSEBaseDrive;
class CScanConfiguration;
class CScanMachine;

class CScanStorageHandOver : public IStorageHandOver {
public:
    CScanStorageHandOver(CScanMachine& machine, CScanConfiguration& config);
    ~CScanStorageHandOver() override;
    CScanStorageHandOver(const CScanStorageHandOver&) = delete;
    CScanStorageHandOver& operator=(const CScanStorageHandOver&) = delete;

    bool CollectsSoftware() const override;
    bool CollectsHardware() const override;
    bool IsMediaSelected(int32_t media) const override;
    void SelectMedia(int32_t media) override;
    void ExcludeDirectory(const std::string& folder) override;
    bool AddScanVolume(const SScanDrive& drive, const CHwIndex* mountPointItem) override;

private:
    struct SHanded {
        const CQSEBaseDrive* drive = nullptr;
        bool added = false;
    };
    CScanMachine& m_Machine;
    CScanConfiguration& m_Config;
    std::map<char, SHanded> m_Drives;
};
