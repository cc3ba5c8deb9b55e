// Which installed package each file belongs to: filled while installed
// applications are detected, consumed by the software walk.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class CPackageInfo {
public:
    CPackageInfo() = default;
    ~CPackageInfo() = default;
    CPackageInfo(const CPackageInfo&) = delete;
    CPackageInfo& operator=(const CPackageInfo&) = delete;

    // The number of files after the addition, or -1 when the file was not added.
    int32_t AddFileInPackage(const std::string& name, int32_t index);
    // The package index of the path, or -1; a found path leaves the index when remove is set.
    int32_t GetPackageIndex(const std::string& path, bool remove);
    int32_t GetCount() const { return static_cast<int32_t>(m_Files.size()); }
    void SortList() { m_Loaded = true; }
    bool IsLoaded() const { return m_Loaded; }
    // Appends each distinct directory that holds an indexed file.
    void GetDirectories(std::vector<std::string>& list) const;

private:
    std::unordered_map<std::string, int32_t> m_Files;
    bool m_Loaded = false;
};
