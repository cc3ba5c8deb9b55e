// libFuzzer harness: any bytes as a definitions file must load or fail cleanly,
// and what loaded must stand a walk and a few stores.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/AllItemsEnumerator.h"
#include "core/DataFile.h"
#include "core/HwBaseDefinition.h"
#include "core/HwDefinitions.h"
#include "core/HwIndex.h"
#include "core/HwItemEnumerator.h"
#include "core/HwRoot.h"
#include "core/HwTreeEnumerator.h"
#include "core/Parameters.h"
#include "core/StringRepository.h"

namespace {

// Walks each definition and, recursively, its children to depth 64. For each, it reads at most 16
// items and turns their parameters into text, ending an item loop when no index is returned.
void Walk(const CHwRoot& store, CHwDefinitionsEnumerator& e, int depth) {
    if (depth > 64) return;
    for (bool more = e.First(); more; more = e.Next()) {
        CHwItemEnumerator items(store, e.GetCurrentId(), nullptr);
        int n = 0;
        for (bool any = items.First(); any && n < 16; any = items.Next(), ++n) {
            CParameters p;
            std::unique_ptr<CHwIndex> index = items.GetCurrentIndex(p);
            if (!index) break;
            (void)p.ToString();
        }
        if (auto child = e.CreateChildEnumerator()) Walk(store, *child, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CStringRepository strings;
    CHwDefinitions defs(strings);
    // The parse result is not used; whatever got defined, even nothing, is stored and walked
    // below.
    CDataFile(defs).ReadHwDefinitionsText(std::string(reinterpret_cast<const char*>(data), size), "fuzz");
    CHwRoot store(defs);
    const CHwDefinitionList& all = defs.GetAll();
    for (int32_t i = 0; i < all.GetCount() && i < 64; ++i) {
        const CHwBaseDefinition* d = all.GetAt(i);
        // For up to 64 definitions, stores "1" under a new instance and a timestamp-like string
        // with no index, so the walk and item reads have values.
        std::unique_ptr<CHwIndex> index = store.NewInstance(d->GetId(), nullptr);
        store.AddFromString(d->GetId(), index.get(), "1");
        store.AddFromString(d->GetId(), nullptr, "20120229131415");
    }
    store.MarkDefinitionsInUse(true);
    CHwTreeEnumerator top(false, false, nullptr, defs);
    Walk(store, top, 0);
    // Reads every stored item of the first 64 definitions back as text.
    for (int32_t i = 0; i < all.GetCount() && i < 64; ++i) {
        CAllItemsEnumerator items(store, all.GetAt(i)->GetId());
        for (bool more = items.First(); more; more = items.Next()) (void)items.GetCurrentText();
    }
    return 0;
}
