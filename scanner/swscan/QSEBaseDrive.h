// One drive or mount point of the software scan: what roots its paths, the share
// or path it stands for, its sizes and its media.
#pragma once
#include <cstdint>
#include <string>

class CQSEBaseDrive {
public:
    // Values of the drive media list used when choosing a kind.
    static constexpr int32_t kMediaCdRom = 3;
    static constexpr int32_t kMediaUnknown = 8;
    // Drive type "Device Driven".
    static constexpr int32_t kDriveTypeDeviceDriven = 4;

    CQSEBaseDrive(const std::string& root, const uint64_t& totalSize, const uint64_t& freeSize, int32_t driveType);
    virtual ~CQSEBaseDrive();
    CQSEBaseDrive(const CQSEBaseDrive&) = delete;
    CQSEBaseDrive& operator=(const CQSEBaseDrive&) = delete;

    const std::string& GetRoot() const { return m_Root; }
    const std::string& GetUNCName() const { return m_UNCName; }
    const std::string& GetSubstTarget() const { return m_SubstTarget; }
    uint64_t GetTotalSize() const { return m_TotalSize; }
    uint64_t GetFreeSize() const { return m_FreeSize; }
    int32_t GetDriveType() const { return m_DriveType; }
    int32_t GetMedia() const { return m_Media; }
    void SetMedia(int32_t media) { m_Media = media; }

protected:
    static std::string LetterRoot(char letter) { return std::string(1, letter) + ":"; }

    std::string m_Root;
    std::string m_UNCName;
    std::string m_SubstTarget;
    uint64_t m_TotalSize;
    uint64_t m_FreeSize;
    int32_t m_DriveType;
    int32_t m_Media = kMediaUnknown;
};
