// The disk step's records of drives, volumes and mount points, and the values
// of the drive type and drive media lists it uses.
#pragma once
#include <cstdint>
#include <string>

enum EDriveMedia : int32_t {
    kMediaFloppy = 0, kMediaLocalHardDisk = 1, kMediaRemovableHardDisk = 2, kMediaCdRom = 3, kMediaNetwork = 4,
    kMediaMemory = 6, kMediaSubst = 7, kMediaUnknown = 8,
};
enum EDriveType : int32_t {
    kDriveUnsupported = 0, kDriveFat = 1, kDriveDeviceDriven = 4, kDriveCdRom = 8, kDriveNtfs = 11,
    kDriveOther = 13, kDriveDvdRom = 32,
};
// Disk and partition numbers that could not be found.
constexpr uint32_t kUnknownDiskNumber = 255;
// Storage bus type of USB.
constexpr uint32_t kBusTypeUsb = 7;

struct CDriveInfo {
    char letter = 0;
    char fsInitial = 0;  // 'I' when the volume information could not be read
    int32_t media = kMediaUnknown;
    int32_t type = kDriveUnsupported;
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;
    uint32_t diskNumber = 0;
    uint32_t partitionNumber = 0;
    std::string target;
    std::string label;
    std::string fileSystem;
    uint32_t serialNumber = 0;
};

struct CMountPointInfo {
    CDriveInfo drive;
    std::string mountedTo;     // "X:\", a folder, or empty
    std::string volumeName;    // "\\?\Volume{...}\"
    std::string volumeDevice;  // "\Device\HarddiskN\PartitionM" or what the volume resolves to
};

struct CDriveSlot {
    bool present = false;
    int32_t type = kDriveUnsupported;
    int32_t media = kMediaUnknown;
    std::string label;
    std::string target;
    char letter = 0;
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;
};

// The serial as "1A2B-3C4D".
std::string FormatVolumeSerial(uint32_t serial);
// Whole MB of a byte count.
inline int64_t BytesToMB(uint64_t bytes) { return static_cast<int64_t>(bytes / 1048576); }
// The disk's size in whole MB: the size the device reports, else its
// geometry at its own sector size (512 when it gives none).
int64_t DiskSizeMB(uint64_t cylinders, uint32_t heads, uint32_t sectors, uint32_t bytesPerSector,
                   uint64_t diskSize);
// Disk and partition numbers of an NT device text ("\Device\Harddisk3\Partition1");
// both kUnknownDiskNumber when it names no partition of a disk.
void ParseDiskAndPartition(const std::string& device, uint32_t& disk, uint32_t& partition);
