/*
 * Provides Windows path services for the scanner: full and long path names, reparse point targets,
 * searching a name along a semicolon list, and special folder paths. Long names and path searching
 * share two helpers. FindEntryName asks FindFirstFileA for a single entry to learn its name as
 * stored on disk. FullPathOf falls back to the input when GetFullPathNameA fails or needs more
 * than MAX_PATH. Link targets come either from the find record or from the raw reparse buffer read
 * through FSCTL_GET_REPARSE_POINT.
 */
#include <windows.h>
#include <shlobj.h>
#include <winioctl.h>

#include <vector>

#include "core/CodePage.h"
#include "core/OSFindData.h"
#include "core/PathHelpers.h"
#include "core/ScanLogger.h"
#include "core/win/SystemError.h"

namespace {

// The entry name as found on disk, or empty when there is none.
std::string FindEntryName(const std::string& path) {
    WIN32_FIND_DATAA fd{};
    // With a wildcard in path, only the first matching entry's name is returned.
    HANDLE h = FindFirstFileA(path.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return {};
    FindClose(h);
    // Forces a terminator at the end of the fixed name buffer before it is copied into the string.
    fd.cFileName[MAX_PATH - 1] = '\0';
    return fd.cFileName;
}

std::string FullPathOf(const std::string& path) {
    char buf[MAX_PATH] = {};
    const DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, buf, nullptr);
    // Zero means failure, and n >= MAX_PATH is the size GetFullPathNameA needs when buf is too
    // small; both cases give the input back unchanged.
    if (n == 0 || n >= MAX_PATH) return path;
    return std::string(buf, n);
}

}  // namespace

