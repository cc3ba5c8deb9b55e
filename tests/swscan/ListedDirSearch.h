// A directory listing over entries the test gives (content in memory or a
// file on disk), and a factory that hands out such listings by pattern.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "swscan/MemDirSearch.h"
#include "swscan/QSEDosFile.h"
#include "swscan/QSEOpenDirectoryEntry.h"

namespace tmtest {

// CListedDirSearch stands in for a directory search over a list of SListedEntry values that a test
// builds. FindFirst and FindNext move an index through that list. The attribute, size and name
// queries answer from the entry at that index. OpenFile attaches one of three file objects, picked
// by the entry's flags: one whose reads fail, a file on disk, or one over bytes in memory.
// SListingFactory maps patterns to entry lists and returns a search-factory callback that records
// each pattern asked for. Every search it makes logs the names it opens into the factory's one
// shared list. The callback captures the factory by pointer, so the factory must outlive it.
struct SListedEntry {
    std::string name;
    std::vector<int32_t> attributes;  // bit numbers
    std::vector<uint8_t> content;
    std::string diskPath;  // read from here instead of content
    // Used only when diskPath is set: GetSize reports it and the disk file is created with it,
    // whatever the file's real length.
    uint64_t diskSize = 0;
    // Makes OpenFile return 1 after the name is logged and before any file is attached.
    bool cannotOpen = false;
    // OpenFile attaches a file whose every Read fails; this is checked before diskPath, so it wins
    // over a disk path.
    bool unreadable = false;
    // Copied into the search's short name on every open that is not refused.
    std::string shortName;
    std::string linkTarget;
};

// A directory entry carries only the directory bit and no content, so GetSize reports 0.
inline SListedEntry Dir(const std::string& name) {
    SListedEntry e;
    e.name = name;
    e.attributes = {kAttrDirectory};
    return e;
}
// The default content is one byte, so a plain File entry is never empty: GetSize gives 1.
inline SListedEntry File(const std::string& name, std::vector<uint8_t> content = {'x'}) {
    SListedEntry e;
    e.name = name;
    e.attributes = {kAttrArchive};
    e.content = std::move(content);
    return e;
}

// Open succeeds and Seek reports the position it was given, but each Read gives zero bytes and
// returns -1.
class CUnreadableFile : public CQSEFile {
public:
    explicit CUnreadableFile(uint64_t size) : CQSEFile("unreadable", size, CffAttribFlags()) {}
    int32_t Open() override { return 0; }
    int64_t Seek(uint64_t position) override { return static_cast<int64_t>(position); }
    int32_t Read(void*, uint32_t, uint32_t* countRead) override {
        *countRead = 0;
        return -1;
    }
};

class CListedDirSearch : public CQSEDirSearchBasic {
public:
    // opened, when given, collects the name of every open asked for.
    explicit CListedDirSearch(std::vector<SListedEntry> entries, std::vector<std::string>* opened = nullptr)
        : m_Entries(std::move(entries)), m_pOpened(opened) {}

    // An empty list ends at once; otherwise the index goes back to the first entry.
    int32_t FindFirst() override {
        m_Index = 0;
        return m_Entries.empty() ? kErrNoMoreEntries : 0;
    }
    // The index grows before the test, so with 3 entries the first two calls give 0 and the third
    // gives kErrNoMoreEntries, leaving the index at 3.
    int32_t FindNext() override { return ++m_Index < m_Entries.size() ? 0 : kErrNoMoreEntries; }
    void GetAttributes(CffAttribFlags& a) override {
        a.ClearAll();
        for (int32_t bit : Current().attributes) a.SetBit(bit);
    }
    void GetModified(int64_t& t) override { t = 1000; }
    int32_t GetSize(uint64_t& size) override {
        // The size comes from the listed data, not from any opened file: content length, or
        // diskSize for disk entries.
        size = Current().diskPath.empty() ? Current().content.size() : Current().diskSize;
        return 0;
    }
    std::string GetName() override { return Current().name; }
    std::string GetFullName() override { return Current().name; }
    std::string GetLinkTarget() override { return Current().linkTarget; }
    void NormalisePath() override {}
    // The name passed in is ignored; the current entry is opened.
    int32_t OpenFile(const std::string&) override {
        const SListedEntry& e = Current();
        // The name is logged before the cannotOpen check, so refused opens appear in the log as
        // well.
        if (m_pOpened) m_pOpened->push_back(e.name);
        if (e.cannotOpen) return 1;
        m_ShortName = e.shortName;
        if (e.unreadable) {
            SetOpenFile(std::make_unique<CUnreadableFile>(e.content.size()));
        } else if (!e.diskPath.empty()) {
            auto file = std::make_unique<CQSEDosFile>("", e.diskPath, e.diskSize, CffAttribFlags());
            // A disk file that fails to open is dropped and nothing is attached.
            if (file->Open() != 0) return 1;
            SetOpenFile(std::move(file));
        } else {
            // Named as a real search names the file it opens.
            SetOpenFile(std::make_unique<CMemFile>(e.content, e.content.size(), e.name));
        }
        return 0;
    }
    bool VGenerateUnPrelinkedFile() override { return false; }
    void VDeleteUnPrelinkedFile() override {}

private:
    // Once FindNext has run past the end, the index is clamped, so queries fall back to the first
    // entry.
    const SListedEntry& Current() const { return m_Entries[m_Index < m_Entries.size() ? m_Index : 0]; }
    std::vector<SListedEntry> m_Entries;
    size_t m_Index = 0;
    // Not owned; may be null, in which case opens are not logged.
    std::vector<std::string>* m_pOpened;
};

// Listings by pattern ("C:\dir\*"); patterns asked for are remembered.
struct SListingFactory {
    std::map<std::string, std::vector<SListedEntry>> listings;
    std::vector<std::string> asked;
    std::vector<std::string> opened;  // names of the files opened, in order

    // The attribute and numeric arguments are ignored. An unknown pattern returns
    // kErrCannotCreateSearch and leaves search untouched. Otherwise the search gets a copy of the
    // list and the result of its FindFirst, so an empty list yields kErrNoMoreEntries with a
    // search set.
    CQSEOpenDirectoryEntry::DirSearchFactory Make() {
        return [this](const std::string& pattern, const CffAttribFlags&, uint32_t,
                      std::unique_ptr<CQSEDirSearchBasic>& search) -> int32_t {
            // Recorded before the lookup, so patterns that find no listing are remembered too.
            asked.push_back(pattern);
            auto it = listings.find(pattern);
            if (it == listings.end()) return CQSEDirSearchBasic::kErrCannotCreateSearch;
            search = std::make_unique<CListedDirSearch>(it->second, &opened);
            return search->FindFirst();
        };
    }
};

}  // namespace tmtest
