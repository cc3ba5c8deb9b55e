// The shortcut folder walk on made-up folders, among them folders that
// hold links back to their parent.
#include <gtest/gtest.h>

#include <map>

#include "detect/os/ShortcutWalk.h"

namespace {

// Fake folder host: listings come from m_Folders after m_Aliases rewrites the path, each found
// shortcut is kept as relative path plus name, and every listing and pause is counted so the tests
// can check how far the walk went.
class CFakeFolders : public IShortcutFolderHost {
public:
    // Lookup is exact, so keys must match the walk's paths character for character, trailing
    // backslash included; a folder with no key fails to list.
    std::map<std::string, std::vector<SFolderEntry>> m_Folders;  // by full path with separator
    std::vector<std::string> m_Found;
    // Counts every listing request, failed ones too, because the count goes up before the lookup.
    int m_Listings = 0;
    int m_Pauses = 0;

    // With alias "\\Loop\\" to "\\", "S\\Loop\\Twice\\" becomes "S\\Twice\\" and then "S\\", so a
    // path of any depth through those folders lists as the root.
    bool VListFolder(const std::string& folder, std::vector<SFolderEntry>& entries) override {
        ++m_Listings;
        // A link that is not reported as a reparse point lists as its target.
        std::string path = folder;
        for (const auto& [from, to] : m_Aliases) {
            while (path.find(from) != std::string::npos) path.replace(path.find(from), from.size(), to);
        }
        const auto it = m_Folders.find(path);
        // An unknown folder reports failure and leaves entries as they were.
        if (it == m_Folders.end()) return false;
        entries = it->second;
        return true;
    }
    void VPause() override { ++m_Pauses; }
    void VShortcutFound(const std::string& relative, const std::string& name) override {
        m_Found.push_back(relative + name);
    }
    std::vector<std::pair<std::string, std::string>> m_Aliases;
};

// The second field marks a folder and the third a reparse point, as Dir and the reparse test use
// them.
SFolderEntry File(const char* name) { return {name, false, false}; }
SFolderEntry Dir(const char* name, bool reparse = false) { return {name, true, reparse}; }

TEST(ShortcutWalk, SubFoldersGiveRelativePaths) {
    CFakeFolders f;
    f.m_Folders["S\\"] = {Dir("."), Dir(".."), File("Top.lnk"), File("readme.txt"), Dir("Tools"), File("UP.LNK")};
    f.m_Folders["S\\Tools\\"] = {Dir("."), Dir(".."), File("a.lnk"), Dir("More")};
    f.m_Folders["S\\Tools\\More\\"] = {File("b.lnk"), File("b.lnk.bak")};
    WalkShortcutFolder(f, "S\\", "");
    const std::vector<std::string> expected = {"Top.lnk", "Tools\\a.lnk", "Tools\\More\\b.lnk", "UP.LNK"};
    EXPECT_EQ(f.m_Found, expected);
    // 6 entries in S, 4 in Tools and 2 in More make 12.
    EXPECT_EQ(f.m_Pauses, 12);  // one per entry, dots included
}

TEST(ShortcutWalk, ReparsePointsAreNotEntered) {
    CFakeFolders f;
    // Two junctions back to the parent folder.
    f.m_Folders["S\\"] = {Dir("Apps"), File("x.lnk")};
    f.m_Folders["S\\Apps\\"] = {Dir("Back", true), Dir("Again", true), File("y.lnk")};
    WalkShortcutFolder(f, "S\\", "");
    const std::vector<std::string> expected = {"Apps\\y.lnk", "x.lnk"};
    EXPECT_EQ(f.m_Found, expected);
    // Only S and S\Apps are listed; neither junction is opened.
    EXPECT_EQ(f.m_Listings, 2);
}

TEST(ShortcutWalk, LoopsNotMarkedAsLinksEndAtTheDepthLimit) {
    CFakeFolders f;
    f.m_Folders["S\\"] = {Dir("Loop"), Dir("Twice"), File("x.lnk")};
    f.m_Aliases = {{"\\Loop\\", "\\"}, {"\\Twice\\", "\\"}};
    WalkShortcutFolder(f, "S\\", "");
    // Two branches per level: without a bound this never ends.
    EXPECT_EQ(f.m_Listings, (1 << (kMaxShortcutFolderDepth + 1)) - 1);
    size_t deepest = 0;
    for (const std::string& found : f.m_Found) deepest = std::max(deepest, found.size());
    // Each level adds at most "Twice\\" (6 characters) to the relative path, and "x.lnk" adds 5.
    EXPECT_LE(deepest, kMaxShortcutFolderDepth * std::string("Twice\\").size() + 5);
}

// The "Locked" folder has no listing, yet the walk goes on to ok.lnk; a root that can't be listed
// gives no results.
TEST(ShortcutWalk, UnlistableFolderIsSkipped) {
    CFakeFolders f;
    f.m_Folders["S\\"] = {Dir("Locked"), File("ok.lnk")};
    WalkShortcutFolder(f, "S\\", "");
    EXPECT_EQ(f.m_Found, std::vector<std::string>{"ok.lnk"});
    CFakeFolders none;
    WalkShortcutFolder(none, "Missing\\", "");
    EXPECT_TRUE(none.m_Found.empty());
}

}  // namespace
