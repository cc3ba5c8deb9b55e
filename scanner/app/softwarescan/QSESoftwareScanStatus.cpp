/*
 * Drives the software walk one small step per ScanFile call. Each call either opens the next
 * pending directory of m_DirList, or takes one listing item from the open entry and turns it into
 * a file record, a child directory, or the end of that listing. Directories, archives and link
 * targets all enter the same list through AddDirectory, and the scan states it merges decide what
 * is walked. The services built in the constructor carry configuration and callbacks into every
 * open entry. m_Counts keeps running totals, and m_VolumeStart marks where the current volume
 * began.
 */
#include "app/softwarescan/QSESoftwareScanStatus.h"

#include <wx/stream.h>

#include "app/config/OverrideRules.h"
#include "app/config/ScanConfiguration.h"
#include "app/scanfile/ScanMachine.h"
#include "core/HwRoot.h"
#include "core/MessageText.h"
#include "core/PathHelpers.h"
#include "core/ScanLogger.h"
#include "core/ScanThrottle.h"
#include "core/TextHelpers.h"
#include "detect/detector/HWDetect.h"
#include "detect/os/DeviceDriverFiles.h"
#include "detect/software/SoftwareIdTags.h"
#include "detect/storage/DriveMediaProbe.h"
#include "swscan/FileCriteria.h"
#include "detect/software/PackageInfo.h"
#include "swscan/QSEBaseDrive.h"
#include "swscan/QSEDirectoryEntry.h"
#include "swscan/QSEFileBasic.h"
#include "swscan/QSEWildCard.h"
#include "swscan/StoreCriteria.h"
#ifdef _WIN32
#include "swscan/win/QSEDirSearchDOS.h"
#endif

namespace {

// The configuration's part of the per-file services (the function objects are
// left alone); also whether opened files get their access times back.
void TakeConfiguration(const CScanConfiguration& config, CQSEOpenDirectoryEntry::SServices& services) {
    services.configLoaded = true;
    services.elfPrelinking = config.HasFlag(kCfgFlagElfPrelinking);
    services.storeByDefault = config.m_StoreByDefault;
    services.storedFileMaxSize = config.m_StoredFileMaxSize;
    services.storedFileRules = config.m_StoredFileMatchers.get();
    services.storeCriteria = config.m_StoreCriteria.get();
#ifdef _WIN32
    CQSEDirSearchDOS::SetPreserveLastAccess(config.HasFlag(kCfgFlagPreserveLastAccess));
#endif
}

constexpr int32_t kIdBootDisk = 0x141F;
constexpr int32_t kOptionDoNotScanExcludedDrives = 1;
constexpr int32_t kArcTypeGZ = 12;
constexpr int32_t kTestDeviceDrivers = 43;

bool IsTraceOn() { return GetLogLevel() >= kScanLogTrace; }

// Gives the growth of each field from start to now. GetVolumeCounts passes the snapshot taken when
// the current volume started.
CQSESoftwareScanStatus::SCounts Difference(const CQSESoftwareScanStatus::SCounts& now,
                                           const CQSESoftwareScanStatus::SCounts& start) {
    CQSESoftwareScanStatus::SCounts d;
    d.files = now.files - start.files;
    d.filesInArchives = now.filesInArchives - start.filesInArchives;
    d.archiveDirectories = now.archiveDirectories - start.archiveDirectories;
    d.archives = now.archives - start.archives;
    d.directories = now.directories - start.directories;
    d.filteredFiles = now.filteredFiles - start.filteredFiles;
    d.filteredDirectories = now.filteredDirectories - start.filteredDirectories;
    d.bytes = now.bytes - start.bytes;
    return d;
}

}  // namespace

