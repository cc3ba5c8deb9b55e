/*
 * Walks one opened directory (a plain directory, an archive, or an archive inside a gzip file)
 * through a CQSEDirSearchBasic and tells the caller the kind of each entry, after applying the
 * selected list and the store criteria. For the current file it runs the per-file work, sharing
 * one head buffer and one set of results: opening, identification, version data, signature and
 * storing. It then builds the matching record. Records go to the listed directory, or to member
 * directories made for archive paths, and WriteRecords flushes them all. OpenFile clears the
 * per-file fields before the work for each file.
 */
#include "swscan/QSEOpenDirectoryEntry.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <wx/stream.h>
#include <zlib.h>

#include "core/CodePage.h"
#include "core/GZipFileInputStream.h"
#include "core/PathHelpers.h"
#include "core/ScanLogger.h"
#include "core/TextHelpers.h"
#include "swscan/ArchiveInput.h"
#include "swscan/DllVerReader.h"
#include "swscan/FileIdentify.h"
#include "swscan/QSEDirSearchARC.h"
#include "swscan/QSEFileArchive.h"
#include "swscan/QSEFileBasic.h"
#include "swscan/QSEFileIdentified.h"
#include "swscan/QSEFileTotalData.h"
#include "swscan/QSEWildCard.h"
#include "swscan/SignatureConstants.h"
#include "swscan/SignatureHash.h"
#ifdef _WIN32
#include "swscan/win/QSEDirSearchDOS.h"
#endif

namespace {

// On the first byte of 0x80 or above, the whole name is handed to FindPathSeparator, so the ASCII
// bytes before it are checked again there.
bool HasSeparator(const std::string& name) {
    // Asked of every listed name: plain ASCII in one pass; only a name with
    // a double-byte character is read by characters (表 ends in 0x5C).
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80) return FindPathSeparator(name) != std::string::npos;
        if (IsPathSeparator(c)) return true;
    }
    return false;
}

// A name from an archive as a log line may show it: control characters,
// line ends among them, become '?'.
std::string Printable(std::string name) {
    // Works on its by-value copy. Bytes of 0x80 and above are kept, so multi-byte names pass
    // unchanged.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return name;
}

// n must be below 64. The two mask tests check their type limit before calling it.
uint64_t Bit(uint32_t n) { return uint64_t(1) << n; }

// Reads until count bytes came or the stream has no more.
uint32_t ReadUpTo(wxInputStream& in, uint8_t* buffer, uint32_t count) {
    // Stops on a zero-byte read as well as on a failed stream, so a stream that neither fails nor
    // delivers cannot loop forever. A 100-byte stream asked for more returns 100.
    uint32_t total = 0;
    while (total < count && in.IsOk()) {
        size_t got = in.Read(buffer + total, count - total).LastRead();
        if (got == 0) break;
        total += static_cast<uint32_t>(got);
    }
    return total;
}

// Without _WIN32 there is no platform search: the owner is left empty and kErrCannotCreateSearch
// is returned, so plain directories are listed there only through an injected createDirSearch.
int32_t PlatformDirSearch(const std::string& pattern, const CffAttribFlags& accepted, uint32_t arcType,
                          std::unique_ptr<CQSEDirSearchBasic>& search) {
#ifdef _WIN32
    CQSEDirSearchBasic* raw = nullptr;
    int32_t result = CreateDirSearch(pattern, accepted, arcType, &raw);
    // Takes ownership whatever the result is; StartListing drops the search again when the result
    // is not 0.
    search.reset(raw);
    return result;
#else
    (void)pattern;
    (void)accepted;
    (void)arcType;
    search.reset();
    return CQSEDirSearchBasic::kErrCannotCreateSearch;
#endif
}

}  // namespace

// directory must not be null. The listed and record directories both start as it and part only
// while member records are routed elsewhere.
CQSEOpenDirectoryEntry::CQSEOpenDirectoryEntry(CQSEDirectoryEntry* directory, const SServices& services)
    : m_Services(services),
      m_StoreCriteria(services.storeCriteria),
      m_pListedDirectory(directory),
      m_pRecordDirectory(directory) {
    directory->SetScanState(CQSEDirectoryEntry::kOpen);
    uint32_t arcType = 0;
    directory->GetArcType(arcType);
    // Decided once here. MakeBasicRecord uses it to make archive-member records.
    m_DirectoryIsArchive = arcType != 0;
}

CQSEOpenDirectoryEntry::~CQSEOpenDirectoryEntry() = default;

// Only exe types below 46 are tested, so Bit never shifts by 64 or more. MakeRecord uses this to
// choose a record with version strings.
bool CQSEOpenDirectoryEntry::HasVersionResource(uint32_t exeType) {
    static const uint64_t kTypes = Bit(kExeWin16Exe) | Bit(kExeWin16Dll) | Bit(kExeWinLEExe) | Bit(kExeWinLEDll) |
                                   Bit(kExeOS2_16) | Bit(kExeOS2_16Dll) | Bit(kExeOS2_32Exe) | Bit(kExeOS2_32Dll) |
                                   Bit(kExeOS2DosExe) | Bit(kExeWin32) | Bit(kExeELF) | Bit(kExePEIA64) |
                                   Bit(kExePEX64) | Bit(kExePEMips) | Bit(kExePEHitachi) | Bit(kExePEArm) |
                                   Bit(kExePEOther);
    return exeType < 46 && (kTypes & Bit(exeType)) != 0;
}

