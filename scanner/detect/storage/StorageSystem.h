// The seam between the disk step's decisions and Windows: every volume,
// DOS-device and device-control question the step asks. The Windows answers
// live in win/; tests answer from tables.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// What IOCTL_DISK_GET_DRIVE_GEOMETRY(_EX) answers.
struct SDiskGeometry {
    uint64_t cylinders = 0;
    uint32_t tracksPerCylinder = 0;
    uint32_t sectorsPerTrack = 0;
    uint32_t bytesPerSector = 0;
    uint64_t diskSize = 0;  // bytes, 0 when the device did not say
};

// GetDriveTypeA's answers.
enum EOSDriveType : uint32_t {
    kOSDriveUnknown = 0, kOSDriveNoRootDir = 1, kOSDriveRemovable = 2, kOSDriveFixed = 3, kOSDriveRemote = 4,
    kOSDriveCdRom = 5, kOSDriveRamDisk = 6,
};

class IStorageSystem {
public:
    virtual ~IStorageSystem() = default;

    virtual uint32_t GetLogicalDrives() = 0;
    virtual uint32_t DriveTypeOf(const std::string& root) = 0;
    // The first target of a DOS device name ("C:"); empty when it has none.
    virtual std::string DosDeviceTarget(const std::string& name) = 0;
    virtual bool VolumeInformation(const std::string& root, std::string& label, std::string& fileSystem,
                                      uint32_t& serial) = 0;
    virtual bool GetDiskSpace(const std::string& root, uint64_t& total, uint64_t& free) = 0;
    virtual bool IsMediaPresent(char letter) = 0;
    // The universal name of a path on a network drive; the path itself when none.
    virtual std::string GetUniversalName(const std::string& path) = 0;
    // Target of an NT symbolic link ("\??\Volume{...}"); empty on failure.
    virtual std::string QuerySymbolicLink(const std::string& ntName) = 0;
    // Storage bus type of an NT device (7 USB); 0 when unknown.
    virtual uint32_t GetStorageBusType(const std::string& ntDevice) = 0;
    // Whether a CD device ("\\.\X:") reports itself a DVD device: 1 yes, 0 no,
    // -1 when the device did not answer.
    virtual int32_t IsDvdDevice(const std::string& device) = 0;
    // Whether the SCSI device map names ntDevice with an identifier holding "DVD".
    virtual bool IsDvdInDeviceMap(const std::string& ntDevice) = 0;

    // Physical disk n ("\\.\PhysicalDriveN") can be opened.
    virtual bool OpenPhysicalDrive(uint32_t n) = 0;
    virtual bool GetDiskGeometry(uint32_t n, SDiskGeometry& geometry) = 0;
    // Media types that the floppy drive of a letter reports; false when none.
    virtual bool GetFloppyMediaTypes(char letter, std::vector<uint32_t>& types) = 0;

    // Volume GUID paths ("\\?\Volume{...}\").
    virtual std::vector<std::string> GetVolumes() = 0;
    virtual std::vector<std::string> DriveRoots() = 0;
    virtual std::string GetVolumeNameForMountPoint(const std::string& path) = 0;
    // The root of the volume that holds path (a folder mount point's own
    // root, not the drive's above it); empty when the system cannot say.
    virtual std::string VolumePathName(const std::string& path) = 0;
    // Folders (relative to the volume, with a trailing separator) mounted in a volume.
    virtual std::vector<std::string> GetVolumeMountPoints(const std::string& volume) = 0;
    // The registry's "BootDir" of the Windows setup key.
    virtual std::string GetBootDir() = 0;
};