CQSESoftwareScanStatus::CQSESoftwareScanStatus(CScanMachine& machine, const CScanConfiguration& config,
                                               const COverrideRules* rules, CPackageInfo* packages)
    : m_Machine(machine),
      m_Config(config),
      m_pRules(rules),
      m_pPackages(packages),
      m_NoEmptyDirectories(config.HasFlag(kCfgFlagNoEmptyDirectories)) {
    TakeConfiguration(config, m_Services);
    // The lambdas hold rules and the machine as raw pointers, so both must outlive this object and
    // any open entry that uses m_Services.
    if (rules) {
        m_Services.isDirIncluded = [rules](const std::string& path) { return rules->IsDirIncluded(path); };
        m_Services.isDirExcluded = [rules](const std::string& path) { return rules->IsDirExcluded(path); };
    }
    CScanMachine* owner = &machine;
    m_Services.getBootDisk = [owner]() { return owner->GetHwRoot().GetValueText(kIdBootDisk, nullptr); };
    m_Services.storeFile = [owner](const std::string& directory, CQSEFile& file) {
        return owner->StoreScannedFile(directory, file);
    };
    LogMsg("msg_scn_action_scanningsoftware");
}

CQSESoftwareScanStatus::~CQSESoftwareScanStatus() {
    // The open entry refers to a directory entry of the list.
    m_pOpen.reset();
}

CQSESoftwareScanStatus::SCounts CQSESoftwareScanStatus::GetVolumeCounts() const {
    return Difference(m_Counts, m_VolumeStart);
}

void CQSESoftwareScanStatus::SetCurrentAction(const char* text) const {
    if (IsTraceOn()) LogTrace("%s: %s", "CQSESoftwareScanStatus::SetCurrentAction", text);
}

void CQSESoftwareScanStatus::SetCurrentActionOf(const char* messageId) const {
    // The catalogue is asked only when the line is written.
    if (IsTraceOn()) SetCurrentAction(GetMessageText(messageId).c_str());
}

// Returns kScanComplete once the machine reports the software scan finished, and 0 otherwise. It
// also returns 0 on the step where no directory was pending and the volume was just finished.
// Starting a volume only lists its root, and UpdateDirToScan opens that root in the same call.
int32_t CQSESoftwareScanStatus::ScanFile() {
    CScanThrottle::Pause(kThrottleWalkStep);
    if (m_Machine.IsSoftwareScanFinished()) return kScanComplete;
    if (!m_Machine.IsVolumeBeingScanned()) StartNextVolume();
    if (!UpdateDirToScan()) return 0;

    int32_t kind = CQSEOpenDirectoryEntry::kKindEnd;
    bool filtered = false;
    // Member-directory items produce nothing of their own, so the loop moves on to the next item.
    // kind and filtered are reset on each pass, so an IsMore that sets neither leaves kKindEnd and
    // ends the listing.
    do {
        kind = CQSEOpenDirectoryEntry::kKindEnd;
        filtered = false;
        m_pOpen->IsMore(kind, filtered);
    } while (kind == CQSEOpenDirectoryEntry::kKindMemberDirectory);

    std::unique_ptr<CQSEFileBasic> record;
    switch (kind) {
        case CQSEOpenDirectoryEntry::kKindDirectory:
            HandleDirectory(filtered);
            break;
        case CQSEOpenDirectoryEntry::kKindFile:
            record = HandleFileEntry(filtered);
            break;
        case CQSEOpenDirectoryEntry::kKindMember:
            record = HandleMember(filtered, false);
            break;
        case CQSEOpenDirectoryEntry::kKindMemberWithPath:
            record = HandleMember(filtered, true);
            break;
        default:
            EndListing();
            break;
    }
    // Only the file and member branches yield a record. The open entry holds the record until
    // EndListing writes its records out.
    if (record && m_pOpen) m_pOpen->AddRecord(std::move(record));
    return 0;
}

bool CQSESoftwareScanStatus::StartNextVolume() {
    // The finished volume's statistics are stored before the next volume is selected, while
    // m_VolumeStart still marks where that volume began.
    m_Machine.StoreMountPointScanStatistics(*this);
    if (!m_Machine.SelectNextVolume()) return false;
    CScanVolume* volume = m_Machine.GetScope().GetCurrent();
    if (!volume) return false;
    // This snapshot makes GetVolumeCounts report only what this volume adds.
    m_VolumeStart = m_Counts;
    auto root = std::make_unique<CQSEDirectoryEntry>();
    root->InitialiseRootDir(volume->GetDrive().GetRoot(), volume->GetDirectories());
    AddDirectory(root);
    ++m_Counts.directories;
    // Dropping the open entry makes the next UpdateDirToScan open a pending directory from the
    // list, starting with the new root.
    m_pOpen.reset();
    return true;
}