// Archive types of 15 or more give false before the shift.
bool CQSEOpenDirectoryEntry::IsListedArchive(uint32_t arcType) {
    // ZOO and HPK are identified but not listed.
    static const uint64_t kTypes = Bit(kArcARJ) | Bit(kArcPkZip2) | Bit(kArcPkZip1) | Bit(kArcARC) | Bit(kArcLZH) |
                                   Bit(kArcPAK) | Bit(kArcTAR) | Bit(kArcLHA) | Bit(kArcPlugIn) | Bit(kArcGZ) |
                                   Bit(kArcInGZ) | Bit(kArcCAB);
    return arcType < 15 && (kTypes & Bit(arcType)) != 0;
}

// ---------------------------------------------------------------- listing

int32_t CQSEOpenDirectoryEntry::IsMore(int32_t& kind, bool& filtered) {
    // All outputs and per-file results are cleared first, so a kKindEnd call or a skipped file
    // leaves nothing stale behind.
    kind = kKindEnd;
    filtered = false;
    m_ExeType = 0;
    m_ArcType = 0;
    // An entry that is never opened must not carry the previous file's results.
    m_Signature = kSignatureNotComputed;
    m_RealName.clear();
    m_Description.clear();

    // With a selected list only directories are reported, and only those IsOnSelectedPath accepts.
    // Every file and member is skipped, so the walk only descends towards the selected
    // directories.
    const CSortedPathArray* selected = m_pListedDirectory->GetSelectedList();
    while (!m_ListingFinished) {
        // The first call has no search yet and starts the listing. A failed start or a FindNext
        // error finishes the listing for good, so later calls return kKindEnd at once.
        int32_t result = m_pSearch ? m_pSearch->FindNext() : StartListing();
        if (result != 0 || !m_pSearch) {
            m_ListingFinished = true;
            kind = kKindEnd;
            break;
        }
        int32_t entryKind;
        std::string fullName = m_pSearch->GetFullName();
        // A name with a separator is an archive member that carries a path. The record directory
        // is left as it is, so records keep going to the member directory that
        // SelectMemberDirectory last chose.
        if (HasSeparator(fullName)) {
            entryKind = m_pSearch->IsDirectoryMember() ? kKindMemberDirectory : kKindMemberWithPath;
        } else {
            // A plain name sends records back to the listed directory.
            m_pRecordDirectory = m_pListedDirectory;
            CffAttribFlags attributes;
            m_pSearch->GetAttributes(attributes);
            if (attributes.IsSet(kAttrDirectory))
                entryKind = kKindDirectory;
            else
                entryKind = m_pSearch->GetArcType() > 0 ? kKindMember : kKindFile;
        }
        if (!selected) {
            kind = entryKind;
            break;
        }
        if (entryKind != kKindDirectory) continue;
        // The listed directory's full path, a separator, and the entry's name.
        std::string path = WithPathSeparator(m_pListedDirectory->GetFullPath()) + m_pSearch->GetName();
        if (m_pListedDirectory->IsOnSelectedPath(path, m_Services.isDirIncluded)) {
            kind = entryKind;
            break;
        }
    }
    // A non-zero result from the store criteria is reported as the end of the listing for this
    // call.
    if (kind != kKindEnd && ApplyStoreCriteria(kind, filtered) != 0) kind = kKindEnd;
    // Both are marked, because the last records may have gone to a member directory rather than
    // the listed one.
    if (kind == kKindEnd) {
        m_pRecordDirectory->SetScanState(CQSEDirectoryEntry::kListed);
        m_pListedDirectory->SetScanState(CQSEDirectoryEntry::kListed);
    }
    // Always 0: the end of the listing is told through kind.
    return 0;
}

// The pattern is the record directory's base and path, a separator and "*".
int32_t CQSEOpenDirectoryEntry::StartListing() {
    std::string pattern =
        WithPathSeparator(m_pRecordDirectory->GetBase() + m_pRecordDirectory->GetPath()) + "*";
    uint32_t arcType = 0;
    m_pListedDirectory->GetArcType(arcType);
    if (arcType == 0) {
        CffAttribFlags accepted;
        // Every attribute bit from kAttrReadOnly to kAttrVolumeLabel, inclusive, is accepted.
        for (int32_t bit = kAttrReadOnly; bit <= kAttrVolumeLabel; ++bit) accepted.SetBit(bit);
        const DirSearchFactory& create =
            m_Services.createDirSearch ? m_Services.createDirSearch : DirSearchFactory(PlatformDirSearch);
        int32_t result = create(pattern, accepted, 0, m_pSearch);
        // With no search, IsMore ends the listing.
        if (result != 0) m_pSearch.reset();
        return result;
    }
    // An entry made by NewInnerArchiveEntry is listed by decoding its gzip file; any other archive
    // is read directly, with an unknown size (-1).
    if (arcType == kArcInGZ) return StartInnerArchiveListing();
    return StartArchiveListing(pattern, arcType, false, -1);
}

