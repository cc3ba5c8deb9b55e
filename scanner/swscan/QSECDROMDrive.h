// A CD-ROM drive.
#pragma once
#include "swscan/QSERemovableDrive.h"

// A removable drive whose media is CD-ROM.
class CQSECDROMDrive : public CQSERemovableDrive {
public:
    CQSECDROMDrive(char letter, const uint64_t& totalSize, const uint64_t& freeSize, int32_t driveType, bool hasMedium)
        : CQSERemovableDrive(letter, totalSize, freeSize, driveType, hasMedium) {
        // Set after the base constructor, so it replaces whatever media the base left.
        m_Media = kMediaCdRom;
    }
    ~CQSECDROMDrive() override = default;
};
