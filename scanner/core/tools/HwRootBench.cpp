// Timing of the data store: adds values across many definitions, then reads
// them back through the enumerators. Prints values per second.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/AllItemsEnumerator.h"
#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwIndex.h"
#include "core/HwItemEnumerator.h"
#include "core/HwRoot.h"
#include "core/Parameters.h"
#include "core/StringRepository.h"

namespace {

using Clock = std::chrono::steady_clock;

// Wall time elapsed since the given point, in seconds, measured on the steady clock.
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// groups repeating groups of perGroup attributes (ints, strings, hex in turn).
std::string Definitions(int groups, int perGroup) {
    // The first line of the definitions text. Every later line is a shell record (kind 4) or an
    // attribute record (kind 5), the kinds that defdump reports.
    std::string text = "2,\"bench\"\n";
    char line[128];
    for (int g = 0; g < groups; ++g) {
        // Group ids leave room for their attributes. With perGroup 20, group 0 is 0x1000 with
        // items 0x1001 to 0x1014, and group 1 starts at 0x1015.
        int shell = 0x1000 + g * (perGroup + 1);
        snprintf(line, sizeof line, "4,%X,0,\"benchGroup%d\",\"Group %d\",1\n", shell, g, g);
        text += line;
        for (int a = 1; a <= perGroup; ++a) {
            static const char* kTypes[] = {"int", "string", "hex"};
            snprintf(line, sizeof line, "5,%X,%X,\"benchItem%d_%d\",\"Item\",0,\"%s\"\n", shell + a, shell, g, a,
                     kTypes[a % 3]);
            text += line;
        }
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const int kDefinitions = 1000;
    const int kGroups = 50;
    // 1000 / 50 gives 20 attributes per group.
    const int kPerGroup = kDefinitions / kGroups;
    const long kValues = argc > 1 ? atol(argv[1]) : 1000000;
    // Integer division. The default of 1000000 values gives 1000 instances. 1500 gives 1 instance,
    // so only 1000 values are added. Anything below 1000 gives no instances and adds nothing.
    const int kInstances = static_cast<int>(kValues / kDefinitions);

    CStringRepository strings;
    CHwDefinitions defs(strings);
    if (!CDataFile(defs).ReadHwDefinitionsText(Definitions(kGroups, kPerGroup), "bench")) return 1;

    CHwRoot store(defs);
    auto start = Clock::now();
    long added = 0;
    // Detection order: one instance of a group at a time, all its attributes.
    for (int n = 0; n < kInstances; ++n) {
        CHwIndex index = CHwIndex::Single(n);
        for (int g = 0; g < kGroups; ++g) {
            int shell = 0x1000 + g * (kPerGroup + 1);
            for (int a = 1; a <= kPerGroup; ++a, ++added) {
                int id = shell + a;
                // Matches the types given in Definitions: remainder 1 adds a string, remainder 0
                // an int, and the hex attributes (remainder 2) get integers from 0x10000 up.
                switch (a % 3) {
                case 0: store.AddInt(id, &index, n * 37 + a); break;
                case 1: store.AddString(id, &index, "value " + std::to_string(n)); break;
                default: store.AddInt(id, &index, 0x10000 + n); break;
                }
            }
        }
    }
    double addSeconds = Seconds(start);

    start = Clock::now();
    long read = 0;
    size_t textBytes = 0;
    for (int g = 0; g < kGroups; ++g) {
        int shell = 0x1000 + g * (kPerGroup + 1);
        for (int a = 1; a <= kPerGroup; ++a) {
            CHwItemEnumerator items(store, shell + a, nullptr);
            for (bool more = items.First(); more; more = items.Next()) {
                CParameters p;
                std::unique_ptr<CHwIndex> index = items.GetCurrentIndex(p);
                // An entry without an index ends that attribute's enumeration early. The read
                // count then falls short of the added count, and the exit code becomes 1.
                if (!index) break;
                textBytes += p.ToString().size();
                ++read;
            }
        }
    }
    double readSeconds = Seconds(start);

    printf("definitions: %d, values added: %ld, store bytes: %d\n", kDefinitions, added, store.GetMemoryUsage());
    printf("add:       %.3f s, %.0f values/s\n", addSeconds, added / addSeconds);
    printf("enumerate: %.3f s, %.0f values/s (%ld values, %zu text bytes)\n", readSeconds, read / readSeconds, read,
           textBytes);
    // Succeeds only when every added value was enumerated back.
    return read == added ? 0 : 1;
}
