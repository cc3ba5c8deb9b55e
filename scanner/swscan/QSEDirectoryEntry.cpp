/*
 * Holds one directory of the scan: its place in the path tree, its attributes and times, and the
 * file records gathered under it. The full path is either the base plus the path node's path or,
 * for a root set up by InitialiseRootDir, the base plus the name property. The sort key is derived
 * from that full path, so Init and InitialiseRootDir rebuild it at their end. Records are kept
 * sorted by case-folded name until WriteRecords streams them out and frees them.
 */
#include "swscan/QSEDirectoryEntry.h"

#include <algorithm>

#include <wx/stream.h>

#include "core/BasicXmlWriter.h"
#include "core/CodePage.h"
#include "core/ScanLogger.h"
#include "core/TextHelpers.h"

CQSEDirectoryEntry::CQSEDirectoryEntry() { m_FileAttr.SetBit(kAttrDirectory); }

CQSEDirectoryEntry::~CQSEDirectoryEntry() = default;

void CQSEDirectoryEntry::Init(const std::string& base, const CQSEPathNode* parent, const std::string& name,
                              const std::string& shortPath, const std::string& linkTarget, int64_t time,
                              const CffAttribFlags& attributes, uint32_t archiveType, uint64_t size) {
    m_Base = base;
    m_pPathNode = std::make_unique<CQSEPathNode>(parent, name);
    m_FileAttr = attributes;
    // Set again because the copied attributes replace the bit set in the constructor.
    m_FileAttr.SetBit(kAttrDirectory);
    m_Modified = time;
    m_Size = size;
    m_ArchiveType = archiveType;
    if (m_FileAttr.IsSet(kAttrLink)) {
        m_ScanState = kLink;
        // An empty target is not stored, so GetLinkTarget returns whatever an unset property
        // gives.
        if (!linkTarget.empty()) m_Properties[kPropLinkTarget] = linkTarget;
    }
    // Kept only when it differs, so GetShortPath falls back to the path otherwise.
    if (shortPath != GetPath()) m_ShortPath = shortPath;
    UpdateSortKey();
}

void CQSEDirectoryEntry::InitialiseRootDir(const std::string& root, const CSortedPathArray* selected) {
    static const char* const kMethod = "CQSEDirectoryEntry::InitialiseRootDir";
    m_Base = root;
    m_pSelectedList = selected;
    if (GetLogLevel() >= kScanLogTrace) {
        LogTrace("%s: base dir: %s", kMethod, root.c_str());
        if (selected && !selected->IsEmpty()) {
            LogTrace("%s: mount points:", kMethod);
            for (const auto& path : selected->GetPaths()) LogTrace("%s: \t%s", kMethod, path.c_str());
        }
    }
    // A root has no path node, so GetPath returns this name: base "C:" gives the full path "C:\\".
    m_Properties[kPropName] = "\\";
    UpdateSortKey();
}

void CQSEDirectoryEntry::SetSelectedList(const CSortedPathArray* list) {
    // A list whose last match was exact is dropped, so MatchSelectedList then gives kNoMatch for
    // every path.
    m_pSelectedList = list && list->GetLastMatch() != CSortedPathArray::kExact ? list : nullptr;
}

uint32_t CQSEDirectoryEntry::MatchSelectedList(const std::string& path) const {
    return m_pSelectedList ? m_pSelectedList->Match(path) : static_cast<uint32_t>(CSortedPathArray::kNoMatch);
}

bool CQSEDirectoryEntry::IsOnSelectedPath(const std::string& path, const DirRuleFn& isDirIncluded) const {
    // Without a list the rule is never consulted, even if it would include the path.
    if (!m_pSelectedList) return false;
    if (MatchSelectedList(path) != CSortedPathArray::kNoMatch) return true;
    return isDirIncluded && isDirIncluded(path);
}

int32_t CQSEDirectoryEntry::GetArcType(uint32_t& type) const {
    type = m_ArchiveType;
    return 0;
}

