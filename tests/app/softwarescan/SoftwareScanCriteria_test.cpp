// The file and store criteria tests of the software scan over configuration rules.
#include <gtest/gtest.h>

#include <initializer_list>

#include "swscan/FileCriteria.h"
#include "swscan/FileCriterion.h"
#include "swscan/StoreCriteria.h"
#include "swscan/StoreCriterion.h"

namespace {

// Sets each listed bit on a default-constructed flag set; an empty list leaves the set as
// constructed.
template <class Flags>
Flags MakeFlags(std::initializer_list<int32_t> bits) {
    Flags f;
    for (int32_t b : bits) f.SetBit(b);
    return f;
}

// The same helper for file attribute flags, which the attribute-based rules and the Hidden test
// read.
CffAttribFlags Attributes(std::initializer_list<int32_t> bits) {
    CffAttribFlags a;
    for (int32_t b : bits) a.SetBit(b);
    return a;
}

using FC = CFileCriterion;
using SC = CStoreCriterion;

// A directory rule: the file argument is false and the file pattern is empty.
std::unique_ptr<SC> DirRule(bool store, const std::string& dir, std::initializer_list<int32_t> bits) {
    return std::make_unique<SC>(store, false, MakeFlags<CStoreCriteriaFlags>(bits), "", dir, false);
}

// A file rule: the file argument is true and the directory name is empty.
std::unique_ptr<SC> FileRule(bool store, const std::string& pattern, std::initializer_list<int32_t> bits) {
    return std::make_unique<SC>(store, true, MakeFlags<CStoreCriteriaFlags>(bits), pattern, "", false);
}

}  // namespace

TEST(FileCriteriaTest, FirstDecidingCriterionSelects) {
    CFileCriteria::List list;
    list.push_back(std::make_unique<FC>("*.dll", MakeFlags<CFileCriteriaFlags>({FC::kEnabled, FC::kLimitBySize}), 1, 1000));
    list.push_back(std::make_unique<FC>("*.dll", MakeFlags<CFileCriteriaFlags>({}), 0, 0));
    list.push_back(std::make_unique<FC>("*.exe", MakeFlags<CFileCriteriaFlags>({FC::kEnabled, FC::kHidden}), 0, 0));
    list.push_back(std::make_unique<FC>("*.*", MakeFlags<CFileCriteriaFlags>({FC::kEnabled}), 0, 0));
    CFileCriteria criteria(&list);
    struct Case {
        const char* name;
        int64_t size;
        CffAttribFlags attributes;
        bool selected;
    } cases[] = {
        {"a.dll", 500, Attributes({}), true},
        {"a.dll", 2000, Attributes({}), false},  // falls through to the disabled rule, which decides
        {"a.exe", 5, Attributes({kAttrHidden}), true},
        {"a.txt", 5, Attributes({kAttrHidden}), false},  // only a rule with "Hidden" takes it
        {"a.txt", 5, Attributes({}), true},
        {"", 5, Attributes({}), false},
        {"\xFF.txt", 5, Attributes({}), false},
    };
    for (const auto& c : cases) {
        bool selected = false;
        // Evaluate returns 0 in every case here and reports its decision through selected.
        EXPECT_EQ(criteria.Evaluate(c.name, c.size, c.attributes, selected), 0);
        EXPECT_EQ(selected, c.selected) << c.name << " " << c.size;
    }
    bool selected = false;
    // With no list, nothing is selected.
    CFileCriteria(nullptr).Evaluate("a.txt", 1, Attributes({}), selected);
    EXPECT_FALSE(selected);
}

// A name rule with kSubdirectories excludes C:\Temp and every path below it regardless of case,
// but not C:\Temporary; kDirectoryNameContains finds cache anywhere in the path regardless of
// case; C:\Windows matches no excluding rule.
TEST(StoreCriteriaTest, DirectoryRules) {
    CStoreCriteria::List list;
    list.push_back(DirRule(false, "C:\\Temp", {SC::kDirectoryName, SC::kSubdirectories}));
    list.push_back(DirRule(false, "cache", {SC::kDirectoryNameContains}));
    list.push_back(FileRule(false, "*.*", {SC::kMatches}));
    list.push_back(DirRule(true, "*", {SC::kDirectoryName}));
    CStoreCriteria criteria(&list);
    struct Case {
        const char* path;
        bool excluded;
    } cases[] = {{"C:\\Temp", true},          {"c:\\temp\\sub\\deeper", true}, {"C:\\Temporary", false},
                 {"D:\\x\\MyCACHE\\y", true}, {"C:\\Windows", false}};
    for (const auto& c : cases) {
        // Starting from true shows that the call writes false when nothing excludes the path,
        // rather than leaving the value alone.
        bool excluded = true;
        criteria.IsDirectoryExcluded(c.path, excluded);
        EXPECT_EQ(excluded, c.excluded) << c.path;
    }
    bool excluded = true;
    // A null list excludes no directory.
    CStoreCriteria(nullptr).IsDirectoryExcluded("C:\\Temp", excluded);
    EXPECT_FALSE(excluded);
}

