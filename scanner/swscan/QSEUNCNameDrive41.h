// A network drive, with or without a letter. Without one, the share's UNC name
// roots its paths, so the scope finds its volume by either text.
#pragma once
#include "swscan/QSEDeviceDrivenDrive.h"

class CQSEUNCNameDrive41 : public CQSEDeviceDrivenDrive {
public:
    CQSEUNCNameDrive41(char letter, const uint64_t& totalSize, const uint64_t& freeSize, int32_t driveType,
                       const std::string& uncName)
        : CQSEDeviceDrivenDrive(letter, totalSize, freeSize, driveType) {
        m_UNCName = uncName;
        if (letter == 0) m_Root = uncName;
    }
    ~CQSEUNCNameDrive41() override = default;
};