// Keeps the open entry if there is one; otherwise it opens the first pending directory. An index
// at or past the count means nothing is pending, so the volume is finished and false makes
// ScanFile end this step.
bool CQSESoftwareScanStatus::UpdateDirToScan() {
    if (m_pOpen) return true;
    const int32_t index = m_DirList.FindNextPending();
    if (index >= m_DirList.GetCount()) {
        m_Machine.FinishVolume();
        LogTrace("%s: disk is finished", "CQSESoftwareScanStatus::UpdateDirToScan");
        return false;
    }
    CQSEDirectoryEntry* entry = m_DirList.GetAt(index);
    m_pOpen = std::make_unique<CQSEOpenDirectoryEntry>(entry, m_Services);
    const std::string path = entry->GetFullPath();
    LogMessage("%s", path.c_str());
    uint32_t arcType = 0;
    entry->GetArcType(arcType);
    // A non-zero archive type means an archive's members are being listed as if it were a
    // directory.
    if (arcType != 0)
        LogTrace("%s: archive %s is being scanned as a directory", "CQSESoftwareScanStatus::UpdateDirToScan",
                 path.c_str());
    return true;
}

// The dot entries are skipped. With empty directories left out, a filtered subdirectory is not
// listed at all. For a link, FilterLinkedDirectory's answer replaces the listing's filtered flag,
// unless the shortcut option is set, in which case the listing's flag stands.
void CQSESoftwareScanStatus::HandleDirectory(bool filtered) {
    const std::string name = m_pOpen->GetFullName();
    if (name == "." || name == "..") return;
    if (m_NoEmptyDirectories && filtered) return;
    std::unique_ptr<CQSEDirectoryEntry> entry = m_pOpen->NewDirectoryEntry();
    if (!entry) return;
    if (entry->GetAttributes().IsSet(kAttrLink) && !m_Config.m_ShortcutOptions.IsSet(kOptionDoNotScanExcludedDrives))
        filtered = FilterLinkedDirectory(*entry);
    if (filtered) entry->SetScanState(CQSEDirectoryEntry::kFiltered);
    bool grew = false;
    // grew stays false when the path was already listed and the two entries were merged, so each
    // directory is counted once.
    AddDirectory(entry, &grew);
    if (grew) ++m_Counts.directories;
}

// Every listed file counts in files and bytes, filtered or not. HandleFile runs for unfiltered
// files and for filtered ones that a store rule still wants. It may change filtered, and that
// final value decides whether filteredFiles grows.
std::unique_ptr<CQSEFileBasic> CQSESoftwareScanStatus::HandleFileEntry(bool filtered) {
    const char* method = "CQSESoftwareScanStatus::ScanFile";
    uint64_t size = 0;
    m_pOpen->GetSize(size);
    ++m_Counts.files;
    m_Counts.bytes += size;
    const std::string fullName = m_pOpen->GetFullName();
    const bool store = m_Config.HasFlag(kCfgFlagCollectStoredFiles) && m_pOpen->MatchesStoredFileRule();
    if (!store && IsTraceOn()) LogTrace("%s: file %s does not match store criteria", method, fullName.c_str());

    std::unique_ptr<CQSEFileBasic> record;
    if (!filtered || store) HandleFile(filtered, record, store);

    // Taken by its long name, opened by its listed (perhaps short) name.
    if (m_Config.HasFlag(kCfgFlagProcessSoftwareIdTags) && HasTagSuffix(m_pOpen->GetLongName())) {
        const std::string path = WithPathSeparator(m_pOpen->GetListedDirectory()->GetFullPath()) + fullName;
        LogDebug("%s: Tags %s is found when scanning software.", method, path.c_str());
        // The detector parsed the tags it found itself; each file once per scan.
        CHWDetect* detector = m_Machine.GetDetector();
        if (detector && !IsTagFileProcessed(detector->GetProcessedTagFiles(), path, true, size))
            ParseListedTagFile(detector->GetStore(), detector->GetTagIndex(), detector->GetProcessedTagFiles(), path);
    }
    if (filtered) ++m_Counts.filteredFiles;
    return record;
}

