// The disk step: physical disks, the 32 drive slots, volumes with the places
// they are mounted to, disk totals, and the hand-over of one drive per
// present letter to the software scan. Its Windows questions go through
// IStorageSystem; the drive cache and the mount-point list are built once
// per detector, so the pre-scan and the step see the same drives.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "detect/storage/DriveRecords.h"
#include "detect/storage/StorageSystem.h"

class CHwIndex;
class CHwRoot;
class IStorageHandOver;

// Which disk and partition hold a path, its bus and its media: the questions
// the software scan also asks, outside the step.
class CVolumeResolver {
public:
    static constexpr uint32_t kMaxPhysicalDisks = 1024;
    static constexpr uint32_t kMaxPartitions = 256;

    explicit CVolumeResolver(IStorageSystem& system) : m_System(system) {}

    // Media of the volume whose root is given (1 local hard disk, ...).
    int32_t GetDriveMedia(const std::string& volumeRoot);
    // Media of the volume that holds path, found by VolumeRootOf.
    int32_t GetPathMedia(const std::string& path);
    // The root of the volume that holds path, with a separator; the path's
    // own root when the system cannot say.
    std::string VolumeRootOf(const std::string& path);
    uint32_t GetDiskInterfaceType(const std::string& path);
    void GetDiskAndPartition(const std::string& path, uint32_t& disk, uint32_t& partition, std::string* ntDevice);
    std::string GetVolumeDevice(const std::string& volume);
    void MapVolumeToPartition(std::string& device);

private:
    IStorageSystem& m_System;
};

class CDiskStep {
public:
    static constexpr uint32_t kSlotCount = 32;
    // Bounds for answers that could otherwise go on for ever.
    static constexpr uint32_t kMaxPhysicalDisks = CVolumeResolver::kMaxPhysicalDisks;
    static constexpr size_t kMaxMountPoints = 4096;
    static constexpr int32_t kMaxMountDepth = 8;

    CDiskStep(IStorageSystem& system, CHwRoot& store);
    ~CDiskStep();
    CDiskStep(const CDiskStep&) = delete;
    CDiskStep& operator=(const CDiskStep&) = delete;

    // The pre-scan hands the volumes over exactly when the disk step will not.
    static bool ShouldPreScan(bool software, bool hardware, bool diskTestRuns) {
        return software && !(hardware && diskTestRuns);
    }
    // The step's body; volumesOnly is the pre-scan's form (no physical disks,
    // media "Unknown" selected). Volumes are stored and handed over once per
    // detector, whichever form comes first. handOver may be null.
    void DetectDisks(bool volumesOnly, IStorageHandOver* handOver);

    bool GetDriveInfo(uint32_t index, CDriveInfo& info, bool useCache);
    void FillDriveInfo(const std::string& root, CDriveInfo& info);
    CVolumeResolver& GetResolver() { return m_Resolver; }
    const std::vector<CMountPointInfo>& GetMountPointList();

    // Parts of the step.
    void GetHardDisks(CHwIndex& disk);
    void GetFloppyDisks(CHwIndex& disk);
    void GetOtherDrives(CDriveSlot slots[kSlotCount]);
    void GetMountPoints();
    void ExcludeMountPoints(IStorageHandOver& handOver);
    void OrganiseVolumes(CDriveSlot slots[kSlotCount], IStorageHandOver* handOver);
    void AddDiskTotals();

private:
    struct SMountMeta;
    void AddPhysicalDisk(uint32_t number, int32_t type, const SDiskGeometry* geometry, CHwIndex& disk);
    bool IsFloppyDrive(char letter);
    bool IsSubstDrive(char letter, std::string& target);
    void CheckDvdDrive(const std::string& root, CDriveInfo& info);
    std::string GetUniversalPath(const std::string& path);
    void RefineDriveSlot(CDriveSlot& slot);
    void BuildMountPointList();
    void AddVolumeMountPoints(const std::string& volume);
    void AddNestedMountPoints();
    int32_t FindMountPointByVolumeName(const std::string& volume);
    bool IsAncestorVolume(int32_t element, const std::string& volume) const;

    IStorageSystem& m_System;
    CVolumeResolver m_Resolver;
    CHwRoot& m_Store;
    CDriveInfo m_Cache[kSlotCount];
    uint32_t m_LookedUp = 0;
    uint32_t m_Valid = 0;
    bool m_ListBuilt = false;
    std::vector<CMountPointInfo> m_MountPoints;
    std::vector<SMountMeta> m_MountMeta;
    bool m_VolumesDone = false;
};
