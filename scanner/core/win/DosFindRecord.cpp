#include "core/win/DosFindRecord.h"

#include <vector>

#include "core/CodePage.h"
#include "core/OSFindData.h"
#include "core/PathHelpers.h"
#include "core/ScanLogger.h"

namespace {

int64_t ToMilliseconds(const FILETIME& ft) {
    return FileTimeToMilliseconds((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

constexpr UINT kUtf8 = 65001;

// The text in the active code page; false when a character has no exact
// equivalent there. The ANSI interfaces would put a look-alike ("O" for an
// omega) or "?" in its place, a name that does not exist.
bool ToCodePage(const wchar_t* text, std::string& out) {
    out.clear();
    size_t n = 0;
    bool ascii = true;
    for (; n < MAX_PATH && text[n] != 0; ++n) ascii = ascii && text[n] < 0x80;
    if (ascii) {
        // The usual name: no trip through the system.
        out.assign(text, text + n);
        return true;
    }
    static const UINT codePage = GetACP();
    // A UTF-8 code page holds every character; it takes no best-fit flag
    // and reports invalid input by failing.
    const bool utf8 = codePage == kUtf8;
    const DWORD flags = utf8 ? 0x80 /* WC_ERR_INVALID_CHARS */ : WC_NO_BEST_FIT_CHARS;
    char buffer[MAX_PATH * 4];
    BOOL substituted = FALSE;
    const int got = WideCharToMultiByte(CP_ACP, flags, text, static_cast<int>(n), buffer, sizeof buffer, nullptr,
                                        utf8 ? nullptr : &substituted);
    if (got <= 0 || substituted) return false;
    out.assign(buffer, static_cast<size_t>(got));
    return true;
}

}  // namespace

EListedName ListedNameOf(const wchar_t* longName, const wchar_t* shortName, std::string& name,
                         std::string& shortOut) {
    if (!ToCodePage(shortName, shortOut)) shortOut.clear();
    if (ToCodePage(longName, name)) return kListedByLongName;
    name = shortOut;
    return name.empty() ? kNotListed : kListedByShortName;
}

namespace {

// A path function's answer; empty on failure or when it would not fit.
template <typename Fn>
std::wstring PathAnswer(const std::wstring& in, Fn fn) {
    std::wstring out(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD n = fn(in.c_str(), out.data(), static_cast<DWORD>(out.size()));
        if (n == 0) return std::wstring();
        if (n < out.size()) {
            out.resize(n);
            return out;
        }
        out.assign(n, L'\0');
    }
    return std::wstring();
}

std::vector<std::wstring> PathParts(const std::wstring& path) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (size_t sep; (sep = path.find(L'\\', start)) != std::wstring::npos; start = sep + 1)
        parts.push_back(path.substr(start, sep - start));
    parts.push_back(path.substr(start));
    return parts;
}

}  // namespace

std::string ListedPathOf(const std::string& path) {
    const std::wstring full = PathAnswer(PlatformAnsiToWide(path), [](const wchar_t* in, wchar_t* out, DWORD n) {
        return GetFullPathNameW(in, n, out, nullptr);
    });
    const std::wstring longPath = full.empty() ? full : PathAnswer(full, GetLongPathNameW);
    if (longPath.empty()) return std::string();
    // Each part's short name stands where its long name does; a file system
    // without short names gives the long ones back.
    const std::vector<std::wstring> longParts = PathParts(longPath);
    std::vector<std::wstring> shortParts = PathParts(PathAnswer(longPath, GetShortPathNameW));
    if (shortParts.size() != longParts.size()) shortParts.assign(longParts.size(), std::wstring());
    std::string listed, name, shortName;
    for (size_t i = 0; i < longParts.size(); ++i) {
        if (ListedNameOf(longParts[i].c_str(), shortParts[i].c_str(), name, shortName) == kNotListed)
            return std::string();
        if (i > 0) listed += '\\';
        listed += name;
    }
    return listed;
}

int32_t CDosFindRecord::FindFirst(const std::string& pattern, uint32_t allowed) {
    Close();
    m_SkipMask = 0;
    const struct {
        uint32_t own;
        DWORD win;
    } kSkippable[] = {{kOwnHidden, FILE_ATTRIBUTE_HIDDEN},
                      {kOwnSystem, FILE_ATTRIBUTE_SYSTEM},
                      {kOwnVolumeLabel, 0x8},
                      {kOwnDirectory, FILE_ATTRIBUTE_DIRECTORY}};
    for (const auto& s : kSkippable)
        if (!(allowed & s.own)) m_SkipMask |= s.win;
    m_Directory = DirectoryOfPattern(pattern);
    // The wide listing: the ANSI one hides which names it had to change.
    m_Handle = FindFirstFileW(PlatformAnsiToWide(pattern).c_str(), &m_Raw);
    if (m_Handle == INVALID_HANDLE_VALUE) return MapFindError(GetLastError());
    int32_t rc = Fill();
    if (rc != 0) Close();
    return rc;
}

int32_t CDosFindRecord::FindNext() {
    if (m_Handle == INVALID_HANDLE_VALUE) return -57;
    if (!FindNextFileW(m_Handle, &m_Raw)) return MapFindError(GetLastError());
    return Fill();
}

int32_t CDosFindRecord::Fill() {
    while ((m_Raw.dwFileAttributes & m_SkipMask) || !TakeNames())
        if (!FindNextFileW(m_Handle, &m_Raw)) return MapFindError(GetLastError());
    const DWORD a = m_Raw.dwFileAttributes;
    m_Size = (static_cast<uint64_t>(m_Raw.nFileSizeHigh) << 32) | m_Raw.nFileSizeLow;
    m_Attributes = 0;
    if (a & FILE_ATTRIBUTE_READONLY) m_Attributes |= kOwnReadOnly;
    if (a & FILE_ATTRIBUTE_HIDDEN) m_Attributes |= kOwnHidden;
    if (a & FILE_ATTRIBUTE_SYSTEM) m_Attributes |= kOwnSystem;
    if (a & 0x8) m_Attributes |= kOwnVolumeLabel;
    if (a & FILE_ATTRIBUTE_DIRECTORY) m_Attributes |= kOwnDirectory;
    if (a & FILE_ATTRIBUTE_ARCHIVE) m_Attributes |= kOwnArchive;
    if (a & FILE_ATTRIBUTE_COMPRESSED) m_Attributes |= kOwnCompressed;
    if (a & FILE_ATTRIBUTE_ENCRYPTED) m_Attributes |= kOwnEncrypted;
    m_LastWrite = ToMilliseconds(m_Raw.ftLastWriteTime);
    m_LastAccess = ToMilliseconds(m_Raw.ftLastAccessTime);
    m_Created = ToMilliseconds(m_Raw.ftCreationTime);
    // A junction or symbolic link carries its target, so that the walk can
    // decide whether to follow it instead of descending into it blindly.
    m_LinkTarget.clear();
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) {
        int32_t relative = 0;
        bool unreadableLink = false;
        m_LinkTarget = WinGetSymLink(m_Directory + m_Name, relative, unreadableLink);
        // A folder link whose target cannot be read is still a link: entered
        // as a plain folder, one that points to its own parent leads the
        // walk down until the path is too long.
        if (!m_LinkTarget.empty() || (unreadableLink && (a & FILE_ATTRIBUTE_DIRECTORY))) m_Attributes |= kOwnLink;
    }
    return 0;
}

bool CDosFindRecord::TakeNames() {
    m_Raw.cFileName[MAX_PATH - 1] = L'\0';
    m_Raw.cAlternateFileName[sizeof m_Raw.cAlternateFileName / sizeof(wchar_t) - 1] = L'\0';
    switch (ListedNameOf(m_Raw.cFileName, m_Raw.cAlternateFileName, m_Name, m_ShortName)) {
        case kListedByLongName:
            return true;
        case kListedByShortName:
            ++m_ShortNamed;
            return true;
        default:
            ++m_Unlisted;
            return false;
    }
}

void CDosFindRecord::ReportNamesOutsideTheCodePage(const char* method) const {
    if (m_ShortNamed == 0 && m_Unlisted == 0) return;
    const unsigned codePage = GetACP();
    if (m_Unlisted == 0)
        LogWarning("%s: %u names in %s cannot be written in code page %u; listed by their short names", method,
                   m_ShortNamed, m_Directory.c_str(), codePage);
    else
        LogWarning("%s: %u names in %s cannot be written in code page %u; %u listed by their short names, %u "
                   "without one not listed",
                   method, m_ShortNamed + m_Unlisted, m_Directory.c_str(), codePage, m_ShortNamed, m_Unlisted);
}

int32_t CDosFindRecord::Close() {
    if (m_Handle == INVALID_HANDLE_VALUE) return 0;
    BOOL ok = FindClose(m_Handle);
    m_Handle = INVALID_HANDLE_VALUE;
    return ok ? 0 : static_cast<int32_t>(GetLastError());
}

int32_t CDosFindRecord::SetFileTimes() const {
    if (m_LastAccess == 0) return 0;
    const std::string path = m_Directory + m_Name;
    // Opened for attribute writes only: no attribute changes, no write access
    // to the content, and other users of the file are not locked out.
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        LogDebug("OSSetFileTimes() failed to create file handle for '%s'.", path.c_str());
        return static_cast<int32_t>(GetLastError());
    }
    int32_t rc = SetFileTime(h, nullptr, &m_Raw.ftLastAccessTime, nullptr) ? 0 : static_cast<int32_t>(GetLastError());
    CloseHandle(h);
    return rc;
}