// Filtered members are dropped without being counted, and a member counts only when a record is
// made for it. Items that carry a path first select their member directory, and one more archive
// directory is counted when that selection succeeds.
std::unique_ptr<CQSEFileBasic> CQSESoftwareScanStatus::HandleMember(bool filtered, bool withPath) {
    if (filtered) return nullptr;
    if (withPath && m_pOpen->SelectMemberDirectory()) ++m_Counts.archiveDirectories;
    std::unique_ptr<CQSEFileBasic> record = m_pOpen->NewMemberRecord();
    if (!record) return nullptr;
    ++m_Counts.filesInArchives;
    uint64_t size = 0;
    m_pOpen->GetSize(size);
    m_Counts.bytes += size;
    if (IsTraceOn()) {
        const std::string name = m_pOpen->GetFullName();
        if (withPath) LogTrace("CQSESoftwareScanStatus::ScanFile() processed %s.", name.c_str());
        else LogTrace("%s: processed %s", "CQSESoftwareScanStatus::ScanFile", name.c_str());
    }
    return record;
}

// Writes the finished listing's records and hands each new subdirectory entry to the list. With no
// output stream set, the bytes go to a counting stream that discards them.
void CQSESoftwareScanStatus::EndListing() {
    m_pOpen->FinishListing();
    CDirScanList& list = m_DirList;
    wxCountingOutputStream nowhere;
    m_pOpen->WriteRecords([&list](std::unique_ptr<CQSEDirectoryEntry> entry) { list.Add(std::move(entry)); },
                          m_pOut ? *m_pOut : static_cast<wxOutputStream&>(nowhere));
    CQSEDirectoryEntry* listed = m_pOpen->GetListedDirectory();
    // The open entry refers to the listed directory, which pruning may delete.
    m_pOpen.reset();
    // An empty directory is pruned only if the list still holds that very object at its key. The
    // pruned paths collect in m_Pruned, which FilterLinkedDirectory consults later.
    if (m_NoEmptyDirectories && listed && listed->GetRecordCount() == 0) {
        const int32_t index = m_DirList.Find(listed->GetPathSortKey());
        if (index >= 0 && m_DirList.GetAt(index) == listed)
            m_Counts.filteredDirectories += static_cast<uint32_t>(m_DirList.PruneEmptyDirectory(index, m_Pruned));
    }
}

