// A drive with removable media.
#pragma once
#include "swscan/QSEBaseDrive.h"

class CQSERemovableDrive : public CQSEBaseDrive {
public:
    // Only the letter reaches the base class, as its root. hasMedium is stored as given, and
    // HasMedium returns it unchanged; nothing here probes the drive.
    CQSERemovableDrive(char letter, const uint64_t& totalSize, const uint64_t& freeSize, int32_t driveType,
                       bool hasMedium)
        : CQSEBaseDrive(LetterRoot(letter), totalSize, freeSize, driveType), m_HasMedium(hasMedium) {}
    ~CQSERemovableDrive() override = default;

    bool HasMedium() const { return m_HasMedium; }

private:
    bool m_HasMedium;
};