// FindFirst already stands on the first member, which IsMore reports in the same call that started
// the listing. On failure the search is dropped and 1 is returned.
int32_t CQSEOpenDirectoryEntry::StartArchiveListing(const std::string& pattern, uint32_t arcType, bool decodeGZip,
                                                    int64_t size) {
    m_pSearch = std::make_unique<CQSEDirSearchARC>(NewArchiveInput(pattern, decodeGZip, size),
                                                   arcType);
    if (m_pSearch->FindFirst() != 0) {
        m_pSearch.reset();
        return 1;
    }
    return 0;
}

int32_t CQSEOpenDirectoryEntry::StartInnerArchiveListing() {
    const CQSEPathNode* node = m_pRecordDirectory->GetPathNode();
    // The entry's parent node is the gzip file's own entry, set by NewInnerArchiveEntry; without
    // it there is no file to decode.
    if (!node || !node->GetParent()) return 1;
    // For example, base "C:" and parent path "\data\pack.tar.gz" name the gzip file whose content
    // is listed.
    std::string gzipPath = m_pRecordDirectory->GetBase() + node->GetParent()->GetPath();
    uint32_t identified = 0;
    {
        CGZipFileInputStream in(gzipPath);
        if (!in.IsOk()) return 1;
        m_HeadCount = ReadUpTo(in, m_Head.Data(), kHeadSize);
        m_HeadOffset = -1;  // not the head of a file opened for the per-file work
        // Identified from the decoded content. A 0 result means no inner archive, and the listing
        // fails.
        identified = IdentifyArchive(m_Head.Data(), m_HeadCount);
    }
    if (identified == 0) return 1;
    std::string pattern = gzipPath + "\\*";
    // Stays -1 when the gzip's single member or its size cannot be read.
    int64_t size = -1;
    {
        CQSEDirSearchARC outer(NewArchiveInput(pattern, false), kArcGZ);
        uint64_t memberSize = 0;
        if (outer.FindFirst() == 0 && outer.GetSize(memberSize) == 0) size = static_cast<int64_t>(memberSize);
    }
    // Listed with gzip decoding and the identified inner archive type.
    return StartArchiveListing(pattern, identified, true, size);
}

// Returns the criteria's result; filtered tells whether the entry is excluded from storing.
int32_t CQSEOpenDirectoryEntry::ApplyStoreCriteria(int32_t& kind, bool& filtered) {
    filtered = false;
    // The end of the listing, member directories, and a missing search are never filtered.
    if (kind == kKindEnd || kind == kKindMemberDirectory || !m_pSearch) return 0;
    CffAttribFlags attributes;
    m_pSearch->GetAttributes(attributes);
    bool member = attributes.IsSet(kAttrArchiveMember);
    std::string name = m_pSearch->GetName();
    const std::string& directory = RecordDirectoryPath();
    int32_t result;
    if (kind == kKindDirectory) {
        std::string path = WithPathSeparator(directory) + name;
        result = m_StoreCriteria.IsDirectoryExcluded(path, filtered);
        // A local include rule takes back a directory that the criteria excluded; it never filters
        // one.
        if (result == 0 && filtered && m_Services.isDirIncluded && m_Services.isDirIncluded(path)) filtered = false;
    } else {
        result = m_StoreCriteria.PreCheckFile(directory, name, attributes, m_Services.storeByDefault, member, filtered);
        // A local exclude rule on the record directory filters a file that the criteria kept; a
        // file already filtered stays so.
        if (result == 0 && !filtered && m_Services.isDirExcluded && m_Services.isDirExcluded(directory))
            filtered = true;
    }
    return result;
}

// Returns null without a search. The new entry sits under the listed directory's node with archive
// type 0 and size 0.
std::unique_ptr<CQSEDirectoryEntry> CQSEOpenDirectoryEntry::NewDirectoryEntry() {
    if (!m_pSearch) return nullptr;
    CffAttribFlags attributes;
    m_pSearch->GetAttributes(attributes);
    int64_t modified = -1;
    m_pSearch->GetModified(modified);
    std::string name = m_pSearch->GetName();
    // The listed directory's short path, a separator and the search's short name, or its name when
    // it has none.
    std::string shortPath = WithPathSeparator(m_pListedDirectory->GetShortPath()) + m_pSearch->GetShortNameOrName();
    auto entry = std::make_unique<CQSEDirectoryEntry>();
    entry->Init(m_pListedDirectory->GetBase(), m_pListedDirectory->GetPathNode(), name, shortPath,
                m_pSearch->GetLinkTarget(), modified, attributes, 0, 0);
    // The list remembers the match of this entry's path (IsMore tested it last).
    entry->SetSelectedList(m_pListedDirectory->GetSelectedList());
    return entry;
}

