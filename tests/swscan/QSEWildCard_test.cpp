/*
 * Checks the single-pattern matcher and the ";"-separated list matcher. The tests cover a table of
 * names through the guarded Match and the mode each pattern selects. They also cover how a list
 * splits into patterns, how a name is upper-cased and split at its last dot, and that a list
 * agrees with its patterns taken one by one. A last test checks that a long name against many
 * stars still returns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/TextHelpers.h"
#include "swscan/QSEMultiWildCard.h"
#include "swscan/QSEWildCard.h"

namespace {

struct MatchCase {
    const char* pattern;
    const char* name;
    bool match;
};

// Guarded matching (Match) through the single or the multi matcher, as the
// configuration builds them: a ";" in the text makes a list.
bool GuardedMatch(const std::string& pattern, const std::string& name) {
    // A ";" anywhere selects the list matcher, so a single pattern never sees one.
    if (pattern.find(';') != std::string::npos) return CQSEMultiWildCard(pattern).Match(name);
    return CQSEWildCard(pattern).Match(name);
}

// Name and extension match separately: "read*" rejects "readme.txt" and "*." accepts only names
// without an extension, while "*" and "*.*" accept any name. The guarded Match rejects the empty
// name, and a name starting with byte 0xFF even against "*".
TEST(QSEWildCard, MatchTable) {
    const MatchCase cases[] = {
        {"*", "readme", true},
        {"*", "a.b.c", true},
        {"*.*", "readme", true},
        {"*.*", "SETUP.EXE", true},
        {"*.exe", "SETUP.EXE", true},
        {"*.exe", "a.b.exe", true},
        {"*.exe", "exe", false},
        {"*.exe", "readme", false},
        {"*.exe", "setup.exe.bak", false},
        {"read*", "README", true},
        {"read*", "readme", true},
        {"read*", "readme.txt", false},
        {"READ*", "readme", true},
        {"*.EXE", "setup.exe", true},
        {"S?TUP.*", "setup.ini", true},
        {"setup.exe", "SETUP.EXE", true},
        {"setup.exe", "setup.ex", false},
        {"s?tup.*", "SETUP.ini", true},
        {"s?tup.*", "stup.ini", false},
        {"*a*b*c", "xxaxxbxxc", true},
        {"*a*b*c", "xxaxxcxxb", false},
        {"[ab].txt", "[ab].txt", true},
        {"[ab].txt", "a.txt", false},
        // A backslash escapes the star, so the pattern is compared plainly.
        {"dir\\*.txt", "DIR\\*.TXT", true},
        {"dir\\*.txt", "dir\\x.txt", false},
        {"a\\b*", "A\\Bcd", true},
        {"*.exe;*.dll", "kernel32.DLL", true},
        {"*.exe;*.dll", "app.exe", true},
        {"*.exe;*.dll", "app.sys", false},
        {"*.exe;;*.dll", "app.dll", true},
        {"*.exe;;*.dll", "", false},
        // Name parts of stars only, and extensions with and without wildcards.
        {"**.exe", "a.exe", true},
        {"**.exe", ".exe", true},
        {"a*.exe", "abc.exe", true},
        {"a*.exe", "bc.exe", false},
        {"*.e?e", "a.EXE", true},
        {"*.e?e", "a.ex", false},
        {"*.ex*", "a.exe", true},
        {"*.", "readme", true},
        {"*.", "a.txt", false},
        {"*.exe", "a.exee", false},
        {"*", "\xFF" "abc", false},
        {"*", "", false},
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(GuardedMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

// A pattern whose only star is escaped is plain. Brackets or braces alone select wildcard mode,
// even though "[ab].txt" then matches only itself.
TEST(QSEWildCard, ModesFollowThePattern) {
    struct ModeCase {
        const char* pattern;
        CQSEWildCard::EMode mode;
    } const cases[] = {
        {"*", CQSEWildCard::kModeAll},          {"*.*", CQSEWildCard::kModeAll},
        {"setup.exe", CQSEWildCard::kModePlain}, {"a\\*b", CQSEWildCard::kModePlain},
        {"*.exe", CQSEWildCard::kModeWildcard},  {"[x]", CQSEWildCard::kModeWildcard},
        {"{x}", CQSEWildCard::kModeWildcard},
    };
    for (const ModeCase& c : cases) EXPECT_EQ(CQSEWildCard(c.pattern).GetMode(), c.mode) << c.pattern;
}

// An empty item, between ";;" or before a leading ";", counts as a pattern, while a trailing ";"
// adds none. The empty pattern matches the empty name only through the unguarded VMatch.
TEST(QSEWildCard, EmptyPatternInsideListMatchesOnlyEmptyName) {
    CQSEMultiWildCard list("*.exe;;*.dll");
    EXPECT_EQ(list.GetCount(), 3u);
    EXPECT_TRUE(list.VMatch(""));
    EXPECT_FALSE(list.Match(""));
    EXPECT_EQ(CQSEMultiWildCard("*.exe;").GetCount(), 1u);
    EXPECT_EQ(CQSEMultiWildCard(";*.exe").GetCount(), 2u);
}

// A leading dot leaves an empty name part, a trailing dot an empty extension, and "*" fills both
// parts.
TEST(QSEWildCard, UpperCaseNameSplitsAtTheLastDot) {
    const struct {
        const char* name;
        const char* namePart;
        const char* extensionPart;
    } cases[] = {
        {"setup.exe", "SETUP", "EXE"}, {"a.b.c", "A.B", "C"}, {"readme", "README", ""}, {"*", "*", "*"},
        {".profile", "", "PROFILE"},   {"trailing.", "TRAILING", ""}, {"", "", ""},     {"Mixed.Case", "MIXED", "CASE"},
    };
    for (const auto& c : cases) {
        const CUpperCaseName upper(c.name);
        EXPECT_EQ(upper.NamePart(), c.namePart) << c.name;
        EXPECT_EQ(upper.ExtensionPart(), c.extensionPart) << c.name;
    }
}

// A list shares one upper-cased name among its patterns: it must match
// exactly where one of its patterns on its own matches.
TEST(QSEWildCard, ListMatchesWhereOneOfItsPatternsMatches) {
    const char* const lists[] = {"*.exe;*.dll;*.sys;*.ocx;*.com", "setup.exe;s?tup.*;*", "read*;*.*;x",
                                 "[ab].txt;*.txt", "a\\*b;*b", ";*.x", "**.e?e;*.;a*.x*"};
    const char* const names[] = {"SETUP.EXE", "setup.ini", "kernel32.Dll", "readme", "README.TXT", "a.txt",
                                 "[ab].txt", "a\\*b", "xb", "x", "", "a.b.c.x", "exe", ".x"};
    for (const char* list : lists) {
        const CQSEMultiWildCard multi(list);
        std::vector<CQSEWildCard> singles;
        std::string text = list;
        // Splits the text as the list does: ";*.x" gives an empty pattern then "*.x", and "*.exe;"
        // gives only "*.exe".
        for (size_t start = 0; start < text.size();) {
            size_t semi = std::min(text.find(';', start), text.size());
            singles.emplace_back(text.substr(start, semi - start));
            start = semi + 1;
        }
        for (const char* name : names) {
            bool any = false;
            // VMatch is used on both sides, so the guard on empty names does not hide a
            // difference.
            for (const auto& single : singles) any = any || single.VMatch(name);
            EXPECT_EQ(multi.VMatch(name), any) << list << " vs " << name;
        }
    }
}

// Matches 20000 letters against eight stars; the check is that matching returns at all, failing
// when the final letter is missing.
TEST(QSEWildCard, LongNameDoesNotBlowUp) {
    std::string name(20000, 'a');
    EXPECT_FALSE(MatchWildcardNoCase("*a*a*a*a*a*a*a*b", name));
    EXPECT_TRUE(MatchWildcardNoCase("*a*a*a*a*a*a*a*a", name));
}

}  // namespace
