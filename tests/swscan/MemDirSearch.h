// A one-entry listing over bytes in memory, for the readers' tests and fuzzers.
#pragma once
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "swscan/QSEDirSearchBasic.h"

// CMemFile serves reads from a byte vector at a position that Seek sets. CMemDirSearch wraps one
// such file as a search with a single entry. It attaches that file as the open file in its
// constructor, so readers can read without calling OpenFile. It keeps a raw pointer to the file in
// m_pMem, so tests can check m_Reads after ownership has passed to the base.
class CMemFile : public CQSEFile {
public:
    CMemFile(std::vector<uint8_t> data, uint64_t listedSize, const std::string& name = "mem")
        : CQSEFile(name, listedSize, CffAttribFlags()), m_Data(std::move(data)) {}
    int32_t Open() override { return 0; }
    int64_t Seek(uint64_t position) override {
        // Any position is accepted, including one past the end; later reads then give zero bytes.
        m_Position = position;
        return static_cast<int64_t>(position);
    }
    int32_t Read(void* buffer, uint32_t count, uint32_t* countRead) override {
        ++m_Reads;
        // Reads stop at the smaller of m_Size and the data length. For example, 10 bytes with
        // m_Size 8, position 6 and count 5 give limit 8, left 2, so 2 bytes are copied.
        uint64_t limit = std::min<uint64_t>(m_Size, m_Data.size());
        uint64_t left = m_Position < limit ? limit - m_Position : 0;
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(left, count));
        if (n) memcpy(buffer, m_Data.data() + m_Position, n);
        m_Position += n;
        *countRead = n;
        // A read at or past the end still returns 0, with countRead set to 0.
        return 0;
    }
    // Counts every Read call, including those that return no bytes.
    int m_Reads = 0;

private:
    std::vector<uint8_t> m_Data;
};

class CMemDirSearch : public CQSEDirSearchBasic {
public:
    explicit CMemDirSearch(std::vector<uint8_t> data, std::string name = "mem.bin") : m_Name(std::move(name)) {
        uint64_t size = data.size();
        auto file = std::make_unique<CMemFile>(std::move(data), size);
        // The pointer is taken before ownership moves into SetOpenFile.
        m_pMem = file.get();
        SetOpenFile(std::move(file));
    }
    int32_t FindFirst() override { return 0; }
    // There is only one entry, so the search ends after FindFirst.
    int32_t FindNext() override { return kErrNoMoreEntries; }
    void GetAttributes(CffAttribFlags& a) override { a.ClearAll(); }
    void GetModified(int64_t& t) override { t = 0; }
    std::string GetName() override { return m_Name; }
    std::string GetFullName() override { return m_Name; }
    void NormalisePath() override {}
    bool VGenerateUnPrelinkedFile() override { return false; }
    void VDeleteUnPrelinkedFile() override {}
    CMemFile* m_pMem;

private:
    std::string m_Name;
};