// Routes the current member's records to the directory of its path, creating that directory on
// first sight. Returns true only when it was created.
bool CQSEOpenDirectoryEntry::SelectMemberDirectory() {
    if (!m_pSearch) return false;
    std::string fullName = m_pSearch->GetFullName();
    size_t sep = FindLastPathSeparator(fullName);
    // Everything before the last separator. For example, "docs/img/a.png" gives "docs/img", and a
    // name without a separator gives an empty string.
    std::string directoryPart = sep == std::string::npos ? std::string() : fullName.substr(0, sep);
    auto entry = std::make_unique<CQSEDirectoryEntry>();
    entry->Init(m_pListedDirectory->GetBase(), m_pListedDirectory->GetPathNode(), directoryPart, std::string(),
                std::string(), -1, CffAttribFlags(), 0, 0);
    auto byKey = [](const std::unique_ptr<CQSEDirectoryEntry>& e, const std::string& key) {
        return e->GetSortKey() < key;
    };
    // m_MemberDirectories is kept sorted by sort key, and inserting at the lower bound keeps it
    // sorted. The new entry is made first only so its key can be compared.
    auto at = std::lower_bound(m_MemberDirectories.begin(), m_MemberDirectories.end(), entry->GetSortKey(), byKey);
    // An equal key is the same directory: its existing entry takes the records, and the new one is
    // dropped.
    if (at != m_MemberDirectories.end() && (*at)->GetSortKey() == entry->GetSortKey()) {
        m_pRecordDirectory = at->get();
        return false;
    }
    // Its records are collected now; it is never listed itself.
    entry->SetScanState(CQSEDirectoryEntry::kListed);
    // The raw pointer stays valid, since the vector holds unique_ptr and moving an element does
    // not move the entry.
    m_pRecordDirectory = entry.get();
    m_MemberDirectories.insert(at, std::move(entry));
    return true;
}

std::unique_ptr<CQSEFileBasic> CQSEOpenDirectoryEntry::NewMemberRecord() {
    if (!m_pSearch) return nullptr;
    std::string stored;
    // GetStoredName reports true for a stored name that points outside the archive. Both names are
    // logged through Printable.
    if (m_pSearch->GetStoredName(stored))
        LogWarning("%s: member %s of %s names a place outside the archive; recorded as %s",
                   "CQSEOpenDirectoryEntry::NewMemberRecord", Printable(stored).c_str(),
                   m_pListedDirectory->GetFullPath().c_str(), Printable(m_pSearch->GetFullName()).c_str());
    // The member's path is normalised so its record names the place the member is recorded under.
    if (HasSeparator(m_pSearch->GetFullName())) m_pSearch->NormalisePath();
    // A member whose name is empty after normalising gets no record.
    if (m_pSearch->GetFullName().empty()) return nullptr;
    return std::make_unique<CQSEFileArchive>(m_pSearch.get());
}

void CQSEOpenDirectoryEntry::WriteRecords(const AddDirectoryFn& addToList, wxOutputStream& out) {
    for (auto& entry : m_MemberDirectories) {
        // The raw pointer is taken before the move, because entry is empty afterwards.
        CQSEDirectoryEntry* directory = entry.get();
        if (addToList) {
            addToList(std::move(entry));
            directory->WriteRecords(out);
        } else {
            directory->WriteRecords(out);
        }
    }
    // The entries are gone, or belong to addToList now, so the vector is emptied and its memory is
    // freed.
    m_MemberDirectories.clear();
    m_MemberDirectories.shrink_to_fit();
    m_pPathOf = nullptr;  // a member directory's path may be cached, and it is gone
    m_pRecordDirectory = m_pListedDirectory;
    // The listed directory is written last, after every member directory.
    m_pListedDirectory->WriteRecords(out);
}

// Records go to the current record directory, which may be a member directory.
void CQSEOpenDirectoryEntry::AddRecord(std::unique_ptr<CQSEFileBasic> record) {
    if (!record) return;
    // The folded extension is compared with upper-case names: COM sets 1, EXE sets 2 and DLL sets
    // 4, and any archive type sets 8. For example, "setup.exe" gives 2.
    const std::string extension = FoldCase(record->GetExtension());
    uint32_t contains = 0;
    if (extension == "COM") contains |= 1;
    if (extension == "EXE") contains |= 2;
    if (extension == "DLL") contains |= 4;
    uint32_t arcType = 0;
    record->GetArcType(arcType);
    if (arcType != 0) contains |= 8;
    // SetContains ORs the bits in, so the directory collects the bits of every record added to it.
    m_pRecordDirectory->AddRecord(std::move(record));
    m_pRecordDirectory->SetContains(contains);
}

// ---------------------------------------------------------------- file work

void CQSEOpenDirectoryEntry::ResetFileFields() {
    // Head offset -1 means the buffer does not hold the file's start, so the next ReadHead reads
    // it again.
    m_HeadOffset = -1;
    m_HeadCount = 0;
    m_UnPrelinkedOffset = -1;
    m_UnPrelinkedCount = 0;
    m_Prelinked = 0;
    m_ExeType = 0;
    m_ArcType = 0;
    m_Signature = kSignatureNotComputed;
    m_RealName.clear();
    m_Description.clear();
    m_HasVersionData = false;
    m_VersionStrings.clear();
}

