/*
 * Builds and owns the definitions registry. Each Add method constructs one kind of definition with
 * a reference to the registry. Register then indexes it in m_All and, when it has no parent, in
 * m_TopLevel, and keeps ownership in m_Owned. Enumeration lists are owned separately and looked up
 * by list id. Derived items resolve their component ids through FindDefinition while being
 * constructed, so components must be added before the items that name them.
 */
#include "core/HwDefinitions.h"

#include "core/HwAttribute.h"
#include "core/HwBitmap.h"
#include "core/HwCategory.h"
#include "core/HwEnum.h"
#include "core/HwEnumList.h"
#include "core/HwGroup.h"
#include "core/HwSequence.h"
#include "core/HwShell.h"
#include "core/HwSummary.h"
#include "core/StringRepository.h"

CHwDefinitions g_HwDefinitions(g_StringRepository);

// Reserves hash buckets for the enumeration-list map up front.
CHwDefinitions::CHwDefinitions(CStringRepository& strings) : m_Strings(strings) { m_EnumLists.reserve(100); }

CHwDefinitions::~CHwDefinitions() {
    // The non-owning indexes are emptied first so that nothing still points at definitions while
    // they are destroyed.
    m_TopLevel.Clear();
    m_EnumLists.clear();
    m_All.Clear();
    // Children and components only refer to each other; delete in reverse order of creation.
    while (!m_Owned.empty()) m_Owned.pop_back();
    m_OwnedLists.clear();
}

const CHwEnumList* CHwDefinitions::FindEnumList(int32_t listId) const {
    auto it = m_EnumLists.find(listId);
    return it == m_EnumLists.end() ? nullptr : it->second;
}

void CHwDefinitions::AddEnumList(std::unique_ptr<CHwEnumList> list) {
    if (!list) return;
    // The map entry is overwritten, but the older list stays owned, so enums built with it keep a
    // valid pointer.
    m_EnumLists[list->GetListId()] = list.get();
    m_OwnedLists.push_back(std::move(list));
}

template <class T>
T* CHwDefinitions::Register(std::unique_ptr<T> definition) {
    // The raw pointer is taken before the move, since definition is empty afterwards.
    T* raw = definition.get();
    m_All.Add(raw);
    // Only definitions whose GetParent returns null join the top-level list.
    if (!raw->GetParent()) m_TopLevel.Add(raw);
    m_Owned.push_back(std::move(definition));
    return raw;
}

CHwShell* CHwDefinitions::AddShell(int32_t id, int32_t parentId, bool repeating) {
    return Register(std::make_unique<CHwShell>(*this, id, parentId, repeating));
}

CHwAttribute* CHwDefinitions::AddAttribute(int32_t id, int32_t parentId, bool indexFlag, int32_t dataType) {
    return Register(std::make_unique<CHwAttribute>(*this, id, parentId, indexFlag, dataType));
}

CHwEnum* CHwDefinitions::AddEnum(int32_t id, int32_t parentId, bool indexFlag, const CHwEnumList* list) {
    return Register(std::make_unique<CHwEnum>(*this, id, parentId, indexFlag, list));
}

CHwBitmap* CHwDefinitions::AddBitmap(int32_t id, int32_t parentId, bool indexFlag, const CHwEnumList* list) {
    return Register(std::make_unique<CHwBitmap>(*this, id, parentId, indexFlag, list));
}

CHwGroup* CHwDefinitions::AddGroup(int32_t id, int32_t parentId, int32_t formatTextId,
                                   const CIdCollection* componentIds) {
    return Register(std::make_unique<CHwGroup>(*this, id, parentId, formatTextId, componentIds));
}

CHwSequence* CHwDefinitions::AddSequence(int32_t id, int32_t parentId, int32_t excludedTextId, int32_t minimumLength,
                                         const CIdCollection* componentIds) {
    return Register(std::make_unique<CHwSequence>(*this, id, parentId, excludedTextId, minimumLength, componentIds));
}

CHwCategory* CHwDefinitions::AddCategory(int32_t id, int32_t parentId, const CIdCollection* componentIds) {
    return Register(std::make_unique<CHwCategory>(*this, id, parentId, componentIds));
}

CHwSummary* CHwDefinitions::AddSummary(int32_t id, int32_t parentId, int32_t formatTextId, int32_t groupId) {
    return Register(std::make_unique<CHwSummary>(*this, id, parentId, formatTextId, groupId));
}
