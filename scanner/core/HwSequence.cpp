/*
 * Implements a derived item whose value is the first of its components, in order, to give a value
 * that is long enough and not excluded. The excluded entries come from a ";"-separated text in the
 * registry's string repository. The data type follows the first component, or 0 when there is
 * none. The maximum index is taken over all components.
 */
#include "core/HwSequence.h"

#include "core/HwDefinitions.h"
#include "core/HwRoot.h"
#include "core/Parameters.h"
#include "core/StringRepository.h"

CHwSequence::CHwSequence(CHwDefinitions& registry, int32_t id, int32_t parentId, int32_t excludedTextId,
                         int32_t minimumLength, const CIdCollection* componentIds)
    : CHwDerivedItem(registry, id, parentId, componentIds, false),
      m_ExcludedTextId(excludedTextId),
      m_MinimumLength(minimumLength) {}

int32_t CHwSequence::VGetDataType() const {
    const CHwBaseDefinition* first = ComponentAt(0);
    return first ? first->VGetDataType() : 0;
}

int32_t CHwSequence::VGetMaxIndex(const CHwRoot& store, const CHwIndex* parent) const {
    return MaxIndexOfComponents(store, parent);
}

bool CHwSequence::IsExcluded(const std::string& text) const {
    // The text is excluded when it is one whole ";"-separated entry of the list,
    // wherever that entry stands (not only at the first place the text occurs).
    const std::string& list = Registry().Strings().GetString(m_ExcludedTextId);
    if (m_ExcludedTextId == -1) return false;
    // Example: with the list "ab;abc", the text "ab" at 0 ends before ';' and is excluded. The
    // text "b" matches at 1 and 4 but is bounded by letters each time, so it is not excluded.
    for (size_t pos = list.find(text); pos != std::string::npos; pos = list.find(text, pos + 1)) {
        size_t end = pos + text.size();
        bool startOk = pos == 0 || list[pos - 1] == ';';
        bool endOk = end == list.size() || list[end] == ';';
        if (startOk && endOk) return true;
        if (pos >= list.size()) break;
    }
    return false;
}

bool CHwSequence::VGetValue(const CHwRoot& store, const CHwIndex* index, CParameters& p) const {
    for (int32_t i = 0; i < ComponentCount(); ++i) {
        const CHwBaseDefinition* component = ComponentAt(i);
        if (!component) continue;
        CParameters value;
        // A component with no value at this index is skipped, and the next one is tried.
        if (!store.GetValue(component, index, value)) continue;
        std::string text = value.ToString();
        // Length is measured in bytes of the value's text, and a minimum of 0 or less disables the
        // check.
        if (m_MinimumLength > 0 && static_cast<int64_t>(text.size()) < m_MinimumLength) continue;
        if (IsExcluded(text)) continue;
        p = value;
        return true;
    }
    // No component qualified, so p is left unchanged.
    return false;
}
