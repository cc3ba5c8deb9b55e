// The definitions registry: every definition and enumeration list of the
// definitions file. One instance serves the process (g_HwDefinitions).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/HwDefinitionList.h"

class CHwAttribute;
class CHwBaseDefinition;
class CHwBitmap;
class CHwCategory;
class CHwEnum;
class CHwEnumList;
class CHwGroup;
class CHwSequence;
class CHwShell;
class CHwSummary;
class CIdCollection;
class CStringRepository;

// Not copyable: it owns definitions through unique_ptr while lists, maps and definitions hold raw
// pointers into it.
class CHwDefinitions {
public:
    explicit CHwDefinitions(CStringRepository& strings);
    ~CHwDefinitions();
    CHwDefinitions(const CHwDefinitions&) = delete;
    CHwDefinitions& operator=(const CHwDefinitions&) = delete;

    // A binary search over m_All; null for an unknown id, and the latest added when ids repeat.
    CHwBaseDefinition* FindDefinition(int32_t id) const { return m_All.Find(id); }
    const CHwEnumList* FindEnumList(int32_t listId) const;
    // A list of the same id takes the earlier one's place in the map.
    void AddEnumList(std::unique_ptr<CHwEnumList> list);

    // Each Add method returns a non-owning pointer that stays valid while the registry lives.
    CHwShell* AddShell(int32_t id, int32_t parentId, bool repeating);
    CHwAttribute* AddAttribute(int32_t id, int32_t parentId, bool indexFlag, int32_t dataType);
    CHwEnum* AddEnum(int32_t id, int32_t parentId, bool indexFlag, const CHwEnumList* list);
    CHwBitmap* AddBitmap(int32_t id, int32_t parentId, bool indexFlag, const CHwEnumList* list);
    CHwGroup* AddGroup(int32_t id, int32_t parentId, int32_t formatTextId, const CIdCollection* componentIds);
    CHwSequence* AddSequence(int32_t id, int32_t parentId, int32_t excludedTextId, int32_t minimumLength,
                             const CIdCollection* componentIds);
    CHwCategory* AddCategory(int32_t id, int32_t parentId, const CIdCollection* componentIds);
    CHwSummary* AddSummary(int32_t id, int32_t parentId, int32_t formatTextId, int32_t groupId);

    const std::string& GetVersion() const { return m_Version; }
    // The version string is only stored and handed back.
    void SetVersion(const std::string& version) { m_Version = version; }

    const CHwDefinitionList& GetAll() const { return m_All; }
    const CHwDefinitionList& GetTopLevel() const { return m_TopLevel; }
    int32_t GetEnumListCount() const { return static_cast<int32_t>(m_EnumLists.size()); }
    CStringRepository& Strings() const { return m_Strings; }

private:
    template <class T>
    T* Register(std::unique_ptr<T> definition);

    CStringRepository& m_Strings;
    // Both lists are sorted so that Find works on them.
    CHwDefinitionList m_All{true};
    CHwDefinitionList m_TopLevel{true};
    // Kept in creation order, which the destructor relies on to delete newest first.
    std::vector<std::unique_ptr<CHwBaseDefinition>> m_Owned;
    // Holds non-owning pointers into m_OwnedLists, one per list id.
    std::unordered_map<int32_t, const CHwEnumList*> m_EnumLists;
    // Every list made, also those a later one of the same id replaced in the map.
    std::vector<std::unique_ptr<CHwEnumList>> m_OwnedLists;
    std::string m_Version;
};

extern CHwDefinitions g_HwDefinitions;