// filtered starts from the store-by-default setting and is worked out again on every path. A file
// is opened only when its size is known and above zero, no override pattern excludes it, and
// either a signature is wanted or it is to be stored. Example: a 0-byte file is never opened, and
// IsExcludedFromStore(0) alone decides it. The result is always 0.
int32_t CQSESoftwareScanStatus::HandleFile(bool& filtered, std::unique_ptr<CQSEFileBasic>& record, bool store) {
    filtered = !m_Config.m_StoreByDefault;
    uint64_t size = 0;
    const bool sizeKnown = m_pOpen->GetSize(size) == 0 && size > 0;
    bool opened = false;
    bool signature = false;
    if (sizeKnown && !IsExcludedByOverride(m_pOpen->GetFullName())) {
        signature = m_Config.HasFlag(kCfgFlagCollectSignatures) && IsSignatureWanted(size);
        opened = signature || store;
    }

    if (!opened) {
        filtered = m_pOpen->IsExcludedFromStore(0);
    } else {
        CScanThrottle::Pause(kThrottleFileHandled);
        SetCurrentActionOf("msg_scn_software_opening");
        if (m_pOpen->OpenFile() != 0) {
            // A file that cannot be opened is still recorded.
            filtered = false;
        } else {
            const bool identify = m_Config.HasFlag(kCfgFlagIdentifyExecutables);
            if (identify) {
                SetCurrentActionOf("msg_scn_software_identifying");
                m_pOpen->Identify();
                if (m_Config.HasFlag(kCfgFlagCollectExeVersion) &&
                    CQSEOpenDirectoryEntry::HasVersionResource(m_pOpen->GetExeType()))
                    m_pOpen->ReadVersionData();
            }
            if (signature) {
                SetCurrentActionOf("msg_scn_software_signaturing");
                m_pOpen->CalcSignature();
            }
            // m_StoreRestricted suppresses storing even for a file a rule selected, but that file
            // is still opened, identified and signed as configured.
            if (store && !m_StoreRestricted) {
                SetCurrentActionOf("msg_scn_software_storing");
                m_pOpen->StoreFile();
            }
            // The second exclusion test is asked only when the first does not exclude.
            filtered = m_pOpen->IsExcludedFromStore(0);
            if (!filtered) filtered = m_pOpen->IsExcludedFromStore(1);
            const bool archive = identify && m_Config.HasFlag(kCfgFlagProcessArchives) &&
                                 CQSEOpenDirectoryEntry::IsListedArchive(m_pOpen->GetArcType());
            // A record is made for an excluded archive too, so that HandleArchive can list the
            // archive as a directory. The record itself is dropped after the file is closed.
            if (!filtered || archive) record = m_pOpen->MakeRecord();
            if (archive && record) HandleArchive(record);
            SetCurrentActionOf("msg_scn_software_closing");
            m_pOpen->CloseFile();
            if (filtered) record.reset();
        }
    }

    // A file that was not opened, or that failed to open, still gets a basic record unless it is
    // excluded.
    if (!filtered && !record) record = m_pOpen->MakeBasicRecord();
    if (record) AddPackageAndDriverBits(*record);
    SetCurrentAction("");
    return 0;
}

// Lists the archive as a directory and counts it. A gzip archive, when gzip processing is on, also
// gets an inner archive entry built over the listed one, and that entry is counted as a second
// archive.
void CQSESoftwareScanStatus::HandleArchive(std::unique_ptr<CQSEFileBasic>& record) {
    std::unique_ptr<CQSEDirectoryEntry> entry = m_pOpen->NewArchiveEntry(record.get());
    if (!entry) return;
    CQSEDirectoryEntry* listed = AddDirectory(entry);
    ++m_Counts.archives;
    uint32_t arcType = 0;
    record->GetArcType(arcType);
    if (arcType != kArcTypeGZ || !m_Config.HasFlag(kCfgFlagProcessGzip) || !listed) return;
    std::unique_ptr<CQSEDirectoryEntry> inner = m_pOpen->NewInnerArchiveEntry(record.get(), *listed);
    if (!inner) return;
    AddDirectory(inner);
    ++m_Counts.archives;
}

// Both features look up the file's full path under its listed directory, and the path is not built
// when neither feature is active. A package index of -1 is still stored on the record, but it
// leaves the has-index bit clear.
void CQSESoftwareScanStatus::AddPackageAndDriverBits(CQSEFileBasic& record) {
    const bool packages = m_pPackages && m_pPackages->IsLoaded();
    const bool drivers = !m_Config.m_HwExclude.IsSet(kTestDeviceDrivers);
    if (!packages && !drivers) return;
    const std::string path = WithPathSeparator(m_pOpen->GetListedDirectory()->GetFullPath()) + m_pOpen->GetFullName();
    if (packages) {
        const int32_t index = m_pPackages->GetPackageIndex(path, true);
        LogDebug("%s: File \"%s\" has pkgindex %d", "CQSESoftwareScanStatus::HandleFile", path.c_str(), index);
        record.SetPkgIndex(index);
        if (index != -1) record.Attributes().SetBit(kAttrHasPackageIndex);
    }
    if (drivers && IsDeviceDriverFile(path)) record.Attributes().SetBit(kAttrDeviceDriver);
}

// With no override rules nothing is excluded; otherwise a single matching pattern is enough. A
// wildcard object is built for each pattern on every call.
bool CQSESoftwareScanStatus::IsExcludedByOverride(const std::string& name) const {
    if (!m_pRules) return false;
    for (const std::string& pattern : m_pRules->GetExcludeFiles())
        if (CQSEWildCard(pattern).VMatch(name)) return true;
    return false;
}

