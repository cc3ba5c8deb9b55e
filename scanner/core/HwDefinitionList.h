// A list of definitions that refers to them without owning them: either kept
// sorted by id (searchable) or in insertion order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class CHwBaseDefinition;

class CHwDefinitionList {
public:
    explicit CHwDefinitionList(bool sorted) : m_Sorted(sorted) {}

    int32_t GetCount() const { return static_cast<int32_t>(m_Items.size()); }
    // Null past the end (and for an unknown component kept in its place).
    CHwBaseDefinition* GetAt(int32_t position) const;
    // Only a sorted list can be searched; a plain list finds nothing.
    CHwBaseDefinition* Find(int32_t id) const;
    // Sorted insert or append. A sorted list takes no null entries.
    void Add(CHwBaseDefinition* definition);
    void Clear() { m_Items.clear(); }
    bool IsSorted() const { return m_Sorted; }

private:
    size_t LowerBound(int32_t id) const;

    std::vector<CHwBaseDefinition*> m_Items;
    bool m_Sorted;
};
