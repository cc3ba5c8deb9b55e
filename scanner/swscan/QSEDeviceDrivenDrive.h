// A drive with a letter.
#pragma once
#include "swscan/QSEBaseDrive.h"

// A drive rooted at its letter and a colon, e.g. 'D' gives "D:"; its UNC name and subst target
// stay empty.
class CQSEDeviceDrivenDrive : public CQSEBaseDrive {
public:
    CQSEDeviceDrivenDrive(char letter, const uint64_t& totalSize, const uint64_t& freeSize, int32_t driveType)
        : CQSEBaseDrive(LetterRoot(letter), totalSize, freeSize, driveType) {}
    ~CQSEDeviceDrivenDrive() override = default;
};