int32_t CQSEOpenDirectoryEntry::OpenFile() {
    static const char* const kMethod = "CQSEOpenDirectoryEntry::OpenFile";
    // Without a search the result stays kErrNoFileOpen.
    int32_t result = CQSEDirSearchBasic::kErrNoFileOpen;
    std::string name;
    if (m_pSearch) {
        name = m_pSearch->GetFullName();
        result = m_pSearch->OpenFile(name);
    }
    if (result != 0)
        LogDebug("%s() failed to open file %s.", kMethod, name.c_str());
    else
        LogTrace("%s() opened file %s.", kMethod, name.c_str());
    // The fields are reset whether or not the open succeeded.
    ResetFileFields();
    return result;
}

int32_t CQSEOpenDirectoryEntry::ReadHead() {
    // Offset 0 means the buffer already holds the file's start, so a second call reads nothing.
    if (m_HeadOffset == 0) return 0;
    if (!m_pSearch) return CQSEDirSearchBasic::kErrNoFileOpen;
    int32_t result = m_pSearch->SeekFile(0);
    if (result != 0) return result;
    uint32_t total = 0;
    // Reads until the buffer is full or a read returns 0. A 100-byte file leaves m_HeadCount at
    // 100.
    while (total < kHeadSize) {
        uint32_t got = 0;
        result = m_pSearch->ReadFile(m_Head.Data() + total, kHeadSize - total, &got);
        // A read error returns before the offset is set, so the head counts as unread.
        if (result != 0) return result;
        if (got == 0) break;
        total += got;
    }
    m_HeadOffset = 0;
    m_HeadCount = total;
    return 0;
}

int32_t CQSEOpenDirectoryEntry::Identify() {
    m_ExeType = 0;
    m_Prelinked = 0;
    int32_t result = ReadHead();
    if (result != 0) return result;

    bool prelinked = false;
    // The search is passed so that identification can read more of the file than the head.
    m_ExeType = IdentifyExecutable(m_Head.Data(), m_HeadCount, m_pSearch.get(), &prelinked);
    m_Prelinked = prelinked ? 1 : 0;
    // The prelink check runs when no configuration was loaded or when the configuration enables
    // it.
    if (!m_Services.configLoaded || m_Services.elfPrelinking) {
        m_UnPrelinkedOffset = -1;
        m_UnPrelinkedCount = 0;
        // A single read of up to kHeadSize bytes from the unprelinked view. Only success sets its
        // offset to 0, which CalcSignature then requires. The prelinked file is mounted again in
        // every case.
        if (prelinked && m_pSearch->MountUnPrelinkedFile()) {
            uint32_t got = 0;
            if (m_pSearch->SeekFile(0) == 0 && m_pSearch->ReadFile(m_UnPrelinkedHead.Data(), kHeadSize, &got) == 0) {
                m_UnPrelinkedOffset = 0;
                m_UnPrelinkedCount = got;
            }
            m_pSearch->ReMountPrelinkedFile();
        }
    }
    // The flag goes on the listed directory, not on the record directory.
    if (m_ExeType != 0) m_pListedDirectory->Attributes().SetBit(kAttrHoldsExecutable);

    m_ArcType = IdentifyArchive(m_Head.Data(), m_HeadCount);
    // A type found in the head counts only when VerifyArchive finds the archive's directory
    // structures; otherwise a self-extractor is tried.
    if (m_ArcType != 0 && !VerifyArchive(m_ArcType, false)) m_ArcType = 0;
    if (m_ArcType == 0) {
        // A self-extractor's archive is taken without listing it first.
        m_ArcType = IdentifySelfExtractor(m_Head.Data(), m_HeadCount);
        if (m_ArcType == 0) return 0;
    }
    // Set for both an archive and a self-extractor.
    m_pListedDirectory->Attributes().SetBit(kAttrHoldsArchive);
    return 0;
}

std::unique_ptr<CArchiveInput> CQSEOpenDirectoryEntry::NewArchiveInput(const std::string& pattern, bool decodeGZip,
                                                                       int64_t size) const {
    auto input = std::make_unique<CArchiveInput>(pattern, decodeGZip, size);
    // An injected opener replaces the archive input's own way of opening files.
    if (m_Services.openArchiveFile) input->SetFileOpener(m_Services.openArchiveFile);
    return input;
}

bool CQSEOpenDirectoryEntry::VerifyArchive(uint32_t arcType, bool decodeGZip) {
    if (!m_pSearch) return false;
    // The current file is addressed as a directory: the record directory's base and path, a
    // separator, the file's full name and "\*".
    std::string pattern = WithPathSeparator(m_pRecordDirectory->GetBase() + m_pRecordDirectory->GetPath()) +
                          m_pSearch->GetFullName() + "\\*";
    // An archive whose directory structures were found is one, also when its
    // listing yields no member (say, only headers of a kind not listed).
    CQSEDirSearchARC search(NewArchiveInput(pattern, decodeGZip), arcType);
    return search.IsReady();
}