// Directories and volume labels never get a signature. For anything else, the configured file
// criteria decide from the name, size and attributes.
bool CQSESoftwareScanStatus::IsSignatureWanted(uint64_t size) const {
    CffAttribFlags attributes;
    m_pOpen->GetAttributes(attributes);
    if (attributes.IsSet(kAttrDirectory) || attributes.IsSet(kAttrVolumeLabel)) return false;
    bool selected = false;
    CFileCriteria(m_Config.m_FileCriteria.get())
        .Evaluate(m_pOpen->GetFullName(), static_cast<int64_t>(size), attributes, selected);
    return selected;
}

bool CQSESoftwareScanStatus::IsMediaSelected(const std::string& path) const {
    return m_Config.m_DriveMedia.IsSet(WinGetDriveMedia(path));
}

// Returns the entry the list holds for this path, whether it was just inserted or was already
// there. On a duplicate, the new entry's state, link target and link flag are copied out before it
// is reset, and only then merged into the listed one.
CQSEDirectoryEntry* CQSESoftwareScanStatus::AddDirectory(std::unique_ptr<CQSEDirectoryEntry>& entry, bool* grew) {
    if (grew) *grew = false;
    if (!entry) return nullptr;
    bool inserted = false;
    const int32_t index = m_DirList.FindOrAdd(entry, inserted);
    CQSEDirectoryEntry* listed = m_DirList.GetAt(index);
    if (inserted) {
        if (grew) *grew = true;
        return listed;
    }
    const uint32_t state = entry->GetScanState();
    const std::string linkTarget = entry->GetLinkTarget();
    const bool isLink = entry->GetAttributes().IsSet(kAttrLink);
    entry.reset();
    const uint32_t old = listed->GetScanState();
    // A link is never listed: one that is listed already keeps its state, and
    // a path made for another link's target that turns out to be a link
    // itself becomes that link (filtered or not).
    if (listed->GetAttributes().IsSet(kAttrLink)) return listed;
    if (isLink && (old == CQSEDirectoryEntry::kPending || old == CQSEDirectoryEntry::kLinkPathComponent)) {
        listed->SetScanState(state);
        listed->Attributes().SetBit(kAttrLink);
        if (!linkTarget.empty()) listed->SetProperty(CQSEFileBasic::kPropLinkTarget, linkTarget);
        return listed;
    }
    // Examples: listed kFiltered and new kPending gives kPending and clears the filtered-directory
    // bit. Listed kLinkPathComponent and new kPending gives kPending. Listed kPending and new
    // kFiltered leaves the entry unchanged, because a new filtered state never downgrades a listed
    // one.
    if (state != CQSEDirectoryEntry::kFiltered &&
        (old == CQSEDirectoryEntry::kFiltered ||
         (old == CQSEDirectoryEntry::kLinkPathComponent && state != CQSEDirectoryEntry::kLinkPathComponent))) {
        listed->SetScanState(state);
        // A directory that is walked after all is no longer written as filtered.
        if (old == CQSEDirectoryEntry::kFiltered) listed->Attributes().ClearBit(kAttrFilteredDirectory);
    }
    return listed;
}

