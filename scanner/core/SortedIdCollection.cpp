/*
 * Keeps ids sorted with a binary search. LowerBound gives the first position not below the id and
 * says whether the id is there. Find turns a miss into -1, and Add inserts at that position unless
 * the id is already present.
 */
#include "core/SortedIdCollection.h"

int32_t CSortedIdCollection::LowerBound(int32_t id, bool* found) const {
    // Compare rather than subtract: ids far apart overflow a signed difference.
    int32_t low = 0;
    int32_t high = GetCount() - 1;
    bool hit = false;
    const int32_t* ids = Ids();
    while (low <= high) {
        int32_t middle = low + (high - low) / 2;
        if (ids[middle] >= id) {
            high = middle - 1;
            if (ids[middle] == id) {
                hit = true;
                // Ids are unique, so a hit ends the loop at once: high is now below low, and low
                // rests on the match.
                low = middle;
            }
        } else {
            low = middle + 1;
        }
    }
    if (found) *found = hit;
    return low;
}

int32_t CSortedIdCollection::Find(int32_t id) const {
    bool found = false;
    int32_t position = LowerBound(id, &found);
    return found ? position : -1;
}

int32_t CSortedIdCollection::Add(int32_t id) {
    bool found = false;
    int32_t position = LowerBound(id, &found);
    if (found) return -1;
    InsertAt(position, id);
    return position;
}
