// The walk of a start-menu or desktop folder for shortcut files. It does not
// follow junctions or symbolic links and stops at a fixed depth, so a link
// back to a parent folder cannot make it loop.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SFolderEntry {
    std::string name;
    bool directory = false;
    bool reparsePoint = false;
};

class IShortcutFolderHost {
public:
    virtual ~IShortcutFolderHost() = default;
    // The entries of a folder (volume labels left out); false when it cannot be listed.
    virtual bool VListFolder(const std::string& folder, std::vector<SFolderEntry>& entries) = 0;
    // Called before each entry is looked at.
    virtual void VPause() {}
    // A shortcut file: relative is its sub-folder with a trailing separator, or empty.
    virtual void VShortcutFound(const std::string& relative, const std::string& name) = 0;
};

// Levels of sub-folders below the walked folder that are still entered.
constexpr int32_t kMaxShortcutFolderDepth = 8;

// base ends with a separator; relative is empty or ends with one.
void WalkShortcutFolder(IShortcutFolderHost& host, const std::string& base, const std::string& relative,
                        int32_t depth = 0);
