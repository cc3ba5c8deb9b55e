/*
 * Wraps the ANSI FindFirstFileA/FindNextFileA search behind a COSFindData record. OSFindFirstFile
 * opens a search and fills the record with the first entry the skip mask lets through,
 * OSFindNextFile moves on to the next such entry, and OSFindClose releases the handle. The record
 * keeps the search handle as an integer, with -1 meaning none, and the directory part of the
 * pattern, which FillRecord and OSSetFileTimes join with the entry name to reach the file. Times
 * are kept as milliseconds converted from FILETIME counts.
 */
#include <windows.h>

#include "core/OSFindData.h"
#include "core/PathHelpers.h"
#include "core/ScanLogger.h"

namespace {

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// Joins the two 32-bit halves of a FILETIME into one 100-ns count: high 1 and low 2 give
// 0x100000002.
uint64_t FileTimeValue(const FILETIME& ft) {
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// Reverses FileTimeValue: 0x100000002 splits back into low 2 and high 1.
FILETIME ToFileTime(uint64_t v) {
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(v & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
    return ft;
}

// Passes over entries the skip mask excludes, then copies the current one.
int32_t FillRecord(COSFindData& r, WIN32_FIND_DATAA& fd) {
    // Each excluded entry costs one FindNextFileA. If the search runs out while skipping, the
    // mapped error is returned and the record keeps the previous entry's fields.
    while (fd.dwFileAttributes & r.m_SkipMask) {
        if (!FindNextFileA(AsHandle(r.m_Handle), &fd)) return MapFindError(GetLastError());
    }
    // Both names are terminated in place so the copies below stop inside their arrays.
    fd.cFileName[MAX_PATH - 1] = '\0';
    fd.cAlternateFileName[sizeof fd.cAlternateFileName - 1] = '\0';
    r.m_Win32Attributes = fd.dwFileAttributes;
    r.m_Size = (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
    r.m_Name = fd.cFileName;
    r.m_ShortName = fd.cAlternateFileName;
    r.m_LastWriteTime = FileTimeToMilliseconds(FileTimeValue(fd.ftLastWriteTime));
    r.m_LastAccessTime = FileTimeToMilliseconds(FileTimeValue(fd.ftLastAccessTime));
    r.m_CreationTime = FileTimeToMilliseconds(FileTimeValue(fd.ftCreationTime));
    r.m_LinkTarget.clear();
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        int32_t relative = 0;
        // Only the target is kept; the relative flag the call fills in is not used.
        r.m_LinkTarget = WinGetSymLink(r.m_Directory + r.m_Name, relative);
    }
    // The link flag is passed only when a target was actually resolved, not for every reparse
    // point.
    r.m_Attributes = OwnFlagsFromWin32(fd.dwFileAttributes, !r.m_LinkTarget.empty());
    return 0;
}

}  // namespace

int32_t OSFindFirstFile(const std::string& pattern, int32_t allowed, COSFindData& record) {
    // Reusing an open record closes its earlier search first, so that handle is not lost.
    if (record.m_Handle != -1) OSFindClose(record);
    record.m_SkipMask = SkipMaskFromAllowed(allowed);
    record.m_Directory = DirectoryOfPattern(pattern);
    WIN32_FIND_DATAA fd{};
    HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return MapFindError(GetLastError());
    record.m_Handle = reinterpret_cast<intptr_t>(h);
    const int32_t rc = FillRecord(record, fd);
    // A non-zero code here means the mask excluded every entry, and the record is left with no
    // open handle.
    if (rc != 0) OSFindClose(record);
    return rc;
}

int32_t OSFindNextFile(COSFindData& record) {
    // A record that was never opened, or has been closed, gets the mapped invalid-handle error.
    if (record.m_Handle == -1) return MapFindError(ERROR_INVALID_HANDLE);
    WIN32_FIND_DATAA fd{};
    if (!FindNextFileA(AsHandle(record.m_Handle), &fd)) return MapFindError(GetLastError());
    return FillRecord(record, fd);
}

int32_t OSFindClose(COSFindData& record) {
    if (record.m_Handle == -1) return 0;
    const BOOL ok = FindClose(AsHandle(record.m_Handle));
    // The handle is cleared even when FindClose fails, so a second close returns 0 at once.
    record.m_Handle = -1;
    return ok ? 0 : static_cast<int32_t>(GetLastError());
}

int32_t OSSetFileTimes(const COSFindData& record) {
    // A zero access time means there is nothing to restore, and the call reports success without
    // touching the file.
    if (record.m_LastAccessTime == 0) return 0;
    const std::string path = record.m_Directory + record.m_Name;
    const DWORD attr = GetFileAttributesA(path.c_str());
    const DWORD guarded = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const bool cleared = attr != INVALID_FILE_ATTRIBUTES && (attr & guarded);
    if (cleared) SetFileAttributesA(path.c_str(), attr & ~guarded);

    int32_t rc = 0;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        rc = static_cast<int32_t>(GetLastError());
        LogDebug("OSSetFileTimes() failed to create file handle for '%s'.", path.c_str());
    } else {
        const FILETIME access = ToFileTime(MillisecondsToFileTime(record.m_LastAccessTime));
        // Null creation and write times leave those two stamps as they are; only the access time
        // is set.
        if (!SetFileTime(h, nullptr, &access, nullptr)) rc = static_cast<int32_t>(GetLastError());
        CloseHandle(h);
    }
    if (cleared) SetFileAttributesA(path.c_str(), attr);
    return rc;
}
