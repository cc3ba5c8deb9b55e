/*
 * Presents the instances of all its components as one numbered list, where instance number n
 * belongs to the first component whose running instance total passes n. VGetMaxIndex sums the
 * components' instance counts. VGetValue turns a level-1 number into a component and a local
 * offset. ReadNthInstance then reads that offset in a way chosen by the component's index depth.
 * The data type is taken from the first component.
 */
#include "core/HwCategory.h"

#include <memory>

#include "core/HwIndex.h"
#include "core/HwItemEnumerator.h"
#include "core/HwRoot.h"
#include "core/Parameters.h"

CHwCategory::CHwCategory(CHwDefinitions& registry, int32_t id, int32_t parentId, const CIdCollection* componentIds)
    : CHwDerivedItem(registry, id, parentId, componentIds, true) {}

int32_t CHwCategory::VGetDataType() const {
    const CHwBaseDefinition* first = ComponentAt(0);
    // With no first component the type is 0.
    return first ? first->VGetDataType() : 0;
}

int32_t CHwCategory::VGetMaxIndex(const CHwRoot& store, const CHwIndex*) const {
    // Summed in 64 bits, then narrowed. With no instances the result is -1; counts 3 and 2 give a
    // total of 5 and a maximum index of 4.
    int64_t total = 0;
    for (int32_t i = 0; i < ComponentCount(); ++i)
        if (const CHwBaseDefinition* c = ComponentAt(i)) total += c->VGetInstanceCount(store);
    return static_cast<int32_t>(total - 1);
}

bool CHwCategory::ReadNthInstance(const CHwRoot& store, const CHwBaseDefinition& component, int32_t offset,
                                  CParameters& p) const {
    int32_t depth = component.VGetIndexDepth();
    // A depth-0 component holds a single value, so the offset plays no part.
    if (depth == 0) {
        CHwIndex empty;
        return store.GetValue(&component, &empty, p);
    }
    if (depth == 1) {
        // At depth 1 the offset is used directly as the component's level-1 number.
        CHwIndex one = CHwIndex::Single(offset);
        return store.GetValue(&component, &one, p);
    }
    // Deeper components are walked from the start, counting records until the offset-th, so the
    // cost grows with the offset.
    CHwItemEnumerator items(store, component.GetId(), nullptr);
    int32_t n = 0;
    for (bool more = items.First(); more; more = items.Next(), ++n) {
        CParameters value;
        std::unique_ptr<CHwIndex> index = items.GetCurrentIndex(value);
        // A record without an index ends the search with failure instead of being skipped.
        if (!index) return false;
        if (n == offset) return store.GetValue(&component, index.get(), p);
    }
    return false;
}

bool CHwCategory::VGetValue(const CHwRoot& store, const CHwIndex* index, CParameters& p) const {
    if (!index || index->GetLevelCount() < 1) return false;
    int32_t number = index->GetAt(1);
    if (number < 0) return false;
    int64_t before = 0;
    for (int32_t i = 0; i < ComponentCount(); ++i) {
        const CHwBaseDefinition* c = ComponentAt(i);
        if (!c) continue;
        int32_t count = c->VGetInstanceCount(store);
        // Example: with counts 3 and 2, number 4 fails against the first (4 < 3 is false, before
        // becomes 3) and lands in the second at offset 1.
        if (number < before + count) return ReadNthInstance(store, *c, static_cast<int32_t>(number - before), p);
        before += count;
    }
    // Reached when the number is at or past the total instance count.
    return false;
}
