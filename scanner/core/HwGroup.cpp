/*
 * Produces text by expanding a format string from the string repository. A marker %, $ or #
 * followed by a decimal number k is replaced with the value of the k-th component, read at the
 * same index. A $ token gets a trailing space when it is not empty, and a # token is zero-padded
 * to three characters. A value exists only if at least one token resolved.
 */
#include "core/HwGroup.h"

#include <algorithm>

#include "core/HwDefinitions.h"
#include "core/HwRoot.h"
#include "core/Parameters.h"
#include "core/StringRepository.h"

CHwGroup::CHwGroup(CHwDefinitions& registry, int32_t id, int32_t parentId, int32_t formatTextId,
                   const CIdCollection* componentIds)
    : CHwDerivedItem(registry, id, parentId, componentIds, false), m_FormatTextId(formatTextId) {
    // The depth is fixed from the first component at construction and is 0 without one.
    if (const CHwBaseDefinition* first = ComponentAt(0)) m_Depth = first->VGetIndexDepth();
}

// The group repeats when it has more index levels than its parent.
bool CHwGroup::VIsRepeating() const { return ParentDepth() < VGetIndexDepth(); }

int32_t CHwGroup::VGetMaxIndex(const CHwRoot& store, const CHwIndex* parent) const {
    return MaxIndexOfComponents(store, parent);
}

int32_t CHwGroup::VGetInstanceCount(const CHwRoot& store) const {
    // The largest component count, not the sum: counts 3 and 5 give 5.
    int32_t count = 0;
    for (int32_t i = 0; i < ComponentCount(); ++i)
        if (const CHwBaseDefinition* c = ComponentAt(i)) count = std::max(count, c->VGetInstanceCount(store));
    return count;
}

std::string CHwGroup::TokenText(const CHwRoot& store, const CHwIndex* index, char kind, const std::string& digits,
                                bool* resolved) const {
    // Numbers with more digits than any component count cannot name one.
    int32_t k = digits.size() > 9 ? -1 : std::stoi(digits);
    // k is 1-based, so digits such as "0" name no component.
    const CHwBaseDefinition* component = k >= 1 && k <= ComponentCount() ? ComponentAt(k - 1) : nullptr;
    std::string text;
    bool read = false;
    if (component) {
        CParameters value;
        read = store.GetValue(component, index, value);
        if (read) text = value.ToString();
    }
    *resolved = read || (kind == '#' && component);
    if (kind == '$' && !text.empty()) text += ' ';
    // Example: a value "7" becomes "007".
    if (kind == '#' && text.size() < 3) text.insert(0, 3 - text.size(), '0');
    return text;
}

bool CHwGroup::VGetValue(const CHwRoot& store, const CHwIndex* index, CParameters& p) const {
    const std::string& format = Registry().Strings().GetString(m_FormatTextId);
    std::string out;
    bool anyResolved = false;
    size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        if (c != '%' && c != '$' && c != '#') {
            out += c;
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9') ++j;
        if (j == i + 1) {
            // A marker without digits stays as it is; the next character is read as plain text.
            out += c;
            i = j;
            continue;
        }
        bool resolved = false;
        out += TokenText(store, index, c, format.substr(i + 1, j - i - 1), &resolved);
        anyResolved = anyResolved || resolved;
        i = j;
    }
    // When nothing resolved, p is left untouched.
    if (!anyResolved) return false;
    p.SetString(out);
    return true;
}
