#include "swscan/SortedPathArray.h"

#include <algorithm>

#include "core/PathHelpers.h"
#include "core/TextHelpers.h"

namespace {

// "C:\" stays as it is; other paths lose their trailing separators.
std::string WithoutTrailingSeparator(std::string path) {
    while (path.size() > 1 && EndsWithPathSeparator(path) && !(path.size() == 3 && path[1] == ':'))
        path.pop_back();
    return path;
}

}  // namespace

void CSortedPathArray::Add(const std::string& text) {
    std::string path = WithoutTrailingSeparator(text);
    if (path.empty()) return;
    auto at = std::lower_bound(m_Paths.begin(), m_Paths.end(), path, [](const std::string& a, const std::string& b) {
        return ComparePathsNoCase(a, b) < 0;
    });
    if (at != m_Paths.end() && ComparePathsNoCase(*at, path) == 0) return;
    m_Paths.insert(at, path);
}

uint32_t CSortedPathArray::Match(const std::string& text) const {
    std::string path = WithoutTrailingSeparator(text);
    uint32_t match = kNoMatch;
    for (const std::string& selected : m_Paths) {
        if (!StartsWithNoCase(selected, path)) continue;
        if (selected.size() == path.size()) {
            match = kExact;
            break;
        }
        // Only a separator boundary counts: C:\mnt is not on the way to C:\mnt2.
        // The byte is asked first: reading by characters only where it could be one.
        const bool boundary = IsPathSeparator(selected[path.size()]) && IsPathSeparatorAt(selected, path.size());
        if (boundary || EndsWithPathSeparator(path)) match = kOnTheWay;
    }
    m_LastMatch = match;
    return match;
}
