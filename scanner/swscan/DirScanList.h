// Every directory entry of the software scan, sorted by sort key (UNC paths
// last, then without regard to case), with the place where the search for the
// next pending directory starts and an iteration for the scan-file writer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CPathSortKey;
class CQSEDirectoryEntry;

class CDirScanList {
public:
    CDirScanList() = default;
    ~CDirScanList();
    CDirScanList(const CDirScanList&) = delete;
    CDirScanList& operator=(const CDirScanList&) = delete;

    // Inserts in order (after equal keys); returns the index.
    int32_t Add(std::unique_ptr<CQSEDirectoryEntry> entry);
    // The index of the entry with this sort key, -1 when absent.
    int32_t Find(const CPathSortKey& key) const;
    // The index of the entry with the key of entry; when there is none, entry
    // is inserted there (and inserted is set).
    int32_t FindOrAdd(std::unique_ptr<CQSEDirectoryEntry>& entry, bool& inserted);
    // The first pending entry from the next-to-scan index on; the count when none.
    int32_t FindNextPending();
    // True when an entry after index lies below it, wherever entries that only
    // continue its name sort in between.
    bool HasChildAfter(int32_t index) const;
    // Takes the entries out without deleting them.
    void RemoveAt(int32_t index, int32_t count);
    // Removes an empty directory (and then its emptied ancestors); the number removed.
    int32_t PruneEmptyDirectory(int32_t index, std::vector<std::string>& prunedList);
    // Removes an entry that nothing below it keeps; the number removed (0 or 1).
    int32_t FilterEntry(int32_t index);

    void ResetIteration() { m_Iteration = 0; }
    CQSEDirectoryEntry* GetNext();

    int32_t GetCount() const { return static_cast<int32_t>(m_Entries.size()); }
    CQSEDirectoryEntry* GetAt(int32_t index) const { return m_Entries[index].get(); }
    int32_t GetNextToScan() const { return m_NextToScan; }

    // A sorted insert into the pruned-directory list that drops the paths below
    // the new one.
    static void AddPrunedPath(std::vector<std::string>& prunedList, const std::string& path);

private:
    // The first index whose key is not less than key.
    int32_t LowerBound(const CPathSortKey& key) const;
    bool HasKeyAt(int32_t index, const CPathSortKey& key) const;
    void InsertAt(int32_t index, std::unique_ptr<CQSEDirectoryEntry> entry);
    bool IsRemovableEmpty(int32_t index) const;
    void DeleteAt(int32_t index);

    std::vector<std::unique_ptr<CQSEDirectoryEntry>> m_Entries;
    int32_t m_NextToScan = 0;
    int32_t m_Iteration = 0;
};