void CQSEOpenDirectoryEntry::ReadVersionData() {
    m_HasVersionData = false;
    m_VersionStrings.clear();
    if (!m_pSearch) return;
    CDllVerReader reader(m_pSearch.get());
    // The head buffer has to be at least as large as the reader's head.
    static_assert(kHeadSize >= CDllVerReader::kHeadBytes);
    // The head read for identification is the reader's head: no second read.
    reader.ReadVersionInfo(m_ExeType, m_VersionStrings, m_HeadOffset == 0 ? m_Head.Data() : nullptr, m_HeadCount);
    // The real name and description are taken even when no version strings were found.
    m_RealName = reader.GetModuleName();
    m_Description = reader.GetDescription();
    m_HasVersionData = !m_VersionStrings.empty();
}

std::string CQSEOpenDirectoryEntry::GetVersionString(uint32_t index) const {
    auto it = m_VersionStrings.find(index);
    return it == m_VersionStrings.end() ? std::string() : it->second;
}

int32_t CQSEOpenDirectoryEntry::CalcSignature() {
    // A prelinked file is signed as it was before prelinking changed it.
    bool standIn = m_Prelinked != 0 && m_UnPrelinkedOffset == 0;
    auto swapHeads = [this] {
        std::swap(m_Head, m_UnPrelinkedHead);
        std::swap(m_HeadOffset, m_UnPrelinkedOffset);
        std::swap(m_HeadCount, m_UnPrelinkedCount);
    };
    if (standIn) swapHeads();
    int32_t result = ReadHead();
    if (result != 0) {
        // Any failure to read the head marks the signature unreadable.
        m_Signature = kSignatureUnreadable;
    } else if (EqualNoCase(GetExtension(), "class")) {
        result = Crc32File();
    } else {
        ChecksumHead();
    }
    // Swapped back, so the buffer again holds the file's own head.
    if (standIn) swapHeads();
    // The path is built only at debug level.
    if (GetLogLevel() >= kScanLogDebug) {
        std::string path = WithPathSeparator(m_pListedDirectory->GetFullPath()) + GetFullName();
        LogDebug("%s: Signature of %s is %lu.", "CQSEOpenDirectoryEntry::CalcSignature", path.c_str(),
                 static_cast<unsigned long>(m_Signature));
    }
    return result;
}

void CQSEOpenDirectoryEntry::ChecksumHead() {
    uint8_t* head = m_Head.Data();
    // The first two bytes are replaced before hashing and restored afterwards, so later users of
    // the buffer still see the real head.
    uint8_t saved[2] = {head[0], head[1]};
    head[0] = sigconst::kHeadReplacement[0];
    head[1] = sigconst::kHeadReplacement[1];
    CSignatureHash hash;
    uint32_t signature = hash.Compute(head, m_HeadCount);
    head[0] = saved[0];
    head[1] = saved[1];
    // The result is moved off the reserved values.
    m_Signature = AvoidReservedSignature(signature);
}

uint32_t CQSEOpenDirectoryEntry::AvoidReservedSignature(uint32_t computed) {
    // 0, -1 and -2 mean none, not computed and unreadable.
    int32_t asSigned = static_cast<int32_t>(computed);
    // 0, -1 and -2 become -3, -4 and -5. For example, 0xFFFFFFFF becomes 0xFFFFFFFC, and every
    // other value is kept.
    return asSigned >= -2 && asSigned <= 0 ? computed - 3 : computed;
}

int32_t CQSEOpenDirectoryEntry::Crc32File() {
    // The flag goes on the listed directory.
    m_pListedDirectory->Attributes().SetBit(kAttrJavaClassCrc);
    uLong crc = crc32(0L, Z_NULL, 0);
    int32_t result = 0;
    for (;;) {
        // Each buffer is added to the CRC, and m_HeadOffset moves past it. Once it is non-zero,
        // the buffer no longer counts as the file's head for ReadHead.
        crc = crc32(crc, m_Head.Data(), m_HeadCount);
        m_HeadOffset += m_HeadCount;
        uint32_t got = 0;
        result = m_pSearch->ReadFile(m_Head.Data(), kHeadSize, &got);
        m_HeadCount = result == 0 ? got : 0;
        // Stops at the end of the file or on a read error.
        if (result != 0 || got == 0) break;
    }
    // A CRC over part of the content would pass for the file's own.
    m_Signature = result == 0 ? static_cast<uint32_t>(crc) : kSignatureUnreadable;
    return result;
}

int32_t CQSEOpenDirectoryEntry::StoreFile() {
    int32_t result = CQSEDirSearchBasic::kErrNoFileOpen;
    CQSEFile* file = m_pSearch ? m_pSearch->GetOpenFile() : nullptr;
    // The open file and the listed directory's full path go to the injected storeFile. Without a
    // file or a service the result stays kErrNoFileOpen.
    if (file && m_Services.storeFile) result = m_Services.storeFile(m_pListedDirectory->GetFullPath(), *file);
    // Any non-zero result logs the out-of-space message.
    if (result != 0) LogMsgError("msg_scn_err_nofilespace_s");
    return result;
}

