/*
 * Walks a folder tree depth first through the host and reports each .lnk file by its sub-path
 * below base. Directories are entered unless they are dot entries or reparse points, and only
 * while depth is below kMaxShortcutFolderDepth.
 */
#include "detect/os/ShortcutWalk.h"

#include "core/TextHelpers.h"

void WalkShortcutFolder(IShortcutFolderHost& host, const std::string& base, const std::string& relative,
                        int32_t depth) {
    std::vector<SFolderEntry> entries;
    if (!host.VListFolder(base + relative, entries)) return;
    for (const SFolderEntry& entry : entries) {
        host.VPause();
        if (entry.directory) {
            if (entry.name == "." || entry.name == ".." || entry.reparsePoint) continue;
            if (depth < kMaxShortcutFolderDepth)
                WalkShortcutFolder(host, base, relative + entry.name + "\\", depth + 1);
        } else if (MatchWildcardNoCase("*.lnk", entry.name)) {
            host.VShortcutFound(relative, entry.name);
        }
    }
}
