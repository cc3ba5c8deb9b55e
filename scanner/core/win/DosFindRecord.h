// File-enumeration record of the software walk's directory search and of
// every other listing that must name entries as the walk does: Win32 find
// data turned into the scanner's own attribute bits and 64-bit values, and
// names in the active code page that exist.
// Errors and times follow the core's find helpers (-57 for no more entries,
// access denied and not ready).
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

// How an entry is named in the active code page, which the whole walk uses.
enum EListedName { kListedByLongName, kListedByShortName, kNotListed };
// The long name when the code page holds it exactly; otherwise the short
// (8.3) name when that is held, since it opens the same entry; otherwise none.
// shortOut: the short name as held, empty when there is none or it is not.
EListedName ListedNameOf(const wchar_t* longName, const wchar_t* shortName, std::string& name,
                         std::string& shortOut);
// One spelling per existing folder or file, as a listing from its drive's
// root names it: full, with one kind of separator, no "." or "..", each part
// by ListedNameOf. Empty when it does not exist or a part has no name in
// the code page.
std::string ListedPathOf(const std::string& path);

class CDosFindRecord {
public:
    static constexpr uint32_t kOwnReadOnly = 0x1, kOwnHidden = 0x2, kOwnSystem = 0x4, kOwnVolumeLabel = 0x8,
                              kOwnDirectory = 0x10, kOwnArchive = 0x20, kOwnCompressed = 0x40, kOwnLink = 0x100,
                              kOwnEncrypted = 0x400;
    static constexpr uint32_t kAllowAll = 0xFFFFFFFFu;

    CDosFindRecord() = default;
    ~CDosFindRecord() { Close(); }
    CDosFindRecord(const CDosFindRecord&) = delete;
    CDosFindRecord& operator=(const CDosFindRecord&) = delete;

    // allowed: own bits of the entries to list among hidden, system, volume
    // label and directory.
    int32_t FindFirst(const std::string& pattern, uint32_t allowed);
    int32_t FindNext();
    int32_t Close();
    bool IsOpen() const { return m_Handle != INVALID_HANDLE_VALUE; }
    // The current entry's name as the file system holds it.
    std::wstring LongName() const { return m_Raw.cFileName; }
    // A junction or symbolic link, whether or not its target could be read.
    bool IsReparsePoint() const { return (m_Raw.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
    // Puts the last-access time found by the listing back on the file.
    int32_t SetFileTimes() const;

    // Entries of the listings so far whose long names the code page cannot
    // hold: listed by their short names, or left out for want of one.
    uint32_t m_ShortNamed = 0, m_Unlisted = 0;
    // One warning, under method's name, when the listings met such names.
    void ReportNamesOutsideTheCodePage(const char* method) const;

    uint32_t m_Attributes = 0;
    int64_t m_LastWrite = 0, m_LastAccess = 0, m_Created = 0;  // ms since 1970, 0 when none
    uint64_t m_Size = 0;
    // m_LinkTarget: a link's target; empty for a folder link (kOwnLink) whose
    // target cannot be read, which is not to be entered.
    std::string m_Name, m_Directory, m_LinkTarget, m_ShortName;

private:
    int32_t Fill();
    // Names the current entry; false when it has no name the code page holds.
    bool TakeNames();

    HANDLE m_Handle = INVALID_HANDLE_VALUE;
    DWORD m_SkipMask = 0;
    WIN32_FIND_DATAW m_Raw{};
};
