/*
 * Checks how CDirScanList orders, finds, filters, prunes and hands out directory entries.
 * ListBuilder adds a root entry and then one entry per path, in the order given, and gives each a
 * full path under the root. The tests then read the list back by position through Paths and
 * IndexOf, so each expectation is about the sort order the list keeps. Entries built by
 * ListBuilder start out listed. Entries added directly with Init come out as pending in the
 * scan-state tests.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "swscan/DirScanList.h"
#include "swscan/QSEDirectoryEntry.h"
#include "swscan/QSEFileBasic.h"

namespace {

// Builds a list from paths below one root ("A\B"); entries whose name ends
// with "+" hold a record. Parents are made before their children.
struct ListBuilder {
    // The list owns the entries it is given. made keeps raw pointers to them in creation order,
    // and Find is its only reader; Find runs only in the constructor, before any test removes
    // entries.
    CDirScanList list;
    std::vector<CQSEDirectoryEntry*> made;

    // The root goes in first, so Paths always starts with the bare root path. For "A\B+" the '+'
    // is stripped and a record is added, the cut falls at 1, the parent is Find("C:", "A"), and
    // the leaf name is "B".
    explicit ListBuilder(const std::vector<std::string>& paths, const std::string& root = "C:") {
        auto rootEntry = std::make_unique<CQSEDirectoryEntry>();
        rootEntry->InitialiseRootDir(root);
        // Marking every built entry as listed leaves nothing pending, so FindNextPending only sees
        // entries that a test marks or adds itself.
        rootEntry->SetScanState(CQSEDirectoryEntry::kListed);
        made.push_back(rootEntry.get());
        list.Add(std::move(rootEntry));
        for (std::string path : paths) {
            bool withRecord = !path.empty() && path.back() == '+';
            if (withRecord) path.pop_back();
            size_t cut = path.rfind('\\');
            const CQSEPathNode* parent = nullptr;
            // Find compares full paths exactly, with case, so a parent prefix has to be written in
            // the same case as the path that made the parent; if the parent is missing, Find
            // returns nullptr and it is dereferenced.
            if (cut != std::string::npos) parent = Find(root, path.substr(0, cut))->GetPathNode();
            auto entry = std::make_unique<CQSEDirectoryEntry>();
            entry->Init(root, parent, cut == std::string::npos ? path : path.substr(cut + 1), "", "", -1,
                        CffAttribFlags(), 0, 0);
            entry->SetScanState(CQSEDirectoryEntry::kListed);
            if (withRecord) entry->AddRecord(std::make_unique<CQSEFileBasic>());
            made.push_back(entry.get());
            list.Add(std::move(entry));
        }
    }
    // Linear search over every entry made, comparing against root, a backslash and the relative
    // path.
    CQSEDirectoryEntry* Find(const std::string& root, const std::string& path) {
        for (CQSEDirectoryEntry* e : made)
            if (e->GetFullPath() == root + "\\" + path) return e;
        return nullptr;
    }
    // Full paths in list order, which is the order the list itself keeps.
    std::vector<std::string> Paths() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < list.GetCount(); ++i) out.push_back(list.GetAt(i)->GetFullPath());
        return out;
    }
    // Linear search by full path; -1 when no entry has that path.
    int32_t IndexOf(const std::string& full) const {
        for (int32_t i = 0; i < list.GetCount(); ++i)
            if (list.GetAt(i)->GetFullPath() == full) return i;
        return -1;
    }
};

// In ASCII ' ' is 0x20, '-' is 0x2D and 'B' is 0x42, all below '\' at 0x5C, so "A B", "A-1" and
// "AB" fall between "A" and its child "A\B".
TEST(DirScanList, OrderFoldsCaseAndPutsContinuedNamesBetweenParentAndChild) {
    ListBuilder b({"a", "a\\b", "A B", "aB", "A-1", "b"});
    // Upper-cased keys: "A B", "A-1" and "AB" sort below "A\".
    EXPECT_EQ(b.Paths(), (std::vector<std::string>{"C:\\", "C:\\a", "C:\\A B", "C:\\A-1", "C:\\aB", "C:\\a\\b",
                                                   "C:\\b"}));
    // The lookup folds case, so the key "C:\A\B" finds the entry built as "a\b"; a key with no
    // entry gives -1.
    EXPECT_EQ(b.list.Find(CPathSortKey("C:\\A\\B")), b.IndexOf("C:\\a\\b"));
    EXPECT_EQ(b.list.Find(CPathSortKey("C:\\A\\C")), -1);
}

// HasChildAfter has to look past siblings whose names only extend the parent's name, and must not
// take such a sibling for a child.
TEST(DirScanList, ChildAfterIsFoundPastEntriesThatContinueTheName) {
    ListBuilder b({"a", "a\\b", "A B", "aB", "c", "cd"});
    struct Case {
        const char* path;
        bool hasChild;
    } cases[] = {
        {"C:\\a", true},     // its child sorts after "A B" and "aB"
        {"C:\\A B", false},
        {"C:\\aB", false},
        {"C:\\a\\b", false},
        {"C:\\c", false},    // "cd" continues the name but is no child
    };
    // Each failure is labelled with the path of its case.
    for (const Case& c : cases) EXPECT_EQ(b.list.HasChildAfter(b.IndexOf(c.path)), c.hasChild) << c.path;
}

// An entry stays when it or something below it holds a record; the root at index 0 is never
// offered to FilterEntry.
TEST(DirScanList, FinalFilteringKeepsEveryParentOfAKeptDirectory) {
    struct Case {
        std::vector<std::string> paths;
        std::vector<std::string> left;
    } cases[] = {
        // "A" has no records, but "A\B" below it has; "A B" sorts between them.
        {{"A", "A B+", "A\\B+"}, {"C:\\", "C:\\A", "C:\\A B", "C:\\A\\B"}},
        {{"A", "A B", "A\\B+"}, {"C:\\", "C:\\A", "C:\\A\\B"}},
        {{"A", "A\\B", "A\\B\\C"}, {"C:\\"}},
        {{"A+", "A\\B"}, {"C:\\", "C:\\A"}},
    };
    for (const Case& c : cases) {
        ListBuilder b(c.paths);
        int32_t removed = 0;
        // The walk runs from the end down to index 1. Removing entry i only shifts entries already
        // visited, and children are judged before their parents.
        for (int32_t i = b.list.GetCount() - 1; i >= 1; --i) removed += b.list.FilterEntry(i);
        EXPECT_EQ(b.Paths(), c.left);
        // The +1 counts the root. In the third case 3 + 1 - 1 gives 3 removed; in the first case 3
        // + 1 - 4 gives none.
        EXPECT_EQ(removed, static_cast<int32_t>(c.paths.size() + 1 - c.left.size()));
    }
}

// PruneEmptyDirectory returns how many entries it removed and records pruned paths with a trailing
// backslash.
TEST(DirScanList, PruningTakesEmptiedParentsButNeverAParentWithChildrenOrTheRoot) {
    ListBuilder b({"A", "A B+", "A\\B", "A\\B\\C", "D", "D\\E", "D\\F+"});
    std::vector<std::string> pruned;
    // "C" goes, then "B", then "A" (found by its key though "A B" sorts between).
    EXPECT_EQ(b.list.PruneEmptyDirectory(b.IndexOf("C:\\A\\B\\C"), pruned), 3);
    // Three directories went, but only the topmost, "C:\A\", is left in the pruned list.
    EXPECT_EQ(pruned, (std::vector<std::string>{"C:\\A\\"}));
    // "E" goes, "D" keeps its other child.
    EXPECT_EQ(b.list.PruneEmptyDirectory(b.IndexOf("C:\\D\\E"), pruned), 1);
    EXPECT_EQ(b.Paths(), (std::vector<std::string>{"C:\\", "C:\\A B", "C:\\D", "C:\\D\\F"}));
    EXPECT_EQ(pruned, (std::vector<std::string>{"C:\\A\\", "C:\\D\\E\\"}));
    // Index 0 is the root, which is never pruned.
    EXPECT_EQ(b.list.PruneEmptyDirectory(0, pruned), 0);
    // "D" still has "D\F", so nothing is removed.
    EXPECT_EQ(b.list.PruneEmptyDirectory(b.IndexOf("C:\\D"), pruned), 0);
}

// AddPrunedPath is static and works only on the vector it is given.
TEST(DirScanList, PrunedListDropsPathsBelowANewOne) {
    // Sorted case-sensitively: "AB" before "A\", capitals before small letters.
    std::vector<std::string> pruned{"C:\\AB\\", "C:\\A\\B\\", "C:\\A\\C\\"};
    // 'a' (0x61) sorts after 'A' (0x41), so "C:\a\" goes to the end.
    CDirScanList::AddPrunedPath(pruned, "C:\\a\\");
    EXPECT_EQ(pruned, (std::vector<std::string>{"C:\\AB\\", "C:\\A\\B\\", "C:\\A\\C\\", "C:\\a\\"}));
    // Adding "C:\A\" drops "C:\A\B\" and "C:\A\C\", which start with it, and also "C:\a\", so this
    // test ignores case even though the order does not. It lands after "C:\AB\" because 'B' (0x42)
    // is below '\' (0x5C).
    CDirScanList::AddPrunedPath(pruned, "C:\\A\\");
    EXPECT_EQ(pruned, (std::vector<std::string>{"C:\\AB\\", "C:\\A\\"}));
}

// FindNextPending gives the lowest pending index, and GetCount when none is pending.
TEST(DirScanList, NextPendingFollowsInsertionsBeforeIt) {
    ListBuilder b({"B", "D"});
    b.list.GetAt(b.IndexOf("C:\\D"))->SetScanState(CQSEDirectoryEntry::kPending);
    EXPECT_EQ(b.list.FindNextPending(), b.IndexOf("C:\\D"));
    auto early = std::make_unique<CQSEDirectoryEntry>();
    // An entry added after Init alone, with no state set, is found as pending.
    early->Init("C:", nullptr, "A", "", "", -1, CffAttribFlags(), 0, 0);
    b.list.Add(std::move(early));
    // "A" sorts before "D", so the first pending position moves back to it.
    EXPECT_EQ(b.list.FindNextPending(), b.IndexOf("C:\\A"));
    b.list.GetAt(b.IndexOf("C:\\A"))->SetScanState(CQSEDirectoryEntry::kListed);
    b.list.GetAt(b.IndexOf("C:\\D"))->SetScanState(CQSEDirectoryEntry::kListed);
    EXPECT_EQ(b.list.FindNextPending(), b.list.GetCount());
}

// One search finds an entry whose key folds equal, or inserts where Add would.
TEST(DirScanList, FindOrAddTakesTheListedEntryOrInsertsInOrder) {
    // FindOrAdd takes the entry by reference. On a case-folded match it returns the existing
    // index, sets inserted to false and leaves the entry with the caller. Otherwise it takes the
    // entry, leaving nullptr, and returns the new index.
    ListBuilder b({"B", "D", "D\\E"});
    b.list.GetAt(b.IndexOf("C:\\D\\E"))->SetScanState(CQSEDirectoryEntry::kPending);
    EXPECT_EQ(b.list.FindNextPending(), b.IndexOf("C:\\D\\E"));
    auto make = [](const std::string& name) {
        auto entry = std::make_unique<CQSEDirectoryEntry>();
        entry->Init("C:", nullptr, name, "", "", -1, CffAttribFlags(), 0, 0);
        return entry;
    };
    // inserted starts as true, so the false check proves FindOrAdd wrote it.
    bool inserted = true;
    auto again = make("d");
    EXPECT_EQ(b.list.FindOrAdd(again, inserted), b.IndexOf("C:\\D"));
    EXPECT_FALSE(inserted);
    ASSERT_NE(again, nullptr);  // the caller keeps an entry that was not taken
    // "D E" lands between "D" and "D\E" because ' ' (0x20) is below '\' (0x5C).
    for (const char* name : {"C", "A", "D E", "Z"}) {
        auto entry = make(name);
        const int32_t index = b.list.FindOrAdd(entry, inserted);
        EXPECT_TRUE(inserted) << name;
        EXPECT_EQ(entry, nullptr) << name;
        EXPECT_EQ(b.list.GetAt(index)->GetFullPath(), std::string("C:\\") + name);
    }
    EXPECT_EQ(b.Paths(), (std::vector<std::string>{"C:\\", "C:\\A", "C:\\B", "C:\\C", "C:\\D", "C:\\D E",
                                                   "C:\\D\\E", "C:\\Z"}));
    // "A" came before the first pending entry and is pending itself.
    EXPECT_EQ(b.list.FindNextPending(), b.IndexOf("C:\\A"));
}

// A link entry has kAttrLink set, and its target is the fifth Init argument.
TEST(DirScanList, LinkStaysOnlyWhileItsTargetHasAnEntry) {
    ListBuilder b({"T"});
    CffAttribFlags link;
    link.SetBit(kAttrLink);
    for (const char* target : {"C:\\T", "C:\\Gone"}) {
        auto entry = std::make_unique<CQSEDirectoryEntry>();
        // target + 3 skips "C:\", so "C:\T" makes the name "L-T" and "C:\Gone" makes "L-Gone".
        entry->Init("C:", nullptr, std::string("L-") + (target + 3), "", target, -1, link, 0, 0);
        b.list.Add(std::move(entry));
    }
    // The target "C:\T" has an entry, so the link is kept and nothing is removed.
    EXPECT_EQ(b.list.FilterEntry(b.IndexOf("C:\\L-T")), 0);
    // No entry exists for "C:\Gone", so FilterEntry removes the link and returns 1.
    EXPECT_EQ(b.list.FilterEntry(b.IndexOf("C:\\L-Gone")), 1);
    EXPECT_EQ(b.IndexOf("C:\\L-Gone"), -1);
}

// After ResetIteration, GetNext returns the entries in list order, then nullptr, and keeps
// returning nullptr at the end.
TEST(DirScanList, IterationVisitsEveryEntryOnce) {
    ListBuilder b({"A", "B"});
    b.list.ResetIteration();
    std::vector<std::string> seen;
    while (CQSEDirectoryEntry* e = b.list.GetNext()) seen.push_back(e->GetFullPath());
    EXPECT_EQ(seen, b.Paths());
    EXPECT_EQ(b.list.GetNext(), nullptr);
}

}  // namespace
