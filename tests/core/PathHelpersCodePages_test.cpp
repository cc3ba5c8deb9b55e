// The path helpers on code-page text: a double-byte character whose second
// byte is 0x5C ("\") is one character, never a separator.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/PathHelpers.h"
#include "support/DoubleByteCodePage.h"

namespace {

struct SCodePageCharacter {
    const char* what;
    LeadByteTest leadBytes;
    const char* bytes;  // one character, second byte 0x5C
};

const SCodePageCharacter kCharacters[] = {
    {"932 hyou", tmtest::IsLeadByte932, "\x95\x5C"},
    {"932 so", tmtest::IsLeadByte932, "\x83\x5C"},
    {"936 GBK extension", tmtest::IsLeadByte936, "\x81\x5C"},
    {"950 gong", tmtest::IsLeadByte936, "\xA5\x5C"},
    {"950 xu", tmtest::IsLeadByte936, "\xB3\x5C"},
};

// "%" in a row stands for the character.
std::string Expand(const char* text, const std::string& character) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == '%') out += character;
        else out += *p;
    }
    return out;
}

std::map<std::string, std::string> g_Links;
bool FakeLookup(const std::string& path, std::string& target) {
    const auto it = g_Links.find(path);
    if (it == g_Links.end()) return false;
    target = it->second;
    return true;
}

std::string Sign(int v) { return v < 0 ? "<" : (v > 0 ? ">" : "="); }

// Every helper's answer as text, so that one table holds them all.
std::string Apply(const std::string& helper, const std::string& path, const std::string& other) {
    if (helper == "DirectoryOf") return DirectoryOf(path);
    if (helper == "FileNameOf") return FileNameOf(path);
    if (helper == "GetPathRoot") return GetPathRoot(path);
    if (helper == "WithPathSeparator") return WithPathSeparator(path);
    if (helper == "AppendPathSeparator") {
        std::string p = path;
        AppendPathSeparator(p);
        return p;
    }
    if (helper == "EndsWithPathSeparator") return EndsWithPathSeparator(path) ? "yes" : "no";
    if (helper == "TrimTrailingPathSeparators") {
        std::string p = path;
        TrimTrailingPathSeparators(p, 1);
        return p;
    }
    if (helper == "SplitPathComponents") {
        std::string joined;
        for (const std::string& part : SplitPathComponents(path)) joined += "[" + part + "]";
        return joined;
    }
    if (helper == "FindPathSeparator") return std::to_string(static_cast<long long>(FindPathSeparator(path)));
    if (helper == "FindLastPathSeparator") return std::to_string(static_cast<long long>(FindLastPathSeparator(path)));
    if (helper == "FindLastPathSeparatorOrColon")
        return std::to_string(static_cast<long long>(FindLastPathSeparatorOrColon(path)));
    if (helper == "ExtensionDot") return std::to_string(static_cast<long long>(ExtensionDot(path)));
    if (helper == "NormalizeWindowsPath") return NormalizeWindowsPath(path, other);
    if (helper == "ComparePaths") return Sign(ComparePaths(path, other));
    if (helper == "ComparePathsNoCase") return Sign(ComparePathsNoCase(path, other));
    if (helper == "OSRealPath") {
        // other: a link "from=>to" in the fake file system.
        g_Links.clear();
        const size_t arrow = other.find("=>");
        if (arrow != std::string::npos) g_Links[other.substr(0, arrow)] = other.substr(arrow + 2);
        const LinkLookupFn saved = g_pfnLookupLink;
        g_pfnLookupLink = FakeLookup;
        std::string result;
        const bool ok = OSRealPath(path, result);
        g_pfnLookupLink = saved;
        return ok ? result : "failed";
    }
    ADD_FAILURE() << "no helper " << helper;
    return {};
}

struct SCase {
    const char* helper;
    const char* path;
    const char* other;  // second path, base folder or link
    const char* expected;
};

