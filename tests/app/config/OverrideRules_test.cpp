#include <gtest/gtest.h>

#include <chrono>

#include "app/config/OverrideRules.h"
#include "app/config/ScanConfiguration.h"
#include "core/CodePage.h"
#include "core/ScanLogger.h"
#include "support/ActiveCodePageText.h"
#include "support/TestSupport.h"

namespace {

#ifdef _WIN32
const std::string S = "\\";
#else
const std::string S = "/";
#endif

TEST(OverrideRules, SectionsKeysAndComments) {
    CScanConfiguration config;
    config.m_OverrideIni =
        "dir = ignored before any section\r\n"
        "[ include ]\r\n"
        "fs = ntfs\n"
        "dir = C:" + S + "data\n"
        "# comment\n; comment\n"
        "no equals sign\n"
        "other = x\n"
        "[Include]\n"
        "dir = C:" + S + "ignored\n"
        "[exclude]\n"
        "  dir  =  C:" + S + "data" + S + "old" + S + "  \n"
        "file = *.tmp\n"
        "fs = nfs\n"
        "[include]\n";
    tmtest::TempDir dir;
    std::string ini = dir.File("override.ini");
    // The file starts in no section again: this line is ignored.
    tmtest::WriteFileText(ini, "dir = D:" + S + "x\n[exclude]\nfile=*.bak\n");
    COverrideRules rules(config, ini);

    EXPECT_EQ(rules.GetIncludeFileSystems(), std::vector<std::string>{"ntfs"});
    EXPECT_EQ(rules.GetExcludeFileSystems(), std::vector<std::string>{"nfs"});
    EXPECT_EQ(rules.GetExcludeFiles(), (std::vector<std::string>{"*.tmp", "*.bak"}));
    EXPECT_EQ(rules.GetIncludeDirs(), "C:" + S + "data;");
    ASSERT_EQ(rules.GetDirRules().size(), 2u);
    EXPECT_EQ(rules.GetDirRules()[0].text, "C:" + S + "data" + S + "old" + S);  // longest first, unchanged
    EXPECT_EQ(rules.GetDirRules()[0].exclude, 1u);
    ASSERT_TRUE(config.m_StoreCriteria);
    ASSERT_EQ(config.m_StoreCriteria->size(), 1u);
    EXPECT_EQ((*config.m_StoreCriteria)[0]->m_DirName, "C:" + S + "data" + S + "old");
}

TEST(OverrideRules, DirectoryTests) {
    CScanConfiguration config;
    config.m_OverrideIni = "[include]\ndir=C:" + S + "data\n[exclude]\ndir=C:" + S + "data" + S + "old\n";
    tmtest::TempDir dir;
    COverrideRules rules(config, dir.File("none.ini"));
    struct Case {
        std::string path;
        bool excluded, included;
    } const cases[] = {
        {"C:" + S + "data" + S + "old", true, false},
        {"C:" + S + "data" + S + "OLD" + S + "x" + S + "y", true, false},
        {"C:" + S + "data" + S + "new", false, false},
        {"C:" + S + "data", false, true},
        {"C:" + S + "DATA", false, true},
        {"C:", false, true},
        {"C:" + S + "dat", false, false},
        {"E:" + S + "other", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rules.IsDirExcluded(c.path), c.excluded) << c.path;
        EXPECT_EQ(rules.IsDirIncluded(c.path), c.included) << c.path;
    }
}

TEST(OverrideRules, FileEncodings) {
    tmtest::TempDir dir;
    std::string ini = dir.File("override.ini");
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string utf16 = "\xFF\xFE";
    for (char ch : std::string("[exclude]\r\nfile=*.log\r\n")) {
        utf16 += ch;
        utf16 += '\0';
    }
    const Case cases[] = {
        {"utf-8", "[exclude]\nfile=*.log\n"},
        {"utf-8 with bom", "\xEF\xBB\xBF[exclude]\nfile=*.log\n"},
        {"utf-16 with bom", utf16},
    };
    for (const Case& c : cases) {
        tmtest::WriteFileBytes(ini, c.bytes.data(), c.bytes.size());
        CScanConfiguration config;
        COverrideRules rules(config, ini);
        EXPECT_EQ(rules.GetExcludeFiles(), std::vector<std::string>{"*.log"}) << c.name;
    }
    // Garbage and a missing file are no errors.
    std::string junk = "\xFE\xFF\x00";
    tmtest::WriteFileBytes(ini, junk.data(), junk.size());
    CScanConfiguration config;
    COverrideRules garbage(config, ini);
    EXPECT_TRUE(garbage.GetDirRules().empty());
    COverrideRules missing(config, dir.File("missing.ini"));
    EXPECT_TRUE(missing.GetExcludeFiles().empty());
}

std::string Utf16(const std::wstring& text, bool littleEndian) {
    std::string bytes;
    for (wchar_t c : text) {
        const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>((c >> 8) & 0xFF);
        bytes += littleEndian ? std::string{lo, hi} : std::string{hi, lo};
    }
    return bytes;
}

// A file with no byte-order mark that is not UTF-8 is in the active code
// page, as the system's editor saves "ANSI" text; marked text is read as
// marked.
TEST(OverrideRules, FolderNamesReachTheRulesInTheActiveCodePage) {
    const tmtest::CodePageName* name = tmtest::ActiveCodePageName();
    ASSERT_NE(name, nullptr) << "no name for code page " << GetActiveCodePage() << ", or not the one asked for";
    const std::wstring text = L"[exclude]\r\ndir=E:" + std::wstring(1, S[0]) + name->wide + L"\r\n";
    const std::string utf8 = WideToUtf8(text);
    const struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + utf8},
        {"UTF-16LE with a byte-order mark", "\xFF\xFE" + Utf16(text, true)},
        {"UTF-16BE with a byte-order mark", "\xFE\xFF" + Utf16(text, false)},
        {"UTF-8", utf8},
        {"the code page", "[exclude]\r\ndir=E:" + S + name->bytes + "\r\n"},
    };
    for (const Case& c : cases) {
        tmtest::TempDir dir;
        const std::string ini = dir.File("override.ini");
        tmtest::WriteFileBytes(ini, c.bytes.data(), c.bytes.size());
        CScanConfiguration config;
        COverrideRules rules(config, ini);
        ASSERT_EQ(rules.GetDirRules().size(), 1u) << c.what;
        EXPECT_EQ(rules.GetDirRules()[0].text, "E:" + S + name->bytes) << c.what << " in code page " << name->codePage;
    }
}

