// The walk's lists, patterns and rules on code-page names: two folders whose
// names differ as characters are two folders, whatever a byte-wise upper case
// would make of their second bytes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/StoreCriteriaFlags.h"
#include "support/DoubleByteCodePage.h"
#include "swscan/DirScanList.h"
#include "swscan/QSEDirectoryEntry.h"
#include "swscan/QSEWildCard.h"
#include "swscan/SortedPathArray.h"
#include "swscan/StoreCriteria.h"
#include "swscan/StoreCriterion.h"

namespace {

const std::string kNetto = "\x83\x6C\x83\x62\x83\x67";  // ネット
const std::string kKitto = "\x83\x4C\x83\x62\x83\x67";  // キット
const std::string kSeru = "\x83\x5A\x81\x5B\x83\x8B";   // セール
const std::string kHoru = "\x83\x7A\x81\x5B\x83\x8B";   // ホール
const std::string kShiyo = "\x8E\x67\x97\x70";          // 使用
const std::string kZatsuyo = "\x8E\x47\x97\x70";        // 雑用
const std::string kShiryo = "\x8E\x91\x97\xBF";         // 資料
const std::string kHyo = "\x95\x5C";                    // 表

// 資料Ａ to 資料Ｅ: full-width Ａ-Ｅ are 82 60 to 82 64.
std::vector<std::string> Folders932() {
    std::vector<std::string> names;
    for (char c = '\x60'; c <= '\x64'; ++c) names.push_back(kShiryo + "\x82" + c);
    for (const std::string& n : {kNetto, kKitto, kSeru, kHoru, kShiyo, kZatsuyo}) names.push_back(n);
    return names;
}

std::unique_ptr<CQSEDirectoryEntry> Entry(const std::string& name, const CQSEPathNode* parent = nullptr) {
    auto entry = std::make_unique<CQSEDirectoryEntry>();
    entry->Init("E:", parent, name, "", "", -1, CffAttribFlags(), 0, 0);
    return entry;
}

TEST(CaseFoldWalk, EveryFolderOfADoubleByteCodePageHasItsOwnPlaceInTheList) {
    const tmtest::ScopedLeadBytes leadBytes(tmtest::IsLeadByte932);
    CDirScanList list;
    auto root = std::make_unique<CQSEDirectoryEntry>();
    root->InitialiseRootDir("E:");
    list.Add(std::move(root));
    const std::vector<std::string> names = Folders932();
    for (const std::string& name : names) {
        auto entry = Entry(name);
        bool inserted = false;
        list.FindOrAdd(entry, inserted);
        EXPECT_TRUE(inserted) << name;
    }
    ASSERT_EQ(list.GetCount(), static_cast<int32_t>(names.size() + 1));
    for (const std::string& name : names) {
        const int32_t at = list.Find(Entry(name)->GetPathSortKey());
        ASSERT_GE(at, 0) << name;
        EXPECT_EQ(list.GetAt(at)->GetFullPath(), "E:\\" + name);
    }
    // The same folder reached again, in other letters, is still found.
    auto again = Entry("x" + kNetto);
    bool inserted = false;
    list.FindOrAdd(again, inserted);
    auto upper = Entry("X" + kNetto);
    list.FindOrAdd(upper, inserted);
    EXPECT_FALSE(inserted);
}

TEST(CaseFoldWalk, PatternsAndRulesNameOnlyWhatTheySay) {
    const tmtest::ScopedLeadBytes leadBytes(tmtest::IsLeadByte932);
    // A file pattern, plain and with wildcards.
    const struct {
        std::string pattern, name;
        bool match;
    } patterns[] = {
        {kNetto + ".exe", kKitto + ".exe", false},
        {kNetto + ".EXE", kNetto + ".exe", true},
        {kNetto + "*.exe", kKitto + "x.exe", false},
        {"?" + kNetto.substr(2) + ".*", kKitto + ".ini", true},
        {kSeru + ".ini", kHoru + ".ini", false},
        {"*.ini", kHyo + ".ini", true},
        {"?.ini", kHyo + ".ini", true},
    };
    for (const auto& p : patterns) EXPECT_EQ(CQSEWildCard(p.pattern).VMatch(p.name), p.match) << p.pattern;

    // "Directory name contains" and "Directory name" store criteria.
    CStoreCriteriaFlags contains, named;
    contains.SetBit(CStoreCriterion::kDirectoryNameContains);
    named.SetBit(CStoreCriterion::kDirectoryName);
    named.SetBit(CStoreCriterion::kSubdirectories);
    const CStoreCriterion containsNetto(false, false, contains, "", kNetto, false);
    const CStoreCriterion belowNetto(false, false, named, "", "E:\\" + kNetto, false);
    const CStoreCriterion containsB(false, false, contains, "", "b", false);
    EXPECT_TRUE(CStoreCriteria::MatchesDirectory(containsNetto, "E:\\" + kNetto));
    EXPECT_FALSE(CStoreCriteria::MatchesDirectory(containsNetto, "E:\\" + kKitto));
    EXPECT_TRUE(CStoreCriteria::MatchesDirectory(belowNetto, "E:\\" + kNetto + "\\sub"));
    EXPECT_FALSE(CStoreCriteria::MatchesDirectory(belowNetto, "E:\\" + kKitto + "\\sub"));
    // ッ's second byte (0x62) is no "b".
    EXPECT_FALSE(CStoreCriteria::MatchesDirectory(containsB, "E:\\" + kNetto));

    // A selected folder is on the way only to itself and what lies below it.
    CSortedPathArray selected;
    selected.Add("E:\\" + kNetto + "\\x");
    EXPECT_EQ(selected.Match("E:\\" + kKitto), static_cast<uint32_t>(CSortedPathArray::kNoMatch));
    EXPECT_EQ(selected.Match("e:\\" + kNetto), static_cast<uint32_t>(CSortedPathArray::kOnTheWay));
    EXPECT_EQ(selected.Match("E:\\" + kNetto + "\\X"), static_cast<uint32_t>(CSortedPathArray::kExact));
}

}  // namespace
