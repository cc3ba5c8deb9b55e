// The software scan, one file-system entry per step: it starts the volumes of
// the scope, opens the pending directories one at a time, does the per-file
// work in its order and writes each directory's records to the temporary
// record file when the directory's listing ends. It keeps the run's counts and
// the list of every directory entry met, which the scan-file writer walks.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "swscan/DirScanList.h"
#include "swscan/QSEOpenDirectoryEntry.h"

class COverrideRules;
class CPackageInfo;
class CQSEDirectoryEntry;
class CQSEFileBasic;
class CScanConfiguration;
class CScanMachine;
class wxOutputStream;

class CQSESoftwareScanStatus {
public:
    static constexpr int32_t kScanComplete = -2003;

    struct SCounts {
        uint32_t files = 0;
        uint32_t filesInArchives = 0;
        uint32_t archiveDirectories = 0;
        uint32_t archives = 0;
        uint32_t directories = 0;
        uint32_t filteredFiles = 0;
        uint32_t filteredDirectories = 0;
        uint64_t bytes = 0;
    };

    // rules and packages may be missing.
    CQSESoftwareScanStatus(CScanMachine& machine, const CScanConfiguration& config,
                           const COverrideRules* rules = nullptr, CPackageInfo* packages = nullptr);
    ~CQSESoftwareScanStatus();
    CQSESoftwareScanStatus(const CQSESoftwareScanStatus&) = delete;
    CQSESoftwareScanStatus& operator=(const CQSESoftwareScanStatus&) = delete;

    // Not owned; set before the first step.
    void SetOutputStream(wxOutputStream* out) { m_pOut = out; }
    // What the per-file work reads from the run; tests replace the listing.
    CQSEOpenDirectoryEntry::SServices& Services() { return m_Services; }
    // The command line restricts the stored-files feature.
    void SetStoreRestricted(bool restricted) { m_StoreRestricted = restricted; }

    // One step: 0 while work remains, kScanComplete at the end.
    int32_t ScanFile();
    // The work on the current file; always 0.
    int32_t HandleFile(bool& filtered, std::unique_ptr<CQSEFileBasic>& record, bool store);
    void SetCurrentAction(const char* text) const;
    // The action line with a catalogue text.
    void SetCurrentActionOf(const char* messageId) const;
    // A link's target is walked only when the configuration selects its drive.
    bool FilterLinkedDirectory(const CQSEDirectoryEntry& link);
    void FilterDirectoryList();
    void LogStatistics() const;

    // Adds the entry unless an equal one is listed (that one then stays and
    // may take the new state); the entry in the list, grew set when it is new.
    CQSEDirectoryEntry* AddDirectory(std::unique_ptr<CQSEDirectoryEntry>& entry, bool* grew = nullptr);

    const SCounts& GetCounts() const { return m_Counts; }
    // What was counted since the current volume was started.
    SCounts GetVolumeCounts() const;
    CDirScanList& GetDirectoryList() { return m_DirList; }
    const CDirScanList& GetDirectoryList() const { return m_DirList; }
    const std::vector<std::string>& GetPrunedDirectories() const { return m_Pruned; }

private:
    bool IsExcludedByOverride(const std::string& name) const;
    bool IsSignatureWanted(uint64_t size) const;
    bool IsMediaSelected(const std::string& path) const;
    bool StartNextVolume();
    // false ends the step (no directory to list).
    bool UpdateDirToScan();
    void HandleDirectory(bool filtered);
    std::unique_ptr<CQSEFileBasic> HandleFileEntry(bool filtered);
    std::unique_ptr<CQSEFileBasic> HandleMember(bool filtered, bool withPath);
    void EndListing();
    void HandleArchive(std::unique_ptr<CQSEFileBasic>& record);
    void AddPackageAndDriverBits(CQSEFileBasic& record);

    CScanMachine& m_Machine;
    const CScanConfiguration& m_Config;
    const COverrideRules* m_pRules;
    CPackageInfo* m_pPackages;
    CQSEOpenDirectoryEntry::SServices m_Services;
    bool m_StoreRestricted = false;
    bool m_NoEmptyDirectories;

    SCounts m_Counts;
    SCounts m_VolumeStart;
    CDirScanList m_DirList;
    std::unique_ptr<CQSEOpenDirectoryEntry> m_pOpen;
    std::vector<std::string> m_Pruned;
    wxOutputStream* m_pOut = nullptr;
};