std::string Utf16Le(const std::string& ascii) { return Utf16(std::wstring(ascii.begin(), ascii.end()), true); }

// A file the encoding detection cannot read must not be ignored silently.
TEST(OverrideRules, UnreadableIniFileIsReported) {
    const std::string text = "[exclude]\r\nfile=*.bak\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        bool applied;
    } cases[] = {
        {"UTF-8", text, true},
        {"UTF-16 with a byte-order mark", "\xFF\xFE" + Utf16Le(text), true},
        {"UTF-16 without a byte-order mark", Utf16Le(text), false},
        {"UTF-16 of odd length", "\xFF\xFE" + Utf16Le(text) + "x", false},
        {"marked as UTF-8 but not UTF-8", "\xEF\xBB\xBF" + text + "\xC3", false},
    };
    for (const Case& c : cases) {
        CScanLogger* logger = StartLogging(false);
        tmtest::TempDir dir;
        const std::string ini = dir.File("override.ini");
        tmtest::WriteFileBytes(ini, c.bytes.data(), c.bytes.size());
        CScanConfiguration config;
        COverrideRules rules(config, ini);
        const std::string log = logger->BufferedText();
        StopLogging();
        EXPECT_EQ(rules.GetExcludeFiles(), c.applied ? std::vector<std::string>{"*.bak"} : std::vector<std::string>{})
            << c.what;
        EXPECT_EQ(log.find("Warning: COverrideRules::ReadIniFile: " + ini) != std::string::npos, !c.applied)
            << c.what << "\n" << log;
    }
}

// Seconds to build the rules from count directory lines of varied lengths.
double BuildRules(int count, CScanConfiguration& config, std::vector<COverrideRules::DirRule>& rules) {
    std::string text = "[exclude]\n";
    for (int i = 0; i < count; ++i)
        text += (i % 3 ? "dir=C:" : "[include]\ndir=C:") + S + std::string(static_cast<size_t>(i % 7), 'd') + std::to_string(i) +
                "\n[exclude]\n";
    config.m_OverrideIni = text;
    tmtest::TempDir dir;
    const auto start = std::chrono::steady_clock::now();
    COverrideRules built(config, dir.File("none.ini"));
    rules = built.GetDirRules();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Eight times the lines may take about eight times as long, not sixty-four.
TEST(OverrideRules, ManyLinesBuildInLinearTime) {
    std::vector<COverrideRules::DirRule> rules;
    CScanConfiguration warm, small, large;
    BuildRules(1000, warm, rules);
    const double smallSeconds = BuildRules(5000, small, rules);
    const double largeSeconds = BuildRules(40000, large, rules);
    ASSERT_EQ(rules.size(), 40000u);
    for (size_t i = 1; i < rules.size(); ++i) ASSERT_GE(rules[i - 1].text.size(), rules[i].text.size()) << i;
    // Equal lengths keep their order of arrival.
    EXPECT_EQ(rules.back().text, "C:" + S + "7");
    // Every third line is an exclusion; the last one added stands first.
    ASSERT_TRUE(large.m_StoreCriteria);
    EXPECT_EQ(large.m_StoreCriteria->size(), 26666u);
    EXPECT_EQ(large.m_StoreCriteria->front()->m_DirName, "C:" + S + "39998");
    EXPECT_LT(largeSeconds, 24 * smallSeconds + 0.3) << smallSeconds << " s, " << largeSeconds << " s";
}

}  // namespace