bool CQSEOpenDirectoryEntry::MatchesStoredFileRule() {
    // -1 means no size limit. Sizes are compared as signed values, and a failed GetSize skips the
    // check.
    if (m_Services.storedFileMaxSize != -1) {
        uint64_t size = 0;
        if (GetSize(size) == 0 && static_cast<int64_t>(size) > static_cast<int64_t>(m_Services.storedFileMaxSize))
            return false;
    }
    if (!m_Services.storedFileRules || !m_pSearch) return false;
    const std::string name = GetFullName();
    // Most names match no rule: the directory text is built on the first match.
    std::optional<std::string> text;
    for (const auto& rule : *m_Services.storedFileRules) {
        // Null rules are skipped. For each rule whose name pattern matches, its location code
        // decides.
        if (!rule || !rule->Match(name)) continue;
        if (!text) text = GetDirectoryText();
        if (MatchesStoredFileLocation(rule->m_LocationCode, *text)) return true;
    }
    return false;
}

bool CQSEOpenDirectoryEntry::MatchesStoredFileLocation(uint8_t locationCode, const std::string& text) const {
    // A directory equal to the prefix, or one below it. For example, "/var/" and "/var/log/" match
    // "/var", while "/various/" does not.
    auto underUnixDirectory = [&text](const char* prefix) {
        std::string p(prefix);
        return text == p || (text.size() > p.size() && text.compare(0, p.size(), p) == 0 &&
                             IsPathSeparator(text[p.size()]));
    };
    switch (locationCode) {
        case 255:  // Anywhere
            return true;
        case 254: {  // Root of Boot Drive
            std::string bootDisk = m_Services.getBootDisk ? m_Services.getBootDisk() : std::string();
            // The root of the boot drive: needs a known boot disk and a listed directory that is
            // its root.
            return text == "\\" && !bootDisk.empty() && m_pListedDirectory->IsBootRootFor(bootDisk);
        }
        case 253:  // Any Root
            return text == "\\";
        case 251:
            return underUnixDirectory("/var");
        case 250:
            return underUnixDirectory("/etc");
        default:
            return false;
    }
}

bool CQSEOpenDirectoryEntry::IsExcludedFromStore(int32_t stage) {
    // The default comes from storeByDefault. Without a search it is returned unchanged; otherwise
    // the criteria may override it for this stage.
    bool excluded = !m_Services.storeByDefault;
    if (!m_pSearch) return excluded;
    CffAttribFlags attributes;
    m_pSearch->GetAttributes(attributes);
    m_StoreCriteria.IsFileExcluded(RecordDirectoryPath(), m_pSearch->GetName(), IsListedArchive(m_ArcType),
                                   m_ExeType != 0, attributes.IsSet(kAttrExecutable), false,
                                   attributes.IsSet(kAttrArchiveMember), stage, excluded);
    return excluded;
}

std::unique_ptr<CQSEFileBasic> CQSEOpenDirectoryEntry::MakeRecord() {
    // A record with version strings is made only for exe types that can carry them, and only when
    // strings were found.
    if (HasVersionResource(m_ExeType) && m_HasVersionData) {
        CQSEFileTotalData::VersionStrings strings;
        for (auto& item : m_VersionStrings)
            if (item.first < strings.size()) strings[item.first] = std::move(item.second);
        // The moved-from strings are cleared.
        m_VersionStrings.clear();
        return std::make_unique<CQSEFileTotalData>(m_pSearch.get(), m_Signature, m_RealName, m_Description, m_ExeType,
                                                   m_ArcType, strings);
    }
    return std::make_unique<CQSEFileIdentified>(m_pSearch.get(), m_Signature, m_RealName, m_Description, m_ExeType,
                                                m_ArcType);
}

std::unique_ptr<CQSEFileBasic> CQSEOpenDirectoryEntry::MakeBasicRecord() {
    // Inside an archive, every record is a member record.
    if (m_DirectoryIsArchive) return std::make_unique<CQSEFileArchive>(m_pSearch.get());
    // A file that is not a link gets a plain record. A link gets an identified record built from
    // the per-file fields as they stand.
    if (!m_pSearch || m_pSearch->GetLinkTarget().empty()) return std::make_unique<CQSEFileBasic>(m_pSearch.get());
    return MakeRecord();
}

