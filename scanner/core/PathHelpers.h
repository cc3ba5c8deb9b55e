// Path helpers: roots, separators, comparison, link resolution, shell folders.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Inline: asked of every character of every listed name. On code-page text
// a byte is a separator only where it stands as a character of its own: ask
// CPathCharacters (or the helpers below), never this, of such a text.
inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// A code-page path read by characters: the second byte of a double-byte
// character (0x5C in 表 and ソ under code page 932) is never a separator,
// colon or dot. Plain ASCII is read byte by byte with no lead-byte call.
// Holds a reference: the text must outlive it and stay unchanged.
class CPathCharacters {
public:
    static constexpr size_t npos = std::string::npos;
    explicit CPathCharacters(const std::string& text);
    // Held by reference: a temporary would be gone before the first question.
    explicit CPathCharacters(std::string&&) = delete;
    // Whether byte i is a double-byte character's second byte.
    bool IsTrail(size_t i) const { return i < m_Trail.size() && m_Trail[i]; }
    // Whether byte i is c standing as a character of its own.
    bool IsAt(size_t i, char c) const { return i < m_Text.size() && m_Text[i] == c && !IsTrail(i); }
    bool IsSeparatorAt(size_t i) const { return i < m_Text.size() && IsPathSeparator(m_Text[i]) && !IsTrail(i); }
    size_t FindSeparator(size_t from = 0) const;
    // The last separator before end (npos: the text's end).
    size_t FindLastSeparator(size_t end = npos) const;
    size_t Find(char c, size_t from = 0) const;
    size_t FindLast(char c, size_t end = npos) const;
    // The last byte before end that is one of set standing as a character.
    size_t FindLastOf(const char* set, size_t end = npos) const;
    bool EndsWithSeparator() const { return !m_Text.empty() && IsSeparatorAt(m_Text.size() - 1); }

private:
    const std::string& m_Text;
    std::vector<bool> m_Trail;  // empty for plain ASCII
};

// Shorthands for one question about a code-page path.
bool IsPathSeparatorAt(const std::string& path, size_t i);
bool EndsWithPathSeparator(const std::string& path);
size_t FindPathSeparator(const std::string& path, size_t from = 0);
size_t FindLastPathSeparator(const std::string& path);
// The last separator or drive colon: where a pattern's folder ends.
size_t FindLastPathSeparatorOrColon(const std::string& path);
// Drops separators at the end while the path is longer than keep bytes.
void TrimTrailingPathSeparators(std::string& path, size_t keep = 0);
// The components between separators, empty ones dropped.
std::vector<std::string> SplitPathComponents(const std::string& path);
// The last component (after the last separator); the path when none.
std::string FileNameOf(const std::string& path);
// Where the extension's "." of the last component stands, or npos.
size_t ExtensionDot(const std::string& path);
// "X:" for a drive path, "\\server\share" for a UNC path, else empty.
std::string GetPathRoot(const std::string& path);
// The folder part of a path with its trailing separator; empty for a bare name.
std::string DirectoryOf(const std::string& path);
void AppendPathSeparator(std::string& path);
std::string WithPathSeparator(const std::string& path);
// Case-insensitive; UNC paths sort after all others. <0, 0, >0.
int ComparePaths(const std::string& a, const std::string& b);
// As ComparePaths, with separators counting as the byte 1 so a directory
// sorts directly before its contents.
int ComparePathsNoCase(const std::string& a, const std::string& b);

// A path kept for ordering by ComparePaths, folded once (FoldCase): sorted
// lists compare a key on every step of a search.
class CPathSortKey {
public:
    CPathSortKey() = default;
    explicit CPathSortKey(const std::string& path);
    // The folded path.
    const std::string& Text() const { return m_Text; }
    // As ComparePaths on the two paths.
    int Compare(const CPathSortKey& other) const;

private:
    std::string m_Text;
    bool m_Unc = false;
};