// PreCheckFile gives the decision available from name and attributes alone, before the content is
// identified.
TEST(StoreCriteriaTest, ListingTimeDecision) {
    CStoreCriteria::List list;
    list.push_back(FileRule(false, "*.tmp", {SC::kMatches}));
    list.push_back(FileRule(true, "", {SC::kExecutable}));
    list.push_back(FileRule(true, "*.txt", {SC::kMatches}));
    CStoreCriteria criteria(&list);
    struct Case {
        const char* name;
        bool member;
        bool storeByDefault;
        bool excluded;
    } cases[] = {
        {"a.tmp", false, true, true},
        {"a.exe", false, false, false},  // "Executable" leaves it to the test after identification
        {"a.txt", true, false, true},    // members pass over rules without "Files in archives"...
        {"a.tmp", true, true, false},    // ...and fall to the default
    };
    for (const auto& c : cases) {
        // Starting from the opposite of the expected value proves that every case writes the flag.
        bool excluded = !c.excluded;
        criteria.PreCheckFile("C:\\d", c.name, Attributes({}), c.storeByDefault, c.member, excluded);
        EXPECT_EQ(excluded, c.excluded) << c.name << " member " << c.member;
    }

    CStoreCriteria::List none;
    bool excluded = false;
    // With no rules the default decides: not storing by default excludes, storing by default does
    // not.
    CStoreCriteria(&none).PreCheckFile("C:\\d", "a.txt", Attributes({}), false, false, excluded);
    EXPECT_TRUE(excluded);
    CStoreCriteria(&none).PreCheckFile("C:\\d", "a.txt", Attributes({}), true, false, excluded);
    EXPECT_FALSE(excluded);

    CStoreCriteria::List attributeRule;
    // kExecutableAttribute is settled from the attribute flags at listing time: with the bit set
    // the file is stored, and without it the default, here to exclude, applies.
    attributeRule.push_back(FileRule(true, "", {SC::kExecutableAttribute}));
    CStoreCriteria byAttribute(&attributeRule);
    byAttribute.PreCheckFile("C:\\d", "x", Attributes({kAttrExecutable}), false, false, excluded);
    EXPECT_FALSE(excluded);
    byAttribute.PreCheckFile("C:\\d", "x", Attributes({}), false, false, excluded);
    EXPECT_TRUE(excluded);
}

TEST(StoreCriteriaTest, IdentifiedFileStages) {
    CStoreCriteria::List list;
    list.push_back(FileRule(true, "", {SC::kArchive, SC::kFilesInArchives}));
    list.push_back(FileRule(false, "*.zip", {SC::kMatches}));
    list.push_back(FileRule(true, "", {SC::kExecutable}));
    CStoreCriteria criteria(&list);
    // run passes the starting value in and returns what the call left there; the two fixed false
    // arguments are never varied in this test.
    auto run = [&](const char* name, bool archive, bool exe, bool member, int32_t stage, bool start) {
        bool excluded = start;
        EXPECT_EQ(criteria.IsFileExcluded("C:\\d", name, archive, exe, false, false, member, stage, excluded), 0);
        return excluded;
    };
    // A listed archive passes the "Files in archives" rule only at stage 0; at
    // stage 1 the name rule filters it.
    EXPECT_FALSE(run("a.zip", true, false, false, 0, true));
    // At stage 1 the archive rule no longer takes the file, so the *.zip rule excludes it even
    // from a start of false.
    EXPECT_TRUE(run("a.zip", true, false, false, 1, false));
    // After identification the kExecutable rule stores an executable, overriding a start of true.
    EXPECT_FALSE(run("a.exe", false, true, false, 1, true));
    // Nothing matches: the caller's starting value stays.
    EXPECT_TRUE(run("a.txt", false, false, false, 1, true));
    EXPECT_FALSE(run("a.txt", false, false, false, 1, false));
    // Members match only rules with "Files in archives".
    EXPECT_TRUE(run("in.exe", false, true, true, 1, true));
}
