/*
 * Keeps the directory entries in a vector of owning pointers sorted by path sort key, and finds
 * and places them by binary search. Every insert goes through InsertAt and every removal through
 * RemoveAt, which shift two cursors: the pending-directory search still sees new entries, and
 * GetNext neither repeats nor skips an entry. An emptied directory is removed, then its parents by
 * recursion, and directories already listed go into a caller's sorted pruned-path list.
 */
#include "swscan/DirScanList.h"

#include <algorithm>

#include "core/PathHelpers.h"
#include "core/TextHelpers.h"
#include "swscan/QSEDirectoryEntry.h"
#include "swscan/QSEPathNode.h"

namespace {

bool StartsWithBytes(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

CDirScanList::~CDirScanList() = default;

// Binary search, so it holds only while m_Entries stays sorted by sort key; returns GetCount when
// every key is less.
int32_t CDirScanList::LowerBound(const CPathSortKey& key) const {
    auto at = std::lower_bound(m_Entries.begin(), m_Entries.end(), key,
                               [](const std::unique_ptr<CQSEDirectoryEntry>& e, const CPathSortKey& k) {
                                   return e->GetPathSortKey().Compare(k) < 0;
                               });
    return static_cast<int32_t>(at - m_Entries.begin());
}

bool CDirScanList::HasKeyAt(int32_t index, const CPathSortKey& key) const {
    return index < GetCount() && m_Entries[index]->GetPathSortKey().Compare(key) == 0;
}

// The index must lie in 0..GetCount. Pulling m_NextToScan back lets FindNextPending see an entry
// inserted before it. Moving m_Iteration on keeps GetNext on the same entry: with iteration 5, an
// insert at 2 gives 6.
void CDirScanList::InsertAt(int32_t index, std::unique_ptr<CQSEDirectoryEntry> entry) {
    m_Entries.insert(m_Entries.begin() + index, std::move(entry));
    if (index < m_NextToScan) m_NextToScan = index;
    if (index < m_Iteration) ++m_Iteration;
}

int32_t CDirScanList::Add(std::unique_ptr<CQSEDirectoryEntry> entry) {
    const CPathSortKey& key = entry->GetPathSortKey();
    // The upper bound puts a new entry after all entries with an equal key, so equal keys keep the
    // order in which they were added.
    auto at = std::upper_bound(m_Entries.begin(), m_Entries.end(), key,
                               [](const CPathSortKey& k, const std::unique_ptr<CQSEDirectoryEntry>& e) {
                                   return k.Compare(e->GetPathSortKey()) < 0;
                               });
    const int32_t index = static_cast<int32_t>(at - m_Entries.begin());
    InsertAt(index, std::move(entry));
    return index;
}

int32_t CDirScanList::Find(const CPathSortKey& key) const {
    const int32_t index = LowerBound(key);
    return HasKeyAt(index, key) ? index : -1;
}

// On a match, entry is left untouched and stays with the caller; it is moved from only when
// inserted.
int32_t CDirScanList::FindOrAdd(std::unique_ptr<CQSEDirectoryEntry>& entry, bool& inserted) {
    const int32_t index = LowerBound(entry->GetPathSortKey());
    inserted = !HasKeyAt(index, entry->GetPathSortKey());
    // Without an equal key the lower bound is also the place after equal keys.
    if (inserted) InsertAt(index, std::move(entry));
    return index;
}

int32_t CDirScanList::FindNextPending() {
    const int32_t count = GetCount();
    // Starts at the stored cursor, clamped at 0, and stores where it stopped so the next call
    // resumes there; InsertAt and RemoveAt move the cursor back.
    int32_t i = std::max(m_NextToScan, 0);
    while (i < count && m_Entries[i]->GetScanState() != CQSEDirectoryEntry::kPending) ++i;
    m_NextToScan = i;
    return i;
}

bool CDirScanList::HasChildAfter(int32_t index) const {
    if (index < 0 || index >= GetCount()) return false;
    const CQSEDirectoryEntry& parent = *m_Entries[index];
    // Everything below the entry sorts after it and shares its key as a
    // prefix; names that merely continue it ("A B", "AB" after "A") may come
    // first, so the whole run sharing the prefix is searched.
    const std::string& prefix = parent.GetSortKey();
    const CQSEPathNode* node = parent.GetPathNode();
    for (int32_t j = index + 1; j < GetCount(); ++j) {
        const CQSEDirectoryEntry& next = *m_Entries[j];
        if (!StartsWithBytes(next.GetSortKey(), prefix)) break;
        // With a path node, a later entry counts when its node lies below this one; without one,
        // any later entry in the run with the same base counts.
        if (node ? (next.GetPathNode() && next.GetPathNode()->IsBelow(node)) : next.GetBase() == parent.GetBase())
            return true;
    }
    return false;
}

void CDirScanList::RemoveAt(int32_t index, int32_t count) {
    if (index < 0 || count <= 0 || index >= GetCount()) return;
    count = std::min(count, GetCount() - index);
    // Releasing first means erase destroys only empty pointers; the caller takes the entries
    // beforehand, for example through GetAt, since nothing here keeps them.
    for (int32_t i = index; i < index + count; ++i) (void)m_Entries[i].release();
    m_Entries.erase(m_Entries.begin() + index, m_Entries.begin() + index + count);
    // Cursors after the range move back by the count, but never before its start: next-to-scan 10
    // with index 3 and count 4 becomes 6, and 5 becomes 3.
    if (m_NextToScan > index) m_NextToScan = std::max(index, m_NextToScan - count);
    if (m_Iteration > index) m_Iteration = std::max(index, m_Iteration - count);
}

void CDirScanList::DeleteAt(int32_t index) {
    // The released entry is adopted here and deleted when this returns, after RemoveAt has
    // adjusted the cursors; the index must be valid, since it is read before any check.
    std::unique_ptr<CQSEDirectoryEntry> entry(m_Entries[index].release());
    RemoveAt(index, 1);
}

bool CDirScanList::IsRemovableEmpty(int32_t index) const {
    const CQSEDirectoryEntry& entry = *m_Entries[index];
    // The record count stays after the records went to the temporary file.
    return index != 0 && entry.GetRecordCount() == 0 && !entry.IsRootLike() && !HasChildAfter(index);
}

void CDirScanList::AddPrunedPath(std::vector<std::string>& prunedList, const std::string& path) {
    // The list stays sorted case-sensitively and without duplicates; an equal path returns before
    // anything changes.
    auto at = std::lower_bound(prunedList.begin(), prunedList.end(), path);
    if (at != prunedList.end() && *at == path) return;
    at = prunedList.insert(at, path);
    // Case-sensitive order: a path below the new one in other letters may lie further on.
    prunedList.erase(std::remove_if(at + 1, prunedList.end(),
                                    [&path](const std::string& p) { return StartsWithNoCase(p, path); }),
                     prunedList.end());
}

int32_t CDirScanList::PruneEmptyDirectory(int32_t index, std::vector<std::string>& prunedList) {
    if (index <= 0 || index >= GetCount()) return 0;
    CQSEDirectoryEntry& entry = *m_Entries[index];
    if (entry.GetAttributes().IsSet(kAttrLink) || !IsRemovableEmpty(index)) return 0;

    // The parent entry (found by its own key, wherever siblings with longer
    // names sort) may be empty once this one goes.
    int32_t parentIndex = -1;
    if (const CQSEPathNode* node = entry.GetPathNode(); node && node->GetParent()) {
        CQSEDirectoryEntry probe;
        // The probe exists only for its sort key: the parent node's path without its first
        // character, under the same base. A hit whose node is not that parent is discarded.
        probe.Init(entry.GetBase(), nullptr, node->GetParent()->GetPath().substr(1), std::string(), std::string(), -1,
                   CffAttribFlags(), 0, 0);
        parentIndex = Find(probe.GetPathSortKey());
        if (parentIndex >= 0 && m_Entries[parentIndex]->GetPathNode() != node->GetParent()) parentIndex = -1;
    }

    // Only a directory already listed goes into the pruned list, as its full path with a trailing
    // separator.
    if (entry.GetScanState() == CQSEDirectoryEntry::kListed)
        AddPrunedPath(prunedList, WithPathSeparator(entry.GetFullPath()));
    DeleteAt(index);
    int32_t removed = 1;
    // The parent sorts before its child, so deleting at index leaves parentIndex valid; the
    // recursion stops at index 0 or at a parent that is not empty.
    if (parentIndex > 0) removed += PruneEmptyDirectory(parentIndex, prunedList);
    return removed;
}

int32_t CDirScanList::FilterEntry(int32_t index) {
    if (index <= 0 || index >= GetCount()) return 0;
    CQSEDirectoryEntry& entry = *m_Entries[index];
    if (!entry.GetAttributes().IsSet(kAttrLink)) {
        if (!IsRemovableEmpty(index)) return 0;
        DeleteAt(index);
        return 1;
    }
    // A link stays only while its target has an entry of its own.
    const std::string target = entry.GetLinkTarget();
    // The target is split into its root and the rest, without leading or trailing separators, so
    // the probe's key can equal that of an entry for the target; an empty rest probes the root
    // entry itself.
    const std::string root = GetPathRoot(target);
    std::string rest = target.substr(std::min(root.size(), target.size()));
    while (!rest.empty() && IsPathSeparator(rest.front())) rest.erase(0, 1);
    while (EndsWithPathSeparator(rest)) rest.pop_back();
    CQSEDirectoryEntry probe;
    if (rest.empty()) probe.InitialiseRootDir(root);
    else probe.Init(root, nullptr, rest, std::string(), std::string(), -1, CffAttribFlags(), 0, 0);
    if (!target.empty() && Find(probe.GetPathSortKey()) >= 0) return 0;
    DeleteAt(index);
    return 1;
}

CQSEDirectoryEntry* CDirScanList::GetNext() {
    if (m_Iteration < 0 || m_Iteration >= GetCount()) return nullptr;
    return m_Entries[m_Iteration++].get();
}