std::string CQSEDirectoryEntry::GetPath() const {
    return m_pPathNode ? m_pPathNode->GetPath() : GetProperty(kPropName);
}

std::string CQSEDirectoryEntry::GetPathOrRoot() const {
    std::string path = GetPath();
    if (path.empty()) return " { root }";
    return path;
}

std::string CQSEDirectoryEntry::GetShortPath() const { return m_ShortPath.empty() ? GetPath() : m_ShortPath; }

std::string CQSEDirectoryEntry::GetFullPath() const {
    // A node's path is never empty: built behind the base in one allocation.
    return m_pPathNode ? m_pPathNode->GetPath(m_Base) : GetPathOrRoot().insert(0, m_Base);
}

void CQSEDirectoryEntry::UpdateSortKey() { m_SortKey = CPathSortKey(GetFullPath()); }

bool CQSEDirectoryEntry::IsRootLike() const {
    std::string path = GetPath();
    return path.empty() || path == "\\";
}

// Entries without a path node, such as roots, count as below any node.
bool CQSEDirectoryEntry::IsBelow(const CQSEPathNode* node) const {
    return !m_pPathNode || m_pPathNode->IsBelow(node);
}

bool CQSEDirectoryEntry::IsBootRootFor(const std::string& drive) const {
    // Only a root-like path of at most one character, on a drive whose name starts with the base,
    // ignoring case.
    return GetPath().size() <= 1 && StartsWithNoCase(drive, m_Base);
}

void CQSEDirectoryEntry::SetScanState(uint32_t state) {
    m_ScanState = state;
    // The filtered bit is only ever set here, never cleared by a later state.
    if (state == kFiltered) m_FileAttr.SetBit(kAttrFilteredDirectory);
}

void CQSEDirectoryEntry::AddRecord(std::unique_ptr<CQSEFileBasic> record) {
    std::string key = FoldCase(record->GetName());
    // upper_bound puts a record after any with the same folded name, so duplicates keep the order
    // they were added in. Each comparison folds the stored name again.
    auto at = std::upper_bound(m_Records.begin(), m_Records.end(), key,
                               [](const std::string& k, const std::unique_ptr<CQSEFileBasic>& r) {
                                   return k < FoldCase(r->GetName());
                               });
    m_Records.insert(at, std::move(record));
    // Counts every record added; WriteRecords does not lower it.
    ++m_RecordCount;
}

void CQSEDirectoryEntry::WriteRecords(wxOutputStream& out) {
    if (m_Records.empty()) return;
    // The stream offset of the first record, truncated to 32 bits.
    m_RecordOffset = static_cast<uint32_t>(out.TellO());
    for (auto& record : m_Records) {
        record->WriteTemp(out);
        // Each record is freed as soon as it is written, to bound memory during the write.
        record.reset();
    }
    m_Records.clear();
    m_Records.shrink_to_fit();
}

void CQSEDirectoryEntry::VWriteXml(CBasicXmlWriter& writer) const {
    // Optional attributes are written only when they carry something: a distinct short path, a set
    // bit, a known archive caption, a formatted date or a non-zero count.
    writer.AddAttribute("name", GetFullPath());
    if (GetShortPath() != GetPath()) writer.AddAttribute("msdos", GetShortPath());
    if (m_FileAttr.IsSet(kAttrFilteredDirectory)) writer.AddAttribute("filtered", "1");
    std::string attributes;
    if (CondensedAttributes(attributes)) writer.AddAttribute("attr", attributes);
    std::string link = GetLinkTarget();
    if (m_FileAttr.IsSet(kAttrLink) && !link.empty()) writer.AddAttribute("link", link);
    std::string caption = m_ArchiveType ? GetEnumCaption(kArcTypeList, m_ArchiveType) : std::string();
    if (!caption.empty()) writer.AddAttribute("archive", caption);
    std::string date = FormatLocalTime(m_Modified);
    if (!date.empty()) writer.AddAttribute("date", date);
    if (m_Contains != 0) writer.AddAttribute("contains", std::to_string(m_Contains));
}
