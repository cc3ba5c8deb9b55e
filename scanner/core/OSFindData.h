// One file-enumeration record and the search over a directory.
#pragma once
#include <cstdint>
#include <string>

// Own attribute flags of a found entry.
enum EOSFileFlag : uint32_t {
    kOSFileReadOnly = 0x1,
    kOSFileHidden = 0x2,
    kOSFileSystem = 0x4,
    kOSFileVolumeLabel = 0x8,
    kOSFileDirectory = 0x10,
    kOSFileArchive = 0x20,
    kOSFileCompressed = 0x40,
    kOSFileLink = 0x100,  // reparse point with a link target
    kOSFileEncrypted = 0x400,
};

// Every "nothing more to read here" answer of a search.
constexpr int32_t kOSFindNoMore = -57;

class COSFindData {
public:
    COSFindData() = default;
    ~COSFindData();
    COSFindData(const COSFindData&) = delete;
    COSFindData& operator=(const COSFindData&) = delete;

    uint32_t m_Attributes = 0;   // own flags
    int64_t m_LastWriteTime = 0;  // milliseconds since 1970 (UTC); 0 when unknown
    int64_t m_LastAccessTime = 0;
    int64_t m_CreationTime = 0;
    uint64_t m_Size = 0;
    std::string m_Name;
    std::string m_Directory;  // ends with a separator
    std::string m_LinkTarget;
    std::string m_ShortName;
    intptr_t m_Handle = -1;
    uint32_t m_SkipMask = 0;
    uint32_t m_Win32Attributes = 0;  // raw attributes of the current entry
};

// Own flags from Win32 attributes (hasLinkTarget adds the link flag).
uint32_t OwnFlagsFromWin32(uint32_t win32Attributes, bool hasLinkTarget);
// Win32 attributes of entries to pass over; allowed = own flags wanted, -1 all.
uint32_t SkipMaskFromAllowed(int32_t allowed);
// A failed search call's Win32 error as the search reports it.
int32_t MapFindError(uint32_t win32Error);
// FILETIME (100 ns since 1601) <-> milliseconds since 1970; 0 stays 0.
int64_t FileTimeToMilliseconds(uint64_t fileTime);
uint64_t MillisecondsToFileTime(int64_t ms);
// "C:\dir\*.txt" -> "C:\dir\"; no separator -> empty.
std::string DirectoryOfPattern(const std::string& pattern);

int32_t OSFindFirstFile(const std::string& pattern, int32_t allowed, COSFindData& record);
int32_t OSFindNextFile(COSFindData& record);
int32_t OSFindClose(COSFindData& record);
// Puts the record's last-access time back on its file; 0 or the Win32 error.
int32_t OSSetFileTimes(const COSFindData& record);
