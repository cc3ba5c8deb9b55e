/*
 * Keeps one volume's selection: walked whole when m_Scan is set with no directory list, or walked
 * along the listed directories.
 */
#include "swscan/ScanVolume.h"

CScanVolume::CScanVolume(bool scan, bool mediaSelected, const CHwIndex* mountPointItem, const CQSEBaseDrive* drive)
    : m_Scan(scan),
      m_MediaSelected(mediaSelected),
      m_pMountPointItem(mountPointItem ? std::make_unique<CHwIndex>(*mountPointItem) : nullptr),
      m_pDrive(drive) {}

void CScanVolume::SelectWholeVolume() {
    m_Scan = true;
    m_pDirectories.reset();
}

void CScanVolume::AddDirectory(const std::string& path) {
    // The volume is already selected whole, and a directory list would narrow it, so the path is
    // ignored.
    if (!m_pDirectories && m_Scan) return;
    if (!m_pDirectories) {
        m_pDirectories = std::make_unique<CSortedPathArray>();
        m_Scan = true;
    }
    m_pDirectories->Add(path);
}