// Returns true only for a reparse point, with the target the find record carries. A failed lookup
// or an ordinary entry leaves target cleared and returns false.
bool OSLookupLink(const std::string& path, std::string& target) {
    target.clear();
    COSFindData rec;
    if (OSFindFirstFile(path, -1, rec) != 0) return false;
    if (!(rec.m_Win32Attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    target = rec.m_LinkTarget;
    return true;
}

// Serves callers that do not need to know why a link gave no target.
std::string WinGetSymLink(const std::string& path, int32_t& isRelative) {
    bool unreadableLink = false;
    return WinGetSymLink(path, isRelative, unreadableLink);
}

std::string WinGetSymLink(const std::string& path, int32_t& isRelative, bool& unreadableLink) {
    unreadableLink = false;
    // FILE_FLAG_OPEN_REPARSE_POINT opens the link itself instead of what it points to, and
    // FILE_FLAG_BACKUP_SEMANTICS allows a directory to be opened. Only attributes are requested,
    // with every share mode.
    HANDLE h = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        LogDebug("WinGetSymLink() failed to create file handle for '%s': error code %lu ( %s ).", path.c_str(),
                 static_cast<unsigned long>(err), WinGetSystemErrorText(err).c_str());
        // A handle that cannot be opened counts as an unreadable link and yields no target.
        unreadableLink = true;
        return {};
    }
    // Sized at 16 KiB, the largest a reparse data buffer can be.
    std::vector<uint8_t> buf(16 * 1024);
    DWORD got = 0;
    std::string target;
    const bool read = DeviceIoControl(h, FSCTL_GET_REPARSE_POINT, nullptr, 0, buf.data(),
                                      static_cast<DWORD>(buf.size()), &got, nullptr) != 0;
    // Wine answers "not a reparse point" for the host's own links.
    if (read) target = ReparseTargetFromBuffer(buf.data(), got, path, isRelative);
    // When no target came out, IsUnreadableLink decides whether the link counts as unreadable. It
    // gets the buffer and its length only when the ioctl succeeded, otherwise null and 0.
    if (target.empty()) unreadableLink = IsUnreadableLink(read ? buf.data() : nullptr, read ? got : 0);
    CloseHandle(h);
    return target;
}

std::string OSGetFullPath(const std::string& path) { return FullPathOf(path); }

// Rebuilds the path one component at a time from the names FindFirstFileA reports, so short names
// and differing case come back as stored on disk. Once a component is not found, the remainder is
// appended exactly as written. Paths of three characters or fewer, such as "C:\", are returned as
// given.
std::string OSGetLongPathName(const std::string& path) {
    if (path.size() <= 3) return path;
    const std::string root = GetPathRoot(path);
    const std::string rest = path.substr(root.size());
    const CPathCharacters chars(rest);
    std::string out = root;
    // Separators that follow the root (or start a rooted path) stay as written.
    size_t pos = 0;
    while (chars.IsSeparatorAt(pos)) out += rest[pos++];
    while (pos < rest.size()) {
        size_t end = chars.FindSeparator(pos);
        if (end == std::string::npos) end = rest.size();
        const std::string part = rest.substr(pos, end - pos);
        // Dot components are never looked up, so they end the rebuild and keep the rest literal.
        // For example, "C:\a\..\b" becomes the on-disk name of a followed by "\..\b" as written.
        const std::string found = (part == "." || part == "..") ? std::string() : FindEntryName(out + part);
        if (found.empty()) {
            out += rest.substr(pos);  // the rest as it was
            return out;
        }
        out += found;
        pos = end;
        while (chars.IsSeparatorAt(pos)) out += rest[pos++];
    }
    return out;
}

// Tries name alone first, then each non-empty element of the semicolon list, adding a backslash
// unless the element already ends in ':' or '\'. For name "x.exe" and list "C:\Tools;D:" the
// candidates are "x.exe", "C:\Tools\x.exe" and "D:x.exe". The first candidate that exists is
// returned as a full path whose last part is spelled as on disk; the result is empty when none
// exists.
std::string OSSearchFileInPathList(const std::string& name, const std::string& list) {
    std::vector<std::string> candidates{name};
    size_t start = 0;
    // The <= test lets an empty list or a trailing ';' still produce a last element, which is
    // empty and skipped; the loop ends once start passes the end.
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        std::string elem = list.substr(start, end - start);
        if (!elem.empty()) {
            const CPathCharacters chars(elem);
            if (!chars.IsAt(elem.size() - 1, ':') && !chars.IsAt(elem.size() - 1, '\\')) elem += '\\';
            candidates.push_back(elem + name);
        }
        start = end + 1;
    }
    // Each candidate is taken by value, so the in-place conversion below changes only the copy.
    for (std::string cand : candidates) {
        // A candidate over 259 characters would not fit MAX_PATH together with its terminator.
        if (cand.empty() || cand.size() > 259) continue;  // would not fit a path buffer
        // Treats the candidate as OEM text and converts it to the ANSI code page in place before
        // the lookup.
        OemToCharBuffA(cand.c_str(), cand.data(), static_cast<DWORD>(cand.size()));
        const std::string found = FindEntryName(cand);
        if (found.empty()) continue;
        const size_t slash = FindLastPathSeparatorOrColon(cand);
        const std::string lastPart = slash == std::string::npos ? cand : cand.substr(slash + 1);
        // The directory part is kept as written; only the last part is replaced by the name found
        // on disk.
        std::string onDisk = (slash == std::string::npos ? std::string() : cand.substr(0, slash + 1)) + found;
        std::string full = FullPathOf(onDisk);
        // A trailing dot in the candidate is put back when full does not already end in one,
        // unless the last part is "." or "..".
        if (cand.back() == '.' && lastPart != "." && lastPart != ".." && (full.empty() || full.back() != '.'))
            full += '.';
        return full;
    }
    return {};
}

std::string WinGetSpecialFolder(int32_t csidl) {
    LPITEMIDLIST pidl = nullptr;
    // A null id list is treated as failure too, and nothing needs freeing then.
    if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &pidl)) || !pidl) return {};
    char buf[MAX_PATH] = {};
    std::string path;
    // When the item has no file system path, path stays empty, but the id list is still freed
    // below.
    if (SHGetPathFromIDListA(pidl, buf)) {
        buf[MAX_PATH - 1] = '\0';
        path = buf;
    }
    CoTaskMemFree(pidl);
    return path;
}
