// defdump FILE: loads a hardware definitions file and prints how many
// definitions of each kind and how many enumeration lists it holds.
// Exit code 0 when the file loaded, 1 when it did not (the reason is logged).
#include <cstdio>
#include <string>

#include "core/DataFile.h"
#include "core/HwBitmap.h"
#include "core/HwCategory.h"
#include "core/HwDefinitions.h"
#include "core/HwEnum.h"
#include "core/HwEnumList.h"
#include "core/HwGroup.h"
#include "core/HwSequence.h"
#include "core/HwShell.h"
#include "core/HwSummary.h"
#include "core/ScanLogger.h"

namespace {

// One counter for each definition kind that defdump prints, plus the repeating shells and the
// inline enumeration lists.
struct SCounts {
    int shells = 0, repeating = 0, attributes = 0, enums = 0, bitmaps = 0, groups = 0, categories = 0;
    int summaries = 0, sequences = 0, inlineLists = 0;
};

// Counts each definition under the first kind its type matches, in the order of the else-if chain.
SCounts Count(const CHwDefinitions& defs) {
    SCounts c;
    const CHwDefinitionList& all = defs.GetAll();
    for (int32_t i = 0; i < all.GetCount(); ++i) {
        const CHwBaseDefinition* d = all.GetAt(i);
        // Enums are tested first, and a bitmap is counted only when it is also a CHwEnum. A
        // definition matching several of the types is therefore counted once.
        if (auto* e = dynamic_cast<const CHwEnum*>(d)) {
            ++(dynamic_cast<const CHwBitmap*>(d) ? c.bitmaps : c.enums);
            // An enum counts as having an inline list when its list carries the enum's own id.
            if (e->GetEnumList() && e->GetEnumList()->GetListId() == d->GetId()) ++c.inlineLists;
        } else if (dynamic_cast<const CHwAttribute*>(d)) {
            ++c.attributes;
        } else if (dynamic_cast<const CHwShell*>(d)) {
            ++c.shells;
            if (d->VIsRepeating()) ++c.repeating;
        } else if (dynamic_cast<const CHwGroup*>(d)) {
            ++c.groups;
        } else if (dynamic_cast<const CHwCategory*>(d)) {
            ++c.categories;
        } else if (dynamic_cast<const CHwSummary*>(d)) {
            ++c.summaries;
        } else if (dynamic_cast<const CHwSequence*>(d)) {
            ++c.sequences;
        }
    }
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    // A usage error exits with 2, which keeps it apart from the 1 used when loading fails.
    if (argc != 2) {
        fprintf(stderr, "usage: defdump FILE\n");
        return 2;
    }
    // Logging to stderr runs only around the load, so the reason a file fails shows up on the
    // console.
    StartLogging(true, stderr);
    bool loaded = CDataFile(g_HwDefinitions).ReadHwDefinitions(argv[1]);
    StopLogging();
    if (!loaded) {
        fprintf(stderr, "defdump: %s did not load\n", argv[1]);
        return 1;
    }
    SCounts c = Count(g_HwDefinitions);
    printf("version: %s\n", g_HwDefinitions.GetVersion().c_str());
    printf("definitions: %d (%d top level)\n", static_cast<int>(g_HwDefinitions.GetAll().GetCount()),
           static_cast<int>(g_HwDefinitions.GetTopLevel().GetCount()));
    printf("  shell (4): %d (%d repeating)\n", c.shells, c.repeating);
    printf("  attribute (5): %d\n", c.attributes);
    printf("  enum (6): %d\n", c.enums);
    printf("  bitmap (7): %d\n", c.bitmaps);
    printf("  group (8): %d\n", c.groups);
    printf("  category (9): %d\n", c.categories);
    printf("  summary (10): %d\n", c.summaries);
    printf("  sequence (11): %d\n", c.sequences);
    // Inline lists are taken out of the total. For example, 12 lists of which 3 are inline print
    // "9 (and 3 inline)".
    printf("enumeration lists (13): %d (and %d inline)\n", g_HwDefinitions.GetEnumListCount() - c.inlineLists,
           c.inlineLists);
    return 0;
}
