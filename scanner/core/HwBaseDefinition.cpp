/*
 * Base behaviour of the hardware definition nodes. The constructor looks the parent up in the
 * registry, caches its depth and registers this node as its child. Name and caption come from the
 * registry's string repository. The data accessors default to having no value, no index and no
 * instances. VHasData asks the store for data items and otherwise searches children and components
 * recursively.
 */
#include "core/HwBaseDefinition.h"

#include "core/HwDefinitionList.h"
#include "core/HwDefinitions.h"
#include "core/HwRoot.h"
#include "core/Parameters.h"
#include "core/ScanLogger.h"
#include "core/StringRepository.h"

CHwBaseDefinition::CHwBaseDefinition(CHwDefinitions& registry, int32_t id, int32_t parentId)
    : m_Registry(registry), m_Id(id) {
    // An id of 0 or below means no parent; an unregistered parent is logged and leaves a root with
    // depth 0.
    if (parentId <= 0) return;
    m_Parent = registry.FindDefinition(parentId);
    if (!m_Parent) {
        LogDebug("%s: definition not found for lParentId=%ld", "CHwBaseDefinition::CHwBaseDefinition",
                 static_cast<long>(parentId));
        return;
    }
    // The parent is already fully built, so this virtual call reaches its real depth, not a
    // base-class one.
    m_ParentDepth = m_Parent->VGetIndexDepth();
    m_Parent->VAddChild(this);
}

CHwBaseDefinition::~CHwBaseDefinition() = default;

// The name is looked up under NameIdOf(m_Id), while the caption at 863 uses m_Id itself.
const std::string& CHwBaseDefinition::VGetName() const { return m_Registry.Strings().GetString(NameIdOf(m_Id)); }

const std::string& CHwBaseDefinition::GetCaption() const { return m_Registry.Strings().GetString(m_Id); }

bool CHwBaseDefinition::VHasData(const CHwRoot* store) const {
    // Without a store, the answer is whether the use count is positive.
    if (!store) return m_UseCount > 0;
    // Only data items look for their own record; any other node has data when some child or
    // component does.
    if (VIsDataItem()) return store->HasItemRecord(m_Id);
    for (const CHwDefinitionList* list : {VGetChildren(), VGetComponents()}) {
        if (!list) continue;
        for (int32_t i = 0; i < list->GetCount(); ++i)
            if (const CHwBaseDefinition* d = list->GetAt(i); d && d->VHasData(store)) return true;
    }
    return false;
}

bool CHwBaseDefinition::VGetValue(const CHwRoot&, const CHwIndex*, CParameters&) const { return false; }

int32_t CHwBaseDefinition::VGetMaxIndex(const CHwRoot&, const CHwIndex*) const { return -1; }

int32_t CHwBaseDefinition::VGetInstanceCount(const CHwRoot&) const { return 0; }

bool CHwBaseDefinition::VSetString(CHwRoot&, const CHwIndex*, const std::string&) const { return false; }

bool CHwBaseDefinition::VNativeDataFromString(const std::string&, CParameters&) const { return false; }
