// The selected directories of a volume: full paths without a trailing
// separator, sorted without regard to case, without duplicates. The list also
// remembers how the last path tested against it matched, which decides whether
// a directory made from that path still walks along the list or is walked whole.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CSortedPathArray {
public:
    enum EMatch : uint32_t { kNoMatch = 0, kOnTheWay = 1, kExact = 2 };

    // Trailing separators are dropped (a drive root keeps its own); an equal
    // path already held is not added again.
    void Add(const std::string& path);
    bool IsEmpty() const { return m_Paths.empty(); }
    size_t GetCount() const { return m_Paths.size(); }
    const std::vector<std::string>& GetPaths() const { return m_Paths; }

    // kExact when a selected path equals path, kOnTheWay when one continues it
    // with a separator (a prefix ending inside a name does not count), else
    // kNoMatch. The result is remembered as the last match.
    uint32_t Match(const std::string& path) const;
    uint32_t GetLastMatch() const { return m_LastMatch; }

private:
    std::vector<std::string> m_Paths;
    mutable uint32_t m_LastMatch = kNoMatch;
};
