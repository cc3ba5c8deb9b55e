/*
 * Tests the Windows path helpers. It covers roots, separators, comparison and sort keys,
 * normalization against a base folder, device and storable names, the long-path prefix,
 * reparse-buffer parsing, link resolution by OSRealPath, and environment lookup and %NAME%
 * expansion. ReparseBuffer builds reparse data byte by byte, so a test can corrupt a single field.
 * OSRealPath and the environment helpers read the hooks g_pfnLookupLink and g_pfnGetEnvVar. The
 * tests install fakes and put the saved pointer back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "core/Environment.h"
#include "core/PathHelpers.h"
#include "core/ScanLogger.h"

namespace {

// A drive root is the letter and colon. A UNC root is server and share, or the server alone, with
// either slash. Relative paths, paths rooted without a drive and bare names have no root.
TEST(GetPathRoot, Forms) {
    EXPECT_EQ(GetPathRoot("c:\\x\\y"), "c:");
    EXPECT_EQ(GetPathRoot("C:"), "C:");
    EXPECT_EQ(GetPathRoot("\\\\srv\\share\\dir\\f"), "\\\\srv\\share");
    EXPECT_EQ(GetPathRoot("\\\\srv\\share"), "\\\\srv\\share");
    EXPECT_EQ(GetPathRoot("\\\\srv"), "\\\\srv");
    EXPECT_EQ(GetPathRoot("//srv/share/x"), "//srv/share");
    EXPECT_EQ(GetPathRoot("dir\\file"), "");
    EXPECT_EQ(GetPathRoot("\\dir"), "");
    EXPECT_EQ(GetPathRoot("c"), "");
}

// An empty path becomes a lone backslash. A trailing "/" already counts as a separator.
TEST(PathSeparator, AppendsOnlyWhenMissing) {
    EXPECT_EQ(WithPathSeparator(""), "\\");
    EXPECT_EQ(WithPathSeparator("c:\\x"), "c:\\x\\");
    EXPECT_EQ(WithPathSeparator("c:\\x\\"), "c:\\x\\");
    EXPECT_EQ(WithPathSeparator("c:/x/"), "c:/x/");
}

// Case is ignored, a UNC path sorts after any drive path from either side, and server names
// compare without case.
TEST(ComparePaths, CaseAndUncOrder) {
    EXPECT_EQ(ComparePaths("C:\\Data", "c:\\data"), 0);
    EXPECT_LT(ComparePaths("c:\\a", "c:\\b"), 0);
    EXPECT_GT(ComparePaths("\\\\srv\\a", "z:\\z"), 0);
    EXPECT_LT(ComparePaths("z:\\z", "\\\\srv\\a"), 0);
    EXPECT_LT(ComparePaths("\\\\a\\x", "\\\\B\\x"), 0);
}

// Only ComparePathsNoCase makes a separator sort before every other character, so a folder's
// contents come before a sibling sharing its prefix.
TEST(ComparePathsNoCase, DirectorySortsBeforeItsContents) {
    // '-' (0x2D) sorts before '\' normally; as byte 1 the separator wins.
    EXPECT_GT(ComparePaths("c:\\a\\b", "c:\\a-b"), 0);
    EXPECT_LT(ComparePathsNoCase("c:\\a\\b", "c:\\a-b"), 0);
    EXPECT_LT(ComparePathsNoCase("c:/A/b", "C:\\a-b"), 0);
    EXPECT_EQ(ComparePathsNoCase("c:/a/b", "C:\\A\\B"), 0);
}

// Plain ASCII paths are compared in place, others through the code page: a
// pair differing before either ends orders the same with a non-ASCII tail.
TEST(ComparePathsNoCase, AsciiAndCodePagePathsOrderAlike) {
    const std::pair<const char*, const char*> pairs[] = {
        {"c:\\a\\b", "c:\\a-b"}, {"C:\\Data\\x", "c:\\data\\y"}, {"c:/A/b", "C:\\a-c"},
        {"c:\\Z", "c:\\a"},       {"c:\\a_", "c:\\A^"},             {"c:\\m\x01", "c:\\m\\"},
    };
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const auto& [a, b] : pairs) {
        // The tail's byte above 0x7F sends the comparison through the code page. Adding it to both
        // sides must keep the sign, and swapping the sides must negate it.
        const std::string tail = "\xE9x";
        for (bool separatorsFirst : {false, true}) {
            auto compare = separatorsFirst ? ComparePathsNoCase : ComparePaths;
            EXPECT_EQ(sign(compare(a, b)), sign(compare(a + tail, b + tail))) << a << " vs " << b;
            EXPECT_EQ(sign(compare(a, b)), -sign(compare(b, a))) << a << " vs " << b;
        }
    }
    // Case and slash folding still apply to the ASCII part of a path that holds a non-ASCII byte.
    EXPECT_EQ(ComparePathsNoCase("C:\\DATA\\\xE9", "c:/data/\xE9"), 0);
    EXPECT_EQ(ComparePathsNoCase("C:\\DATA\\E", "c:/data/e"), 0);
}

// A sort key orders as ComparePaths does, whichever way each side is compared
// (bytes, ASCII folding or the code page).
TEST(PathSortKey, OrdersAsComparePaths) {
    // Every pair is checked, including the empty path, a bare drive, accented upper and lower
    // forms, UNC paths, and "_", "^" and "`", which fall between the cases in ASCII.
    const char* const paths[] = {"C:\\DATA",  "c:\\data",  "C:\\DATA\\X", "C:\\DATA-1", "C:\\DATA B", "C:\\A_",
                                 "c:\\A^",    "C:\\a`",    "C:\\\xC9T\xC9", "c:\\\xE9t\xE9", "\\\\SRV\\A", "\\\\srv\\b",
                                 "C:\\",      "C:",         "",            "Z:\\Z",     "c:\\m\x01",  "C:\\M\\"};
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const char* a : paths)
        for (const char* b : paths)
            EXPECT_EQ(sign(CPathSortKey(a).Compare(CPathSortKey(b))), sign(ComparePaths(a, b))) << a << " vs " << b;
}

// The base may or may not end in a separator, and ".." stops at the root, so three levels up from
// C:\a gives C:\x. A path with its own drive ignores the base, a rooted path takes the base's
// drive, and a UNC path keeps server and share.
TEST(NormalizeWindowsPath, RelativeRootedAndDots) {
    EXPECT_EQ(NormalizeWindowsPath("..\\target", "C:\\links\\sub\\"), "C:\\links\\target");
    EXPECT_EQ(NormalizeWindowsPath(".\\t\\.\\x", "C:\\l"), "C:\\l\\t\\x");
    EXPECT_EQ(NormalizeWindowsPath("D:\\abs\\..\\p", "C:\\l\\"), "D:\\p");
    EXPECT_EQ(NormalizeWindowsPath("\\rooted", "E:\\l\\"), "E:\\rooted");
    EXPECT_EQ(NormalizeWindowsPath("..\\..\\..\\x", "C:\\a\\"), "C:\\x");
    EXPECT_EQ(NormalizeWindowsPath("\\\\srv\\sh\\a\\..\\b", "C:\\"), "\\\\srv\\sh\\b");
}

// Builds a reparse buffer the way FSCTL_GET_REPARSE_POINT returns it.
std::vector<uint8_t> ReparseBuffer(uint32_t tag, const std::u16string& subst, const std::u16string& print,
                                   uint32_t flags = 0) {
    // A symbolic link has a 4-byte flags field after the name fields, which the data length
    // counts: 12 bytes instead of 8.
    const bool symlink = tag == kReparseTagSymlink;
    std::vector<uint8_t> path;
    auto put16 = [](std::vector<uint8_t>& v, uint16_t x) {
        v.push_back(static_cast<uint8_t>(x));
        v.push_back(static_cast<uint8_t>(x >> 8));
    };
    auto put32 = [&](std::vector<uint8_t>& v, uint32_t x) {
        put16(v, static_cast<uint16_t>(x));
        put16(v, static_cast<uint16_t>(x >> 16));
    };
    // Names are little-endian UTF-16, each followed by a zero. The print offset starts after the
    // substitute name's terminator, and the stored lengths exclude terminators.
    for (char16_t c : subst) put16(path, c);
    put16(path, 0);
    const uint16_t printOff = static_cast<uint16_t>(path.size());
    for (char16_t c : print) put16(path, c);
    put16(path, 0);
    std::vector<uint8_t> buf;
    // Byte layout: tag at 0, data length at 4, reserved at 6, substitute offset at 8, substitute
    // length at 10, print offset at 12 and print length at 14.
    put32(buf, tag);
    put16(buf, static_cast<uint16_t>(path.size() + (symlink ? 12 : 8)));
    put16(buf, 0);
    put16(buf, 0);
    put16(buf, static_cast<uint16_t>(subst.size() * 2));
    put16(buf, printOff);
    put16(buf, static_cast<uint16_t>(print.size() * 2));
    if (symlink) put32(buf, flags);
    buf.insert(buf.end(), path.begin(), path.end());
    return buf;
}

// A device name matches whole and in any case, with trailing blanks or dots and any extension, and
// superscript 1 to 3 count as COM and LPT digits. A name that is not storable may be a device,
// hold a reserved or control character, be only dots and blanks, or exceed 255 characters.
TEST(FileNames, DevicesAndNamesTheSystemRefuses) {
    struct Case {
        std::wstring name;
        bool device;
        bool storable;
    } const cases[] = {
        {L"scan", false, true},
        {L"scan.xsf", false, true},
        {L"CON", true, false},
        {L"con", true, false},
        {L"Prn.xsf", true, false},
        {L"aux.a.b", true, false},
        {L"NUL ", true, false},
        {L"nul .txt", true, false},
        {L"COM1.", true, false},
        {L"com9.xsf", true, false},
        {L"LPT1..", true, false},
        {L"lpt\u00B9", true, false},
        {L"COM\u00B3.xsf", true, false},
        {L"CONIN$", true, false},
        {L"conout$.log", true, false},
        // Not devices: other digits, more letters, the name elsewhere.
        {L"COM0", false, true},
        {L"COM10", false, true},
        {L"LPT", false, true},
        {L"CONSOLE", false, true},
        {L"xCON", false, true},
        {L"CON_", false, true},
        {L"a.CON", false, true},
        {L" CON", false, true},
        // Characters no file name may hold.
        {L"a<b", false, false},
        {L"a>b", false, false},
        {L"a*", false, false},
        {L"a?", false, false},
        {L"a|b", false, false},
        {L"a\"b", false, false},
        {L"a:b", false, false},
        {L"a/b", false, false},
        {L"a\\b", false, false},
        {L"a\tb", false, false},
        {std::wstring(L"a\x01" L"b"), false, false},
        {L"a\x1F", false, false},
        // Only dots and blanks, or nothing.
        {L"", false, false},
        {L".", false, false},
        {L". .", false, false},
        {L".pc1", false, true},
        // The component limit.
        {std::wstring(255, L'n'), false, true},
        {std::wstring(256, L'n'), false, false},
    };
    for (const Case& c : cases) {
        // Narrowed by truncating each wide character; used only in failure messages.
        const std::string shown(c.name.begin(), c.name.end());
        EXPECT_EQ(IsDeviceFileName(c.name), c.device) << shown;
        EXPECT_EQ(IsStorableFileName(c.name), c.storable) << shown;
    }
}

// The prefix is added from 248 characters on: "C:\" plus 244 letters is 247 characters and stays
// plain. A prefixed path has its slashes turned to backslashes, and a UNC path takes the
// "\\?\UNC\" form.
TEST(LongPathForm, PrefixOnlyWhereThePlainFormEnds) {
    const std::wstring name(240, L'n');
    const std::wstring shortPath = L"C:\\dir\\scan.xsf";
    EXPECT_EQ(LongPathForm(shortPath), shortPath);
    EXPECT_EQ(LongPathForm(L"C:\\" + std::wstring(244, L'n')), L"C:\\" + std::wstring(244, L'n'));  // 247 characters
    EXPECT_EQ(LongPathForm(L"C:\\" + std::wstring(245, L'n')), L"\\\\?\\C:\\" + std::wstring(245, L'n'));
    EXPECT_EQ(LongPathForm(L"C:\\dir\\" + name + L".xsf"), L"\\\\?\\C:\\dir\\" + name + L".xsf");
    EXPECT_EQ(LongPathForm(L"c:/dir/" + name + L".xsf"), L"\\\\?\\c:\\dir\\" + name + L".xsf");
    EXPECT_EQ(LongPathForm(L"\\\\srv\\share\\" + name), L"\\\\?\\UNC\\srv\\share\\" + name);
    EXPECT_EQ(LongPathForm(L"//srv/share/" + name), L"\\\\?\\UNC\\srv\\share\\" + name);
    // Already in the long form, relative, rooted without a drive, a device path: unchanged.
    EXPECT_EQ(LongPathForm(L"\\\\?\\C:\\" + name), L"\\\\?\\C:\\" + name);
    EXPECT_EQ(LongPathForm(L"dir\\" + name), L"dir\\" + name);
    EXPECT_EQ(LongPathForm(L"\\dir\\" + name), L"\\dir\\" + name);
    EXPECT_EQ(LongPathForm(L"\\\\.\\" + name), L"\\\\.\\" + name);
}

TEST(ReparseBuffer, MountPointTargets) {
    int32_t rel = -1;
    auto b = ReparseBuffer(kReparseTagMountPoint, u"\\??\\c:\\Target\\Dir", u"");
    EXPECT_EQ(ReparseTargetFromBuffer(b.data(), b.size(), "C:\\link", rel), "C:\\Target\\Dir");
    EXPECT_EQ(rel, 0);
    b = ReparseBuffer(kReparseTagMountPoint, u"\\??\\x:\\ignored", u"D:\\Printed");
    EXPECT_EQ(ReparseTargetFromBuffer(b.data(), b.size(), "C:\\link", rel), "D:\\Printed");
    // A volume mount point has no drive-letter target.
    b = ReparseBuffer(kReparseTagMountPoint, u"\\??\\Volume{1234-5678}\\", u"");
    EXPECT_EQ(ReparseTargetFromBuffer(b.data(), b.size(), "C:\\mnt", rel), "");
}

// Flag 1 marks a relative target, joined to the link's folder: "..\data\file.txt" from
// C:\top\links\f.lnk gives C:\top\data\file.txt. ParseReparseBuffer keeps the raw substitute name
// with its prefix.
TEST(ReparseBuffer, SymbolicLinksAreMadeAbsoluteAgainstTheLinkFolder) {
    int32_t rel = -1;
    auto b = ReparseBuffer(kReparseTagSymlink, u"..\\data\\file.txt", u"..\\data\\file.txt", 1);
    EXPECT_EQ(ReparseTargetFromBuffer(b.data(), b.size(), "C:\\top\\links\\f.lnk", rel), "C:\\top\\data\\file.txt");
    EXPECT_EQ(rel, 1);
    b = ReparseBuffer(kReparseTagSymlink, u"\\??\\C:\\abs", u"C:\\abs");
    EXPECT_EQ(ReparseTargetFromBuffer(b.data(), b.size(), "D:\\l", rel), "C:\\abs");
    SReparseData d;
    ASSERT_TRUE(ParseReparseBuffer(b.data(), b.size(), d));
    EXPECT_EQ(d.substituteName, L"\\??\\C:\\abs");
    EXPECT_EQ(d.flags, 0u);
}

TEST(ReparseBuffer, HostileBuffersAreRejected) {
    int32_t rel = -1;
    auto good = ReparseBuffer(kReparseTagSymlink, u"target", u"target");
    // Every truncation fails cleanly (the names no longer fit).
    for (size_t n = 0; n < good.size() - 2; ++n) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
        EXPECT_EQ(ReparseTargetFromBuffer(cut.data(), cut.size(), "C:\\l", rel), "") << n;
    }
    // A name offset far outside the buffer.
    auto bad = good;
    // Sets the print-name offset to 0xFFF0.
    bad[12] = 0xF0;
    bad[13] = 0xFF;
    SReparseData d;
    EXPECT_FALSE(ParseReparseBuffer(bad.data(), bad.size(), d));
    // A data length larger than the buffer is clipped to the buffer.
    bad = good;
    // Sets the data length to 0xFFFF.
    bad[4] = 0xFF;
    bad[5] = 0xFF;
    EXPECT_TRUE(ParseReparseBuffer(bad.data(), bad.size(), d));
    // An odd name length.
    bad = good;
    // Sets the substitute-name length to 3 bytes, which is not a whole number of UTF-16 units.
    bad[10] = 3;
    EXPECT_FALSE(ParseReparseBuffer(bad.data(), bad.size(), d));
    // Other tags carry no target.
    auto other = ReparseBuffer(0x80000017u, u"x", u"x");
    // A tag other than the mount-point and symlink tags gives no target, and so does a null
    // buffer.
    EXPECT_EQ(ReparseTargetFromBuffer(other.data(), other.size(), "C:\\l", rel), "");
    EXPECT_EQ(ReparseTargetFromBuffer(nullptr, 0, "C:\\l", rel), "");
}

// A reparse point that named no target: a link the walk must not enter, or
// a folder of another kind that it walks.
TEST(ReparseBuffer, WhichPointsWithoutATargetAreLinksAllTheSame) {
    const std::vector<uint8_t> empty;
    const struct {
        const char* what;
        std::vector<uint8_t> buffer;
        bool unreadable;
    } cases[] = {
        {"data not read", empty, true},
        {"cut header", {0x03, 0x00}, true},
        {"symbolic link without a name", ReparseBuffer(kReparseTagSymlink, u"", u""), true},
        {"junction without a name", ReparseBuffer(kReparseTagMountPoint, u"", u""), true},
        {"another name surrogate (a host's own link)", ReparseBuffer(0xA000001Du, u"x", u"x"), true},
        {"a volume mounted on a folder", ReparseBuffer(kReparseTagMountPoint, u"\\??\\Volume{1234-5678}\\", u""),
         false},
        {"a cloud placeholder", ReparseBuffer(0x9000001Au, u"", u""), false},
        {"a deduplicated file", ReparseBuffer(0x80000013u, u"", u""), false},
    };
    // A null pointer stands in for the empty buffer, so "data not read" is tested with no data at
    // all.
    for (const auto& c : cases)
        EXPECT_EQ(IsUnreadableLink(c.buffer.empty() ? nullptr : c.buffer.data(), c.buffer.size()), c.unreadable)
            << c.what;
}

// A fake file system of links for OSRealPath.
std::map<std::string, std::string> g_Links;
bool FakeLookup(const std::string& path, std::string& target) {
    auto it = g_Links.find(path);
    if (it == g_Links.end()) return false;
    target = it->second;
    return true;
}

// Each test resolves only the links in g_Links, and the real hook is put back after.
class RealPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_Links.clear();
        m_Saved = g_pfnLookupLink;
        g_pfnLookupLink = FakeLookup;
    }
    void TearDown() override { g_pfnLookupLink = m_Saved; }
    LinkLookupFn m_Saved = nullptr;
};

// Doubled and trailing separators are dropped, and a UNC path without links is kept as written.
TEST_F(RealPathTest, PlainPathIsKept) {
    std::string r;
    ASSERT_TRUE(OSRealPath("C:\\a\\\\b\\", r));
    EXPECT_EQ(r, "C:\\a\\b");
    ASSERT_TRUE(OSRealPath("\\\\srv\\share\\x", r));
    EXPECT_EQ(r, "\\\\srv\\share\\x");
}

// Prefixes are resolved in turn: C:\j becomes D:\real, D:\real\inner becomes E:\deep, and the rest
// is appended.
TEST_F(RealPathTest, LinksAnywhereInThePathAreFollowed) {
    g_Links["C:\\j"] = "D:\\real";
    g_Links["D:\\real\\inner"] = "E:\\deep";
    std::string r;
    ASSERT_TRUE(OSRealPath("C:\\j\\inner\\file.txt", r));
    EXPECT_EQ(r, "E:\\deep\\file.txt");
}

// The output keeps its old value on failure. Debug logging is on so the recursion message can be
// read from the buffered log before logging stops.
TEST_F(RealPathTest, SelfLoopFailsAfterTenLevels) {
    g_Links["C:\\loop"] = "C:\\loop";
    FILE* console = tmpfile();
    CScanLogger* logger = StartLogging(false, console);
    SetLogLevel(kScanLogDebug);
    std::string r = "unchanged";
    EXPECT_FALSE(OSRealPath("C:\\loop\\x", r));
    EXPECT_EQ(r, "unchanged");
    const std::string log = logger->BufferedText();
    SetLogLevel(kScanLogOff);
    StopLogging();
    fclose(console);
    EXPECT_NE(log.find("OSRealPath: Too many levels of recursion."), std::string::npos) << log;
}

// An empty target leaves that component unchanged.
TEST_F(RealPathTest, ReparsePointWithoutTargetIsKeptAsIs) {
    g_Links["C:\\odd"] = "";
    std::string r;
    ASSERT_TRUE(OSRealPath("C:\\odd\\f", r));
    EXPECT_EQ(r, "C:\\odd\\f");
}

std::string FakeEnv(const std::string& name) { return name == "TEMP" ? "X:\\tmp" : ""; }

// Entries are indexed from 0, negative or oversized indices give nullptr, and each entry holds
// "=". GetTempDirFromEnv reads TEMP through the hook.
TEST(Environment, ReplaceableFunctions) {
    EXPECT_NE(g_pfnGetEnvEntry(0), nullptr);
    EXPECT_EQ(g_pfnGetEnvEntry(-1), nullptr);
    EXPECT_EQ(g_pfnGetEnvEntry(1 << 30), nullptr);
    EXPECT_NE(std::strchr(g_pfnGetEnvEntry(0), '='), nullptr);
    EXPECT_EQ(GetProcessEnvVar("TM_SURELY_UNSET_VARIABLE"), "");
    GetEnvVarFn saved = g_pfnGetEnvVar;
    g_pfnGetEnvVar = FakeEnv;
    EXPECT_EQ(GetTempDirFromEnv(), "X:\\tmp");
    g_pfnGetEnvVar = saved;
}

std::string FakeUserEnv(const std::string& name) {
    if (name == "TEMP") return "X:\\tmp";
    if (name == "user") return "ann";
    return "";
}

// "%NAME%" as the system expands it, from the environment the hook reads.
TEST(Environment, ReferencesAreExpandedFromTheHooksEnvironment) {
    // An unknown name keeps its signs, and a lone "%" stays. In "%%TEMP%" the first sign stays and
    // the rest expands, and "$" forms are left alone.
    const struct {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"%TEMP%\\scans", "X:\\tmp\\scans"},
        {"%temp%%user%", "X:\\tmpann"},  // names are the hook's to match
        {"C:\\%user%\\%TEMP%", "C:\\ann\\X:\\tmp"},
        {"%UNSET%\\x", "%UNSET%\\x"},
        {"%UNSET%user%", "%UNSETann"},  // the closing sign may open the next
        {"100%", "100%"},
        {"%%TEMP%", "%X:\\tmp"},
        {"$TEMP\\${TEMP}", "$TEMP\\${TEMP}"},
        {"", ""},
    };
    GetEnvVarFn saved = g_pfnGetEnvVar;
    // This hook maps lower-case "temp" to TEMP, which is why the second row expands.
    g_pfnGetEnvVar = [](const std::string& name) { return FakeUserEnv(name == "temp" ? "TEMP" : name); };
    for (const auto& c : cases) EXPECT_EQ(ExpandEnvironmentReferences(c.text), c.expanded) << c.text;
    g_pfnGetEnvVar = saved;
}

}  // namespace
