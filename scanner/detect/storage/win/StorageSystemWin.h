// Windows' answers to the disk step's questions.
#pragma once
#include "detect/storage/StorageSystem.h"

// Windows implementation of IStorageSystem: each member here overrides the interface, so the disk
// step can ask its questions without knowing the platform.
class CWinStorageSystem : public IStorageSystem {
public:
    uint32_t GetLogicalDrives() override;
    uint32_t DriveTypeOf(const std::string& root) override;
    std::string DosDeviceTarget(const std::string& name) override;
    // The label, file-system name and serial come back through the reference parameters; the bool
    // is the call's outcome.
    bool VolumeInformation(const std::string& root, std::string& label, std::string& fileSystem,
                              uint32_t& serial) override;
    // Total and free space are 64-bit byte counts returned through the references, with the bool
    // as the outcome.
    bool GetDiskSpace(const std::string& root, uint64_t& total, uint64_t& free) override;
    bool IsMediaPresent(char letter) override;
    std::string GetUniversalName(const std::string& path) override;
    std::string QuerySymbolicLink(const std::string& ntName) override;
    uint32_t GetStorageBusType(const std::string& ntDevice) override;
    int32_t IsDvdDevice(const std::string& device) override;
    bool IsDvdInDeviceMap(const std::string& ntDevice) override;
    // Physical drives are addressed by number n, both here and in GetDiskGeometry.
    bool OpenPhysicalDrive(uint32_t n) override;
    bool GetDiskGeometry(uint32_t n, SDiskGeometry& geometry) override;
    bool GetFloppyMediaTypes(char letter, std::vector<uint32_t>& types) override;
    std::vector<std::string> GetVolumes() override;
    std::vector<std::string> DriveRoots() override;
    std::string GetVolumeNameForMountPoint(const std::string& path) override;
    std::string VolumePathName(const std::string& path) override;
    std::vector<std::string> GetVolumeMountPoints(const std::string& volume) override;
    std::string GetBootDir() override;
};

// The process's one instance.
CWinStorageSystem& GetWinStorageSystem();