// True keeps the link filtered. False lets the walk reach the target, which happens by listing the
// target's own path rather than walking through the link.
bool CQSESoftwareScanStatus::FilterLinkedDirectory(const CQSEDirectoryEntry& link) {
    const std::string target = link.GetLinkTarget();
    if (target.empty()) {
        LogDebug("%s: the target of link %s cannot be read; not walked", "CQSESoftwareScanStatus::FilterLinkedDirectory",
                 link.GetFullPath().c_str());
        return true;
    }
    bool excluded = false;
    CStoreCriteria(m_Config.m_StoreCriteria.get()).IsDirectoryExcluded(target, excluded);
    // With empty directories pruned, a target at or below a pruned path also counts as excluded.
    // The separator appended to the target lets a target equal to a pruned path match as well.
    if (m_NoEmptyDirectories && !excluded) {
        const std::string below = WithPathSeparator(target);
        for (const std::string& pruned : m_Pruned)
            if (StartsWithNoCase(below, pruned)) excluded = true;
    }
    // Both the link's own drive and its target's drive must be selected: a
    // link must not carry the walk onto a drive (or share) the configuration
    // leaves out.
    if (!IsMediaSelected(link.GetFullPath()) || !IsMediaSelected(target)) return true;
    // A target that passes through further links is judged where it ends.
    std::string real;
    if (OSRealPath(target, real) && !real.empty() && !IsMediaSelected(real)) return true;
    if (excluded) return true;

    // The target is split at separators after its root. Each non-empty piece is listed as a
    // kLinkPathComponent entry whose parent is the previous piece, so the target's ancestors exist
    // in the list. Example: a rest of a\b lists a, then b under a; the empty pieces left by
    // doubled separators are skipped.
    const std::string root = GetPathRoot(target);
    if (root.empty()) return true;
    CffAttribFlags attributes = link.GetAttributes();
    attributes.ClearBit(kAttrLink);
    const CQSEPathNode* parent = nullptr;
    CQSEDirectoryEntry* last = nullptr;
    const std::string rest = target.substr(root.size());
    const CPathCharacters chars(rest);
    size_t start = 0;
    // Using <= lets the last piece, which has no separator after it, be taken. end then becomes
    // rest.size(), and start moves one past the end, which stops the loop.
    while (start <= rest.size()) {
        size_t end = chars.FindSeparator(start);
        if (end == std::string::npos) end = rest.size();
        if (end > start) {
            auto component = std::make_unique<CQSEDirectoryEntry>();
            component->Init(root, parent, rest.substr(start, end - start), std::string(), std::string(), -1,
                            attributes, 0, 0);
            component->SetScanState(CQSEDirectoryEntry::kLinkPathComponent);
            bool grew = false;
            last = AddDirectory(component, &grew);
            if (grew) ++m_Counts.directories;
            parent = last ? last->GetPathNode() : nullptr;
        }
        start = end + 1;
    }
    // A target that is only a root lists nothing, yet the link is still reported as not filtered.
    if (!last) return false;
    // Only a path that nothing else has claimed becomes pending: a listed,
    // open, filtered or link entry keeps its state, so a chain of links cannot
    // step past the drive test above.
    if (last->GetScanState() == CQSEDirectoryEntry::kLinkPathComponent)
        last->SetScanState(CQSEDirectoryEntry::kPending);
    return false;
}

// Walks from the last entry down to index 1, so index 0 is never filtered and a removal cannot
// shift entries that have not been visited yet.
void CQSESoftwareScanStatus::FilterDirectoryList() {
    int32_t removed = 0;
    for (int32_t i = m_DirList.GetCount() - 1; i >= 1; --i) removed += m_DirList.FilterEntry(i);
    m_Counts.filteredDirectories += static_cast<uint32_t>(removed);
}

// Files and directories are always logged; the other counts are logged only when they are
// non-zero.
void CQSESoftwareScanStatus::LogStatistics() const {
    auto u = [](uint32_t v) { return static_cast<unsigned long>(v); };
    LogMsg("msg_scn_scan_files_u", u(m_Counts.files));
    if (m_Counts.filesInArchives) LogMsg("msg_scn_scan_files_in_arcs_u", u(m_Counts.filesInArchives));
    if (m_Counts.archiveDirectories) LogMsg("msg_scn_scan_arc_dirs_u", u(m_Counts.archiveDirectories));
    if (m_Counts.archives) LogMsg("msg_scn_scan_arcs_u", u(m_Counts.archives));
    LogMsg("msg_scn_scan_dirs_u", u(m_Counts.directories));
    if (m_Counts.filteredFiles) LogMsg("msg_scn_scan_filtered_files_u", u(m_Counts.filteredFiles));
    if (m_Counts.filteredDirectories) LogMsg("msg_scn_scan_filtered_dirs_u", u(m_Counts.filteredDirectories));
    // Tag files the walk met and left unread, as the detector's step reports its own.
    if (CHWDetect* detector = m_Machine.GetDetector())
        detector->GetProcessedTagFiles().ReportLeftUnread("CQSESoftwareScanStatus::ScanFile");
}
