// A directory of the software scan (also an archive listed as a directory, or a
// directory path inside an archive), with the file records collected while it
// is listed.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/PathHelpers.h"
#include "swscan/QSEFileBasic.h"
#include "swscan/QSEPathNode.h"
#include "swscan/SortedPathArray.h"

class CQSEDirectoryEntry : public CQSEFileBasic {
public:
    enum EScanState : uint32_t {
        kPending = 0,
        kOpen = 1,
        kListed = 2,
        kLinkPathComponent = 4,
        kFiltered = 7,
        kLink = 8,
    };

    // A directory rule of the local override rules (include or exclude).
    using DirRuleFn = std::function<bool(const std::string& path)>;

    CQSEDirectoryEntry();
    ~CQSEDirectoryEntry() override;

    void Init(const std::string& base, const CQSEPathNode* parent, const std::string& name,
              const std::string& shortPath, const std::string& linkTarget, int64_t time,
              const CffAttribFlags& attributes, uint32_t archiveType, uint64_t size);
    // The root of a volume; selected (not owned, may be null) limits the walk
    // to the paths towards those directories.
    void InitialiseRootDir(const std::string& root, const CSortedPathArray* selected = nullptr);

    int32_t GetArcType(uint32_t& type) const override;
    void VWriteXml(CBasicXmlWriter& writer) const override;

    std::string GetPath() const;
    std::string GetPathOrRoot() const;
    std::string GetShortPath() const;
    std::string GetFullPath() const;
    void UpdateSortKey();
    const std::string& GetSortKey() const { return m_SortKey.Text(); }
    const CPathSortKey& GetPathSortKey() const { return m_SortKey; }
    bool IsRootLike() const;
    bool IsBelow(const CQSEPathNode* node) const;
    bool IsBootRootFor(const std::string& drive) const;
    void SetScanState(uint32_t state);
    uint32_t GetScanState() const { return m_ScanState; }
    const CQSEPathNode* GetPathNode() const { return m_pPathNode.get(); }
    const std::string& GetBase() const { return m_Base; }

    // Takes the list unless its last match was exact (then the entry is walked whole).
    void SetSelectedList(const CSortedPathArray* list);
    const CSortedPathArray* GetSelectedList() const { return m_pSelectedList; }
    // The list's match kind for path (CSortedPathArray::EMatch); kNoMatch without a list.
    uint32_t MatchSelectedList(const std::string& path) const;
    // Whether a directory at path is walked: it lies on the way to (or is) a
    // selected directory, or the override rules include it (isDirIncluded may be empty).
    bool IsOnSelectedPath(const std::string& path, const DirRuleFn& isDirIncluded) const;

    void SetContains(uint32_t bits) { m_Contains |= bits; }
    uint32_t GetContains() const { return m_Contains; }

    void AddRecord(std::unique_ptr<CQSEFileBasic> record);
    // Writes the collected records to the stream and frees them.
    void WriteRecords(wxOutputStream& out);
    uint32_t GetRecordOffset() const { return m_RecordOffset; }
    uint32_t GetRecordCount() const { return m_RecordCount; }
    bool HasRecords() const { return !m_Records.empty(); }

private:
    // First: it fills the end of the base's last word (the list keeps an entry per folder).
    uint32_t m_ScanState = kPending;
    std::string m_Base;
    std::string m_ShortPath;
    std::unique_ptr<CQSEPathNode> m_pPathNode;
    uint32_t m_RecordOffset = 0;
    uint32_t m_RecordCount = 0;
    std::vector<std::unique_ptr<CQSEFileBasic>> m_Records;
    uint32_t m_Contains = 0;
    uint32_t m_ArchiveType = 0;
    const CSortedPathArray* m_pSelectedList = nullptr;
    CPathSortKey m_SortKey;
};
