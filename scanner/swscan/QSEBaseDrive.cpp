/*
 * Stores the given root, sizes and drive type; media starts unknown, UNC and subst names empty.
 */
#include "swscan/QSEBaseDrive.h"

CQSEBaseDrive::CQSEBaseDrive(const std::string& root, const uint64_t& totalSize, const uint64_t& freeSize,
                             int32_t driveType)
    : m_Root(root), m_TotalSize(totalSize), m_FreeSize(freeSize), m_DriveType(driveType) {}

CQSEBaseDrive::~CQSEBaseDrive() = default;