// Makes an entry for the current file as an archive, under the record directory's node and named
// by the last component of its full name. Returns null when the record, the search or the record
// directory is missing.
std::unique_ptr<CQSEDirectoryEntry> CQSEOpenDirectoryEntry::NewArchiveEntry(const CQSEFileBasic* record) {
    if (!m_pRecordDirectory || !record || !m_pSearch) return nullptr;
    std::string name = FileNameOf(m_pSearch->GetFullName());
    uint32_t exeType = 0;
    record->GetExeType(exeType);
    // An executable archive marks the listed directory.
    if (exeType != 0) m_pListedDirectory->Attributes().SetBit(kAttrHoldsExecutable);
    uint32_t arcType = 0;
    record->GetArcType(arcType);
    CffAttribFlags attributes;
    m_pSearch->GetAttributes(attributes);
    // The archive keeps its listed attributes and gains kAttrHoldsArchive.
    attributes.SetBit(kAttrHoldsArchive);
    std::string shortPath = WithPathSeparator(m_pRecordDirectory->GetShortPath()) + m_pSearch->GetShortNameOrName();
    auto entry = std::make_unique<CQSEDirectoryEntry>();
    entry->Init(m_pRecordDirectory->GetBase(), m_pRecordDirectory->GetPathNode(), name, shortPath, std::string(), -1,
                attributes, arcType, 0);
    return entry;
}

std::unique_ptr<CQSEDirectoryEntry> CQSEOpenDirectoryEntry::NewInnerArchiveEntry(
    const CQSEFileBasic* record, const CQSEDirectoryEntry& archiveEntry) {
    // Treats the record's file as a gzip file. The entry it returns sits under archiveEntry's
    // node, which StartInnerArchiveListing later reads as the gzip path.
    if (!record) return nullptr;
    std::string gzipPath = WithPathSeparator(m_pListedDirectory->GetFullPath()) + record->GetName();
    uint32_t type = 0;
    {
        CGZipFileInputStream in(gzipPath);
        if (!in.IsOk()) return nullptr;
        m_HeadCount = ReadUpTo(in, m_Head.Data(), kHeadSize);
        m_HeadOffset = -1;  // the decoded content, not the file's own head
        type = IdentifyArchive(m_Head.Data(), m_HeadCount);
        // Verified with gzip decoding. If that fails, a self-extractor type is tried on the same
        // decoded head.
        if (type != 0 && !VerifyArchive(type, true)) type = 0;
        if (type == 0) type = IdentifySelfExtractor(m_Head.Data(), m_HeadCount);
    }
    if (type == 0) return nullptr;

    // The gzip's own single member gives the entry's name and size.
    CQSEDirSearchARC outer(NewArchiveInput(gzipPath + "\\*", false), kArcGZ);
    if (outer.FindFirst() != 0) return nullptr;
    std::string memberName = outer.GetFullName();
    if (memberName.empty()) return nullptr;
    uint64_t size = 0;
    outer.GetSize(size);
    CffAttribFlags attributes;
    attributes.SetBit(kAttrHoldsArchive);
    auto entry = std::make_unique<CQSEDirectoryEntry>();
    // The entry is made with type kArcInGZ, which StartListing sends to StartInnerArchiveListing.
    entry->Init(m_pListedDirectory->GetBase(), archiveEntry.GetPathNode(), memberName, std::string(), std::string(),
                -1, attributes, kArcInGZ, size);
    return entry;
}

void CQSEOpenDirectoryEntry::CloseFile() {
    if (m_pSearch) m_pSearch->CloseFile();
}

// ---------------------------------------------------------------- forwarders

int32_t CQSEOpenDirectoryEntry::GetSize(uint64_t& size) {
    // Zeroed first, so a failure leaves 0.
    size = 0;
    return m_pSearch ? m_pSearch->GetSize(size) : CQSEDirSearchBasic::kErrNoFileOpen;
}

std::string CQSEOpenDirectoryEntry::GetName() { return m_pSearch ? m_pSearch->GetName() : std::string(); }

std::string CQSEOpenDirectoryEntry::GetFullName() { return m_pSearch ? m_pSearch->GetFullName() : std::string(); }

std::string CQSEOpenDirectoryEntry::GetLongName() { return m_pSearch ? m_pSearch->GetLongName() : std::string(); }

void CQSEOpenDirectoryEntry::GetAttributes(CffAttribFlags& attributes) {
    // Cleared first, so without a search no attribute is set.
    attributes.ClearAll();
    if (m_pSearch) m_pSearch->GetAttributes(attributes);
}

bool CQSEOpenDirectoryEntry::IsCompressed() {
    CffAttribFlags attributes;
    GetAttributes(attributes);
    return attributes.IsSet(kAttrCompressed);
}

// From the long name: a short name's extension is cut to three letters.
std::string CQSEOpenDirectoryEntry::GetExtension() {
    // For example, "Report.final.docx" gives "docx".
    std::string name = FileNameOf(GetLongName());
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

const std::string& CQSEOpenDirectoryEntry::RecordDirectoryPath() {
    // Member directories live until WriteRecords, so a pointer names one path.
    if (m_pPathOf != m_pRecordDirectory) {
        // The returned reference stays valid until the record directory changes and this method is
        // called again.
        m_RecordPath = m_pRecordDirectory->GetFullPath();
        m_pPathOf = m_pRecordDirectory;
    }
    return m_RecordPath;
}

std::string CQSEOpenDirectoryEntry::GetDirectoryText() const {
    // The record directory's path without the base, ending in a separator. The location codes
    // compare against it.
    return WithPathSeparator(m_pRecordDirectory->GetPath());
}
