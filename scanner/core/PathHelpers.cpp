/*
 * Works on code-page paths: CPathCharacters marks the second bytes of double-byte characters so
 * that searches for separators, dots and colons skip them, and the free helpers wrap it for single
 * questions. Comparison folds case and sorts UNC paths last, with an in-place ASCII fast path.
 * Reparse buffers are read as raw little-endian bytes at struct offsets, and
 * ReparseTargetFromBuffer turns their names into ANSI targets. OSRealPath walks components through
 * the swappable g_pfnLookupLink, recursing into each link target under depth and link-count caps.
 */
#include "core/PathHelpers.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "core/CodePage.h"
#include "core/ScanLogger.h"
#include "core/TextHelpers.h"

namespace {

// memcmp over the common prefix, then the shorter string first: "ab" sorts before "abc".
int CompareBytes(const std::string& a, const std::string& b) {
    const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (c != 0) return c < 0 ? -1 : 1;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Only two backslashes count here, unlike GetPathRoot, which also accepts '/'.
bool IsUncPath(const std::string& p) { return p.size() >= 2 && p[0] == '\\' && p[1] == '\\'; }

// Plain ASCII upper-cases the same in every code page and has no double-byte
// characters: compared in place, without the copies (the walk compares paths
// on every insert into its list of directories).
int CompareAsciiPathsBy(const std::string& a, const std::string& b, bool separatorsFirst) {
    // Mapping separators to byte 1 makes a directory's contents follow it directly. For "A", "A\x"
    // and "A-x", '-' (0x2D) would otherwise sort below '\\' (0x5C) and place "A-x" between the
    // first two.
    auto fold = [separatorsFirst](char c) -> unsigned char {
        if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
        if (separatorsFirst && IsPathSeparator(c)) return 1;
        return static_cast<unsigned char>(c);
    };
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = fold(a[i]), y = fold(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

int ComparePathsBy(const std::string& a, const std::string& b, bool separatorsFirst) {
    const bool ua = IsUncPath(a), ub = IsUncPath(b);
    // UNC ordering is decided before any content is compared.
    if (ua != ub) return ua ? 1 : -1;
    if (IsPlainAscii(a) && IsPlainAscii(b)) return CompareAsciiPathsBy(a, b, separatorsFirst);
    std::string x = FoldCase(a), y = FoldCase(b);
    if (separatorsFirst) {
        std::vector<uint8_t> cx, cy;
        GetMbcsByteClasses(x, cx);
        GetMbcsByteClasses(y, cy);
        // Only single-byte characters are remapped, so a trail byte equal to 0x5C stays as it is
        // and sorts by its byte value.
        for (size_t i = 0; i < x.size(); ++i)
            if (cx[i] == kMbcsSingle && IsPathSeparator(x[i])) x[i] = '\x01';
        for (size_t i = 0; i < y.size(); ++i)
            if (cy[i] == kMbcsSingle && IsPathSeparator(y[i])) y[i] = '\x01';
    }
    return CompareBytes(x, y);
}

// Reparse buffer header and the two name layouts, as the system lays them out.
struct SReparseHeader {
    uint32_t ReparseTag;
    uint16_t ReparseDataLength;
    uint16_t Reserved;
};
struct SNameOffsets {
    uint16_t SubstituteNameOffset;
    uint16_t SubstituteNameLength;
    uint16_t PrintNameOffset;
    uint16_t PrintNameLength;
};
struct SSymlinkReparse {
    SReparseHeader header;
    SNameOffsets names;
    uint32_t Flags;
};
struct SMountPointReparse {
    SReparseHeader header;
    SNameOffsets names;
};

// Little-endian whatever the host order.
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// offset and length are in bytes from path. An odd length, or a name reaching past pathSize,
// fails. Surrogate pairs are joined only where wchar_t is wider than 2 bytes (D83D DE00 gives
// 0x1F600); an unpaired unit is copied as is.
bool ReadUtf16Name(const uint8_t* path, size_t pathSize, uint16_t offset, uint16_t length, std::wstring& out) {
    if (length % 2 != 0 || static_cast<size_t>(offset) + length > pathSize) return false;
    out.clear();
    for (size_t i = 0; i < length; i += 2) {
        uint32_t cu = ReadU16(path + offset + i);
        if (sizeof(wchar_t) > 2 && cu >= 0xD800 && cu < 0xDC00 && i + 2 < length) {
            const uint32_t lo = ReadU16(path + offset + i + 2);
            if (lo >= 0xDC00 && lo < 0xE000) {
                cu = 0x10000 + ((cu - 0xD800) << 10) + (lo - 0xDC00);
                i += 2;
            }
        }
        out += static_cast<wchar_t>(cu);
    }
    return true;
}

}  // namespace

// m_Trail stays empty for ASCII, and IsTrail is then false at every index.
CPathCharacters::CPathCharacters(const std::string& text) : m_Text(text) {
    // Every lead byte is 0x81 or above: plain ASCII has no trail byte.
    if (IsPlainAscii(text)) return;
    std::vector<uint8_t> classes;
    GetMbcsByteClasses(text, classes);
    m_Trail.resize(text.size());
    for (size_t i = 0; i < text.size(); ++i) m_Trail[i] = classes[i] == kMbcsTrail;
}

size_t CPathCharacters::FindSeparator(size_t from) const {
    for (size_t i = from; i < m_Text.size(); ++i)
        if (IsSeparatorAt(i)) return i;
    return npos;
}

// Scans backward from end-1; an end past the text is clamped to its size.
size_t CPathCharacters::FindLastSeparator(size_t end) const {
    for (size_t i = std::min(end, m_Text.size()); i > 0; --i)
        if (IsSeparatorAt(i - 1)) return i - 1;
    return npos;
}

size_t CPathCharacters::Find(char c, size_t from) const {
    for (size_t i = from; i < m_Text.size(); ++i)
        if (IsAt(i, c)) return i;
    return npos;
}

size_t CPathCharacters::FindLast(char c, size_t end) const {
    for (size_t i = std::min(end, m_Text.size()); i > 0; --i)
        if (IsAt(i - 1, c)) return i - 1;
    return npos;
}

size_t CPathCharacters::FindLastOf(const char* set, size_t end) const {
    const std::string_view wanted(set);
    for (size_t i = std::min(end, m_Text.size()); i > 0; --i)
        if (!IsTrail(i - 1) && wanted.find(m_Text[i - 1]) != std::string_view::npos) return i - 1;
    return npos;
}

// Each of these shorthands classifies the whole string on every call. A caller asking several
// questions of one path should keep one CPathCharacters.
bool IsPathSeparatorAt(const std::string& path, size_t i) { return CPathCharacters(path).IsSeparatorAt(i); }

bool EndsWithPathSeparator(const std::string& path) {
    // The last byte can only be a trail byte when some byte is not ASCII.
    if (path.empty() || !IsPathSeparator(path.back())) return false;
    return IsPlainAscii(path) || CPathCharacters(path).EndsWithSeparator();
}

size_t FindPathSeparator(const std::string& path, size_t from) { return CPathCharacters(path).FindSeparator(from); }

size_t FindLastPathSeparator(const std::string& path) { return CPathCharacters(path).FindLastSeparator(); }

size_t FindLastPathSeparatorOrColon(const std::string& path) { return CPathCharacters(path).FindLastOf("\\/:"); }

// keep protects a root: "C:\\\\" with keep 3 becomes "C:\\", not "C:".
void TrimTrailingPathSeparators(std::string& path, size_t keep) {
    while (path.size() > keep && EndsWithPathSeparator(path)) path.pop_back();
}

std::vector<std::string> SplitPathComponents(const std::string& path) {
    const CPathCharacters chars(path);
    std::vector<std::string> parts;
    size_t start = 0;
    // i == size acts as a final separator that flushes the last component; "\\a\\\\b\\" gives
    // {"a", "b"}.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !chars.IsSeparatorAt(i)) continue;
        if (i > start) parts.push_back(path.substr(start, i - start));
        start = i + 1;
    }
    return parts;
}

// "C:\\dir\\" gives an empty name. A colon is not a separator, so "C:x" comes back whole.
std::string FileNameOf(const std::string& path) {
    const size_t separator = FindLastPathSeparator(path);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

size_t ExtensionDot(const std::string& path) {
    const CPathCharacters chars(path);
    const size_t separator = chars.FindLastSeparator();
    const size_t dot = chars.FindLast('.');
    // The dot must follow the last separator: "d.x\\name" gives npos, and ".profile" gives 0.
    return dot == std::string::npos || (separator != std::string::npos && dot < separator) ? std::string::npos : dot;
}

std::string DirectoryOf(const std::string& path) {
    const size_t separator = FindLastPathSeparator(path);
    // The separator is kept: "C:\\a\\b.txt" gives "C:\\a\\".
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

std::string GetPathRoot(const std::string& path) {
    if (path.size() < 2) return {};
    const CPathCharacters chars(path);
    // Any character before the colon counts; the letter is not checked.
    if (chars.IsAt(1, ':')) return path.substr(0, 2);
    if (chars.IsSeparatorAt(0) && chars.IsSeparatorAt(1)) {
        const size_t server = chars.FindSeparator(2);
        // "\\\\srv" has no share and is returned whole; "\\\\srv\\share\\dir" gives
        // "\\\\srv\\share".
        if (server == std::string::npos) return path;
        const size_t share = chars.FindSeparator(server + 1);
        return path.substr(0, share == std::string::npos ? path.size() : share);
    }
    return {};
}

void AppendPathSeparator(std::string& path) {
    // Always appends '\\', even to a path written with '/'; an empty path becomes "\\".
    if (!EndsWithPathSeparator(path)) path += '\\';
}

std::string WithPathSeparator(const std::string& path) {
    std::string p = path;
    AppendPathSeparator(p);
    return p;
}

int ComparePaths(const std::string& a, const std::string& b) { return ComparePathsBy(a, b, false); }

CPathSortKey::CPathSortKey(const std::string& path) : m_Text(FoldCase(path)), m_Unc(IsUncPath(path)) {}

int CPathSortKey::Compare(const CPathSortKey& other) const {
    if (m_Unc != other.m_Unc) return m_Unc ? 1 : -1;
    // Folding was done once in the constructor, so here only the UNC flag and the bytes are
    // compared.
    return CompareBytes(m_Text, other.m_Text);
}

int ComparePathsNoCase(const std::string& a, const std::string& b) { return ComparePathsBy(a, b, true); }

namespace {

wchar_t UpperAscii(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool IsDeviceDigit(wchar_t c) { return (c >= L'1' && c <= L'9') || c == 0x00B9 || c == 0x00B2 || c == 0x00B3; }

}  // namespace

bool IsDeviceFileName(const std::wstring& name) {
    // The system looks at the part before the first dot, blanks after it dropped.
    std::wstring base = name.substr(0, name.find(L'.'));
    const size_t end = base.find_last_not_of(L' ');
    // An all-blank base is erased to empty, which matches no device.
    base.erase(end == std::wstring::npos ? 0 : end + 1);
    for (wchar_t& c : base) c = UpperAscii(c);
    if (base == L"CON" || base == L"PRN" || base == L"AUX" || base == L"NUL" || base == L"CONIN$" ||
        base == L"CONOUT$")
        return true;
    // Exactly four characters: "com1 .txt" reduces to "COM1" and matches, while "COM0" and "COM10"
    // do not.
    return base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0) &&
           IsDeviceDigit(base[3]);
}

bool IsStorableFileName(const std::wstring& name) {
    // An empty name also fails, because find_first_not_of finds nothing in it.
    if (name.size() > kMaxFileNameLength || name.find_first_not_of(L". ") == std::wstring::npos) return false;
    for (wchar_t c : name) {
        if (c < 0x20 || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos)
            return false;
    }
    return !IsDeviceFileName(name);
}

std::wstring LongPathForm(const std::wstring& fullPath) {
    // Short paths are returned as given, with any '/' kept.
    if (fullPath.size() < kPlainPathLimit) return fullPath;
    std::wstring path = fullPath;
    std::replace(path.begin(), path.end(), L'/', L'\\');
    if (path.compare(0, 4, L"\\\\?\\") == 0) return path;
    if (path.size() > 2 && path[1] == L':' && path[2] == L'\\') return L"\\\\?\\" + path;
    // "\\\\srv\\share\\x" becomes "\\\\?\\UNC\\srv\\share\\x". A "\\\\.\\" device path, or a
    // relative path, falls through unchanged.
    if (path.compare(0, 2, L"\\\\") == 0 && path.size() > 2 && path[2] != L'.') return L"\\\\?\\UNC\\" + path.substr(2);
    return fullPath;
}

std::string NormalizeWindowsPath(const std::string& path, const std::string& base) {
    std::string full;
    // A bare "C:" (size 2) is not taken as absolute and is joined to base.
    if (!GetPathRoot(path).empty() && (path.size() > 2 || IsUncPath(path)) &&
        (IsUncPath(path) || IsPathSeparator(path[2])))
        full = path;  // already absolute
    else if (!path.empty() && IsPathSeparator(path[0]))
        full = GetPathRoot(base) + path;  // rooted on the base's drive
    else
        full = WithPathSeparator(base) + path;

    // A UNC root "\\\\srv\\share" is split off before the walk, so ".." never removes the server
    // or share. For base "C:\\a\\b" and path "..\\x", the parts a, b, .., x leave a, x, giving
    // "C:\\a\\x".
    const std::string root = GetPathRoot(full);
    std::vector<std::string> kept;
    for (const auto& part : SplitPathComponents(full.substr(root.size()))) {
        if (part == ".") continue;
        if (part == "..") {
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    std::string out = root;
    for (const auto& part : kept) out += "\\" + part;
    // When nothing is left, the root alone gets a separator: "C:\\.." gives "C:\\".
    if (kept.empty()) out += "\\";
    return out;
}

bool ParseReparseBuffer(const uint8_t* buffer, size_t size, SReparseData& out) {
    if (!buffer || size < sizeof(SReparseHeader)) return false;
    // On a false return, out may still hold the tag and the fields read so far.
    out = SReparseData{};
    out.tag = ReadU32(buffer + offsetof(SReparseHeader, ReparseTag));
    const size_t dataEnd =
        std::min(size, sizeof(SReparseHeader) + ReadU16(buffer + offsetof(SReparseHeader, ReparseDataLength)));
    size_t pathStart;
    if (out.tag == kReparseTagSymlink) {
        pathStart = sizeof(SSymlinkReparse);
        if (dataEnd < pathStart) return false;
        out.flags = ReadU32(buffer + offsetof(SSymlinkReparse, Flags));
    } else if (out.tag == kReparseTagMountPoint) {
        pathStart = sizeof(SMountPointReparse);
        if (dataEnd < pathStart) return false;
    } else {
        return true;  // a tag we do not read names from
    }
    // The offsets for both names count from pathStart, where the variable path buffer begins.
    const uint8_t* names = buffer + sizeof(SReparseHeader);
    const uint8_t* path = buffer + pathStart;
    const size_t pathSize = dataEnd - pathStart;
    return ReadUtf16Name(path, pathSize, ReadU16(names + offsetof(SNameOffsets, SubstituteNameOffset)),
                         ReadU16(names + offsetof(SNameOffsets, SubstituteNameLength)), out.substituteName) &&
           ReadUtf16Name(path, pathSize, ReadU16(names + offsetof(SNameOffsets, PrintNameOffset)),
                         ReadU16(names + offsetof(SNameOffsets, PrintNameLength)), out.printName);
}

std::string StripNtPathPrefix(const std::string& path) {
    static const char kNtPrefix[] = "\\??\\";
    constexpr size_t kLength = sizeof kNtPrefix - 1;
    return path.compare(0, kLength, kNtPrefix) == 0 ? path.substr(kLength) : path;
}

std::string ReparseTargetFromBuffer(const uint8_t* buffer, size_t size, const std::string& linkPath,
                                    int32_t& isRelative) {
    SReparseData data;
    if (!ParseReparseBuffer(buffer, size, data)) return {};
    if (data.tag != kReparseTagMountPoint && data.tag != kReparseTagSymlink) return {};
    // The print name is preferred, and the substitute name is used only when the print name is
    // empty.
    std::string target = WideToAnsi(data.printName.empty() ? data.substituteName : data.printName);
    target = StripNtPathPrefix(target);
    const bool drivePath = target.size() >= 2 && target[1] == ':' &&
                           std::isalpha(static_cast<unsigned char>(target[0]));
    // The drive letter is upper-cased so that targets compare the same way.
    if (drivePath && target[0] >= 'a' && target[0] <= 'z') target[0] = static_cast<char>(target[0] - 'a' + 'A');
    if (data.tag == kReparseTagMountPoint) {
        if (!drivePath) return {};  // a volume name, not a path
        isRelative = 0;
        return target;
    }
    if (target.empty()) return {};
    // isRelative is 1 for every symbolic link, even one with an absolute target.
    // NormalizeWindowsPath leaves such a target absolute, and joins a relative one to the link's
    // folder: "..\\b" under "C:\\a\\lnk" gives "C:\\b".
    isRelative = 1;
    return NormalizeWindowsPath(target, DirectoryOf(linkPath));
}

bool IsUnreadableLink(const uint8_t* buffer, size_t size) {
    constexpr uint32_t kNameSurrogate = 0x20000000u;
    SReparseData data;
    if (!ParseReparseBuffer(buffer, size, data)) return true;
    // A mount point counts as unreadable only when both of its names are empty.
    if (data.tag == kReparseTagMountPoint) return data.substituteName.empty() && data.printName.empty();
    if (data.tag == kReparseTagSymlink) {
        int32_t relative = 0;
        return ReparseTargetFromBuffer(buffer, size, std::string(), relative).empty();
    }
    // Any other tag counts only when its name-surrogate bit is set.
    return (data.tag & kNameSurrogate) != 0;
}

// OSRealPath looks links up only through this pointer, so another lookup can be swapped in.
LinkLookupFn g_pfnLookupLink = OSLookupLink;

bool OSRealPath(const std::string& path, std::string& result, int32_t depth) {
    static constexpr int32_t kMaxDepth = 10;
    static constexpr int32_t kMaxLinks = 10;
    // depth counts nested calls made through link targets. links, below, counts the hops resolved
    // in this call across all components. Both stop at 10.
    if (depth >= kMaxDepth) {
        LogDebug("%s: Too many levels of recursion.", "OSRealPath");
        return false;
    }
    // Keep a UNC or rooted start: "\\server\share" must not become relative.
    std::string out;
    if (IsUncPath(path)) out = "\\\\";
    else if (!path.empty() && IsPathSeparator(path[0])) out = "\\";

    int32_t links = 0;
    const std::vector<std::string> parts = SplitPathComponents(path);
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        // Components are never empty, so back() is valid. A component ending in ':' replaces
        // everything built so far.
        if (part.back() == ':') {
            out = part + "\\";
        } else {
            out += part;
            LogDebug("%s: %s Path under check: %s", "OSRealPath", path.c_str(), out.c_str());
        }
        std::string target;
        // A resolved target may itself be a link, so the loop asks again until the lookup fails or
        // gives an empty target.
        while (g_pfnLookupLink(out, target) && !target.empty()) {
            LogDebug("%s: %s Links to Path: %s", "OSRealPath", out.c_str(), target.c_str());
            if (++links > kMaxLinks) {
                LogDebug("%s: Too many cascading symbolic links in the path %s", "OSRealPath", path.c_str());
                return false;
            }
            std::string resolved;
            if (!OSRealPath(target, resolved, depth + 1)) return false;
            out = resolved;
        }
        // A separator follows each component so that the next one appends cleanly.
        AppendPathSeparator(out);
    }
    // Only a bare "\\" or "\\\\" keeps its trailing separator; "C:\\" becomes "C:".
    if (EndsWithPathSeparator(out) && out != "\\" && out != "\\\\") out.pop_back();
    result = out;
    return true;
}

std::string GetProductDataFolder(bool common) {
    // An empty folder from WinGetSpecialFolder gives an empty result rather than a bare relative
    // subfolder.
    std::string folder = WinGetSpecialFolder(common ? 35 : 28);
    if (folder.empty()) return {};
    return WithPathSeparator(folder) + "Corvane\\Varnex";
}

#if !defined(_WIN32)
// Outside Windows: no links, no shell folders; paths stay as given.
bool OSLookupLink(const std::string&, std::string& target) {
    // With no link ever found, OSRealPath only rebuilds the path from its components.
    target.clear();
    return false;
}
std::string WinGetSymLink(const std::string&, int32_t&) { return {}; }
std::string WinGetSymLink(const std::string&, int32_t&, bool& unreadableLink) {
    unreadableLink = false;
    return {};
}
std::string OSGetFullPath(const std::string& path) { return path; }
std::string OSGetLongPathName(const std::string& path) { return path; }
std::string OSSearchFileInPathList(const std::string&, const std::string&) { return {}; }
std::string WinGetSpecialFolder(int32_t) { return {}; }
#endif
