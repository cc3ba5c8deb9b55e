/*
 * Maps lower-cased file paths to the index of the installed package that owns them, and the first
 * package to claim a path keeps it. Lookups fold case in the same way and can remove the entry
 * they find.
 */
#include "detect/software/PackageInfo.h"

#include <unordered_set>

#include "core/PathHelpers.h"
#include "core/ScanLogger.h"
#include "core/TextHelpers.h"

int32_t CPackageInfo::AddFileInPackage(const std::string& name, int32_t index) {
    static const char* const kMethod = "CPackageInfo::AddFileInPackage";
    if (name.empty()) {
        LogDebug("%s: Empty file name is invalid, ignored.", kMethod);
        return -1;
    }
    if (index < 0) {
        LogDebug("%s: package index must not be less than 0. ignored.", kMethod);
        return -1;
    }
    // The duplicate test folds case through GetPackageIndex, so a path that was already claimed
    // keeps its first package.
    if (GetPackageIndex(name, false) != -1) {
        LogDebug("%s: Can not insert duplicated file %s into hash table, ignored.", kMethod, name.c_str());
        return -1;
    }
    std::string key = AsciiLowerCase(name);
    m_Files[key] = index;
    LogTrace("%s: File %s added to package %d", kMethod, key.c_str(), index);
    return GetCount();
}

int32_t CPackageInfo::GetPackageIndex(const std::string& path, bool remove) {
    auto it = m_Files.find(AsciiLowerCase(path));
    if (it == m_Files.end()) return -1;
    int32_t index = it->second;
    if (remove) m_Files.erase(it);
    return index;
}

void CPackageInfo::GetDirectories(std::vector<std::string>& list) const {
    std::unordered_set<std::string> directories;
    for (const auto& entry : m_Files) {
        const std::string& key = entry.first;
        size_t sep = CPathCharacters(key).FindLast('\\');
        // No separator, or only a leading one: the empty directory.
        std::string directory = sep == std::string::npos || sep == 0 ? std::string() : key.substr(0, sep);
        if (directories.insert(directory).second) list.push_back(directory);
    }
}
