// What the disk step hands to the software scan before its scope is built:
// one drive per present letter, the folder mount points it must leave out and
// the media the pre-scan adds. The application implements it.
#pragma once
#include <cstdint>
#include <string>

class CHwIndex;

// One lettered drive as the disk step saw it.
struct SScanDrive {
    char letter = 0;
    int32_t media = 8;  // enumDriveMedia
    int32_t type = 0;   // enumDriveType
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;
    std::string target;  // UNC name of a network drive, path of a substituted one
};

class IStorageHandOver {
public:
    virtual ~IStorageHandOver() = default;

    virtual bool CollectsSoftware() const = 0;
    virtual bool CollectsHardware() const = 0;
    virtual bool IsMediaSelected(int32_t media) const = 0;
    virtual void SelectMedia(int32_t media) = 0;
    virtual void ExcludeDirectory(const std::string& folder) = 0;
    // Makes the drive object for the letter and adds its volume to the scope
    // with the mount-point item; false when the scope refused it.
    virtual bool AddScanVolume(const SScanDrive& drive, const CHwIndex* mountPointItem) = 0;
};
