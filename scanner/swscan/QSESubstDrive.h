// A substituted drive: its own letter roots its paths, the target is the real path.
#pragma once
#include "swscan/QSEBaseDrive.h"

class CQSESubstDrive : public CQSEBaseDrive {
public:
    CQSESubstDrive(char letter, const uint64_t& totalSize, const uint64_t& freeSize, int32_t driveType,
                   const std::string& target)
        : CQSEBaseDrive(LetterRoot(letter), totalSize, freeSize, driveType) {
        m_SubstTarget = target;
    }
    ~CQSESubstDrive() override = default;
};