// -1 is npos.
const SCase kCases[] = {
    // The folder part: the character last, alone, inside, next to a separator.
    {"DirectoryOf", "C:\\x\\%", "", "C:\\x\\"},
    {"DirectoryOf", "%", "", ""},
    {"DirectoryOf", "C:\\%%", "", "C:\\"},
    {"DirectoryOf", "C:\\a%b\\f", "", "C:\\a%b\\"},
    {"DirectoryOf", "C:\\%\\f", "", "C:\\%\\"},
    {"DirectoryOf", "\\\\srv\\%\\x", "", "\\\\srv\\%\\"},
    {"FileNameOf", "C:\\x\\%", "", "%"},
    {"FileNameOf", "O:\\x\\%scan.xsf", "", "%scan.xsf"},
    {"FileNameOf", "%", "", "%"},
    {"FileNameOf", "C:\\%\\", "", ""},
    // Roots.
    {"GetPathRoot", "C:\\%", "", "C:"},
    {"GetPathRoot", "\\\\srv\\%\\x", "", "\\\\srv\\%"},
    {"GetPathRoot", "\\\\%\\share\\x", "", "\\\\%\\share"},
    {"GetPathRoot", "\\\\srv%\\a%", "", "\\\\srv%\\a%"},
    {"GetPathRoot", "\\\\%", "", "\\\\%"},
    {"GetPathRoot", "%", "", ""},
    // Joins.
    {"WithPathSeparator", "C:\\%", "", "C:\\%\\"},
    {"WithPathSeparator", "%", "", "%\\"},
    {"WithPathSeparator", "C:\\%\\", "", "C:\\%\\"},
    {"WithPathSeparator", "C:\\x\\%%", "", "C:\\x\\%%\\"},
    {"AppendPathSeparator", "\\\\srv\\%", "", "\\\\srv\\%\\"},
    {"AppendPathSeparator", "C:\\%/", "", "C:\\%/"},
    {"EndsWithPathSeparator", "C:\\%", "", "no"},
    {"EndsWithPathSeparator", "C:\\%\\", "", "yes"},
    {"TrimTrailingPathSeparators", "C:\\%\\\\", "", "C:\\%"},
    {"TrimTrailingPathSeparators", "C:\\%", "", "C:\\%"},
    // Cuts.
    {"SplitPathComponents", "C:\\%\\a%\\%", "", "[C:][%][a%][%]"},
    {"SplitPathComponents", "\\\\srv\\%%\\x%y", "", "[srv][%%][x%y]"},
    {"SplitPathComponents", "%", "", "[%]"},
    {"FindPathSeparator", "%\\x", "", "2"},
    {"FindPathSeparator", "%%", "", "-1"},
    {"FindLastPathSeparator", "C:\\%", "", "2"},
    {"FindLastPathSeparator", "%", "", "-1"},
    {"FindLastPathSeparatorOrColon", "C:%", "", "1"},
    {"FindLastPathSeparatorOrColon", "C:\\a\\%", "", "4"},
    // Extensions: the dot of the last component only.
    {"ExtensionDot", "C:\\%.txt", "", "5"},
    {"ExtensionDot", "C:\\a.b\\%", "", "-1"},
    {"ExtensionDot", "C:\\a.b\\%x", "", "-1"},
    {"ExtensionDot", "%.%", "", "2"},
    // Made absolute, "." and ".." by whole components.
    {"NormalizeWindowsPath", "a%\\..\\b", "C:\\%", "C:\\%\\b"},
    {"NormalizeWindowsPath", "..\\x", "C:\\%\\y%", "C:\\%\\x"},
    {"NormalizeWindowsPath", "%", "C:\\", "C:\\%"},
    {"NormalizeWindowsPath", "C:\\%\\.\\%", "D:\\", "C:\\%\\%"},
    {"NormalizeWindowsPath", "\\%\\..\\%", "E:\\x", "E:\\%"},
    {"NormalizeWindowsPath", "\\\\srv\\%\\x\\..", "C:\\", "\\\\srv\\%\\"},
    // Comparisons: a separator sorts first, the second byte does not.
    {"ComparePathsNoCase", "c:/%/x", "C:\\%\\X", "="},
    {"ComparePathsNoCase", "C:\\%", "C:\\%\\x", "<"},
    {"ComparePathsNoCase", "C:\\%A", "C:\\%!", ">"},
    {"ComparePathsNoCase", "C:\\%\\x", "C:\\%!", "<"},
    {"ComparePaths", "C:\\%\\a", "c:\\%\\A", "="},
    {"ComparePaths", "C:\\%", "C:\\%\\", "<"},
    // Links resolved by whole components.
    {"OSRealPath", "C:\\x\\%", "", "C:\\x\\%"},
    {"OSRealPath", "C:\\%\\f", "C:\\%=>D:\\real", "D:\\real\\f"},
    {"OSRealPath", "C:\\a\\%%\\f", "C:\\a\\%%=>C:\\%", "C:\\%\\f"},
    {"OSRealPath", "\\\\srv\\%\\x\\", "", "\\\\srv\\%\\x"},
};