// Makes a Windows path absolute against base (a directory) when it is not,
// and removes "." and ".." components; ".." never climbs above the root.
std::string NormalizeWindowsPath(const std::string& path, const std::string& base);
// The longest name of one path component, in UTF-16 units, that Windows
// file systems take.
constexpr size_t kMaxFileNameLength = 255;
// Paths shorter than this work in the plain form everywhere (directories
// allow 12 fewer characters than files, to leave room for an 8.3 name).
constexpr size_t kPlainPathLimit = 260 - 12;
// The longest path the wide file functions take in their long-path form.
constexpr size_t kMaxLongPathLength = 32767;
// Whether a file name (one component, in wide form) names a device on
// Windows: CON, PRN, AUX, NUL, COM1-9, LPT1-9 (with the superscript digits
// 1 to 3 as well), CONIN$ and CONOUT$, in any case, with any extension and
// with dots or blanks after the name.
bool IsDeviceFileName(const std::wstring& name);
// Whether a file name (one component, in wide form) can name a file of its
// own on Windows: not only dots and blanks, no control character, none of
// < > : " / \ | ? *, no device name, at most kMaxFileNameLength long.
bool IsStorableFileName(const std::wstring& name);
// The form of an absolute path that the wide file functions take beyond
// the plain path limit: "\\?\" before a drive path, "\\?\UNC\" in place of
// a UNC path's leading separators, "/" made "\". A short path, a relative
// one and one with the prefix already are returned unchanged. The path must
// hold no "." or ".." component.
std::wstring LongPathForm(const std::wstring& fullPath);

// The path without the object manager's "\??\" prefix ("\??\C:\x" is "C:\x"),
// as drivers' image paths and link targets often carry it.
std::string StripNtPathPrefix(const std::string& path);

// Reparse data as FSCTL_GET_REPARSE_POINT returns it.
constexpr uint32_t kReparseTagMountPoint = 0xA0000003u;
constexpr uint32_t kReparseTagSymlink = 0xA000000Cu;
struct SReparseData {
    uint32_t tag = 0;
    uint32_t flags = 0;  // symbolic links only
    std::wstring substituteName;
    std::wstring printName;
};
// false when the buffer is too short or its names lie outside it.
bool ParseReparseBuffer(const uint8_t* buffer, size_t size, SReparseData& out);
// The target a junction or symbolic link at linkPath points to (ANSI), or
// empty; isRelative is 1 for symbolic links, 0 for mount points.
std::string ReparseTargetFromBuffer(const uint8_t* buffer, size_t size, const std::string& linkPath,
                                    int32_t& isRelative);
// Whether a reparse point that gave no target is a link all the same, one
// that must not be entered as a plain folder: its data could not be read
// (buffer null) or parsed, or it is a link of another kind (a name
// surrogate) that names no path. A volume mounted on a folder and the
// other kinds (placeholders, deduplicated files) are plain folders.
bool IsUnreadableLink(const uint8_t* buffer, size_t size);

// Whether path names an existing reparse point; target gets its link target.
using LinkLookupFn = bool (*)(const std::string& path, std::string& target);
extern LinkLookupFn g_pfnLookupLink;
bool OSLookupLink(const std::string& path, std::string& target);

// Resolves junctions and symbolic links component by component; false on a
// link loop or too deep a chain.
bool OSRealPath(const std::string& path, std::string& result, int32_t depth = 0);
std::string WinGetSymLink(const std::string& path, int32_t& isRelative);
// The same; unreadableLink tells, when the target is empty, IsUnreadableLink.
std::string WinGetSymLink(const std::string& path, int32_t& isRelative, bool& unreadableLink);

std::string OSGetFullPath(const std::string& path);
std::string OSGetLongPathName(const std::string& path);
std::string OSSearchFileInPathList(const std::string& name, const std::string& list);

std::string WinGetSpecialFolder(int32_t csidl);
std::string GetProductDataFolder(bool common);