TEST(PathHelpersCodePages, ASecondByteBackslashIsNeverASeparator) {
    for (const SCodePageCharacter& cp : kCharacters) {
        const tmtest::ScopedLeadBytes leadBytes(cp.leadBytes);
        for (const SCase& c : kCases) {
            const std::string path = Expand(c.path, cp.bytes);
            const std::string other = Expand(c.other, cp.bytes);
            std::string expected = Expand(c.expected, cp.bytes);
            if (std::string(c.expected) == "-1") expected = std::to_string(static_cast<long long>(std::string::npos));
            EXPECT_EQ(Apply(c.helper, path, other), expected)
                << cp.what << ": " << c.helper << "(\"" << c.path << "\", \"" << c.other << "\")";
        }
    }
}

// The same rows without a double-byte code page: the bytes are two
// characters of their own, the second a separator.
TEST(PathHelpersCodePages, OutsideADoubleByteCodePageTheByteIsASeparator) {
    const tmtest::ScopedLeadBytes singleBytes([](uint8_t) { return false; });
    EXPECT_EQ(DirectoryOf("C:\\x\\\x95\x5C"), "C:\\x\\\x95\\");
    EXPECT_EQ(FileNameOf("C:\\x\\\x95\x5Cscan"), "scan");
    EXPECT_EQ(WithPathSeparator("C:\\\x95\x5C"), "C:\\\x95\\");
    EXPECT_EQ(GetPathRoot("\\\\srv\\\x95\x5Cx"), "\\\\srv\\\x95");
}

// A character whose second byte is no separator's twin ("@", "|", "[") and
// one past the end of a text cut short are read as characters too.
TEST(PathHelpersCodePages, CharacterReaderAnswersEveryPosition) {
    const tmtest::ScopedLeadBytes leadBytes(tmtest::IsLeadByte932);
    const std::string path = "C:\\\x8B\x40\\\x95\x5C";  // C:\機\表
    const CPathCharacters chars(path);
    EXPECT_TRUE(chars.IsSeparatorAt(2));
    EXPECT_TRUE(chars.IsSeparatorAt(5));
    EXPECT_FALSE(chars.IsSeparatorAt(7));
    EXPECT_TRUE(chars.IsTrail(7));
    EXPECT_FALSE(chars.IsTrail(8));
    EXPECT_FALSE(chars.IsSeparatorAt(8));
    EXPECT_FALSE(chars.IsAt(4, '@'));
    EXPECT_EQ(chars.FindLastSeparator(), 5u);
    EXPECT_EQ(chars.FindLastSeparator(5), 2u);
    EXPECT_EQ(chars.FindLastOf("\\@"), 5u);
    // A lead byte last stands alone: nothing follows it to pair with.
    const std::string cut = "C:\\\x95";
    EXPECT_EQ(DirectoryOf(cut), "C:\\");
    EXPECT_EQ(WithPathSeparator(cut), "C:\\\x95\\");
}

}  // namespace
