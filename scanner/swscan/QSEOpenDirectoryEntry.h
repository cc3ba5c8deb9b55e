// The directory that the software scan is listing right now, with what the
// scan learns about its current entry: listing (directories, files, archive
// members), opening, identification, version data, signature, storing and the
// records. One instance per open directory; main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "swscan/ArchiveInput.h"
#include "swscan/QSEDirectoryEntry.h"
#include "swscan/QSEDirSearchBasic.h"
#include "swscan/StoreCriteria.h"

class CQSEFileBasic;
class CQSEWildCard;
class wxOutputStream;

class CQSEOpenDirectoryEntry {
public:
    // What IsMore reports for the next entry.
    enum EEntryKind : int32_t {
        kKindDirectory = 0,
        kKindFile = 1,
        kKindEnd = 2,
        kKindMemberDirectory = 3,  // an archive member whose name ends with a separator
        kKindMember = 4,
        kKindMemberWithPath = 5,   // an archive member stored with a directory path
    };

    static constexpr uint32_t kHeadSize = 8192;
    // Signature values that are never computed ones.
    static constexpr uint32_t kSignatureNone = 0;
    static constexpr uint32_t kSignatureNotComputed = 0xFFFFFFFFu;
    static constexpr uint32_t kSignatureUnreadable = 0xFFFFFFFEu;

    // Creates the listing of a directory: pattern (directory path + separator +
    // "*"), accepted attributes, archive type 0. Returns 0 and the started
    // search, or an error.
    using DirSearchFactory = std::function<int32_t(const std::string& pattern, const CffAttribFlags& accepted,
                                                   uint32_t arcType, std::unique_ptr<CQSEDirSearchBasic>& search)>;
    // Stores the open file of the current entry (the scan machine's
    // StoreScannedFile): directory is the listed directory's full path.
    // 0 or the storage's error.
    using StoreFileFn = std::function<int32_t(const std::string& directory, CQSEFile& file)>;
    // Takes a member directory into the directory list (which then owns it).
    using AddDirectoryFn = std::function<void(std::unique_ptr<CQSEDirectoryEntry> entry)>;

    // What the per-file work reads from the run. The defaults stand for "no
    // configuration loaded": no rules, no criteria, prelink handling on.
    struct SServices {
        bool configLoaded = false;
        bool elfPrelinking = true;   // "ELF Prelinking"
        bool storeByDefault = false;  // cfgStoreByDefault
        int32_t storedFileMaxSize = -1;  // -1: no limit
        const std::vector<std::unique_ptr<CQSEWildCard>>* storedFileRules = nullptr;
        const CStoreCriteria::List* storeCriteria = nullptr;
        CQSEDirectoryEntry::DirRuleFn isDirIncluded;  // override rules
        CQSEDirectoryEntry::DirRuleFn isDirExcluded;
        std::function<std::string()> getBootDisk;  // hwBootDisk; empty text: none stored
        StoreFileFn storeFile;
        DirSearchFactory createDirSearch;  // empty: the platform's directory search
        CArchiveInput::FileOpener openArchiveFile;  // empty: the file system
    };
    // Makes directory (not owned) the listed and the record directory and
    // sets its scan state to open.
    CQSEOpenDirectoryEntry(CQSEDirectoryEntry* directory, const SServices& services);
    ~CQSEOpenDirectoryEntry();
    CQSEOpenDirectoryEntry(const CQSEOpenDirectoryEntry&) = delete;
    CQSEOpenDirectoryEntry& operator=(const CQSEOpenDirectoryEntry&) = delete;

    // Listing. IsMore always returns 0; kind is one of EEntryKind and filtered
    // says whether the store criteria drop the entry.
    int32_t IsMore(int32_t& kind, bool& filtered);
    int32_t StartListing();
    int32_t ApplyStoreCriteria(int32_t& kind, bool& filtered);
    // The directory entry of the current entry (kind 0); the caller owns it.
    std::unique_ptr<CQSEDirectoryEntry> NewDirectoryEntry();
    // Routes the current member (kind 5) to the entry of its directory inside
    // the archive, which becomes the record directory; true when it is new.
    bool SelectMemberDirectory();
    // The record of the current member (kinds 4 and 5); none for an empty name.
    std::unique_ptr<CQSEFileBasic> NewMemberRecord();
    void FinishListing() { m_ListingFinished = true; }
    bool IsListingFinished() const { return m_ListingFinished; }
    // Member directories go to the list (with their records written), then the
    // listed directory's records are written.
    void WriteRecords(const AddDirectoryFn& addToList, wxOutputStream& out);
    // Hands a record to the record directory and updates its "contains" bits.
    void AddRecord(std::unique_ptr<CQSEFileBasic> record);

    // File work, in the order the scan driver calls it.
    int32_t OpenFile();
    int32_t Identify();
    void ReadVersionData();
    int32_t CalcSignature();
    // Logs a failure itself (out of space); the caller only goes on.
    int32_t StoreFile();
    bool MatchesStoredFileRule();
    // stage 0: before identification data is known, 1: with it.
    bool IsExcludedFromStore(int32_t stage);
    std::unique_ptr<CQSEFileBasic> MakeRecord();
    std::unique_ptr<CQSEFileBasic> MakeBasicRecord();
    // The directory entry that lists an archive file (pending); none without a
    // record. The caller owns it.
    std::unique_ptr<CQSEDirectoryEntry> NewArchiveEntry(const CQSEFileBasic* record);
    // For a gzip file recorded as "GZ": the entry that lists the archive inside
    // it (pending), placed under the gzip file's own archive entry; none when
    // the content is not an archive.
    std::unique_ptr<CQSEDirectoryEntry> NewInnerArchiveEntry(const CQSEFileBasic* record,
                                                             const CQSEDirectoryEntry& archiveEntry);
    void CloseFile();

    // Forwarders to the search for the current entry.
    int32_t GetSize(uint64_t& size);
    std::string GetName();
    std::string GetFullName();
    std::string GetLongName();
    void GetAttributes(CffAttribFlags& attributes);
    bool IsCompressed();
    std::string GetExtension();

    // Per-file results.
    uint32_t GetExeType() const { return m_ExeType; }
    uint32_t GetArcType() const { return m_ArcType; }
    uint32_t GetSignature() const { return m_Signature; }
    bool HasVersionData() const { return m_HasVersionData; }
    bool IsPrelinked() const { return m_Prelinked != 0; }
    const std::string& GetRealName() const { return m_RealName; }
    const std::string& GetDescription() const { return m_Description; }
    std::string GetVersionString(uint32_t index) const;

    CQSEDirectoryEntry* GetListedDirectory() const { return m_pListedDirectory; }
    CQSEDirectoryEntry* GetRecordDirectory() const { return m_pRecordDirectory; }
    CQSEDirSearchBasic* GetSearch() const { return m_pSearch.get(); }
    bool IsArchiveDirectory() const { return m_DirectoryIsArchive; }
    // The record directory's path with a trailing separator ("\" for a root).
    std::string GetDirectoryText() const;

    // A computed signature moved off the reserved values 0, -1 and -2.
    static uint32_t AvoidReservedSignature(uint32_t computed);
    static bool HasVersionResource(uint32_t exeType);
    static bool IsListedArchive(uint32_t arcType);

private:
    int32_t ReadHead();
    bool VerifyArchive(uint32_t arcType, bool decodeGZip);
    std::unique_ptr<CArchiveInput> NewArchiveInput(const std::string& pattern, bool decodeGZip,
                                                   int64_t size = -1) const;
    void ChecksumHead();
    int32_t Crc32File();
    int32_t StartInnerArchiveListing();
    int32_t StartArchiveListing(const std::string& pattern, uint32_t arcType, bool decodeGZip, int64_t size);
    void ResetFileFields();
    // The record directory's full path, built once per directory instead of
    // for every file the criteria look at.
    const std::string& RecordDirectoryPath();
    // Whether a stored-file rule's location code admits the directory TEXT.
    bool MatchesStoredFileLocation(uint8_t locationCode, const std::string& text) const;

    SServices m_Services;
    CStoreCriteria m_StoreCriteria;
    CQSEDirectoryEntry* m_pListedDirectory;
    CQSEDirectoryEntry* m_pRecordDirectory;
    const CQSEDirectoryEntry* m_pPathOf = nullptr;
    std::string m_RecordPath;
    std::unique_ptr<CQSEDirSearchBasic> m_pSearch;
    std::string m_RealName;
    std::string m_Description;
    uint32_t m_Signature = kSignatureNotComputed;
    uint32_t m_ExeType = 0;
    uint32_t m_ArcType = 0;
    bool m_ListingFinished = false;
    bool m_DirectoryIsArchive = false;
    bool m_HasVersionData = false;
    std::map<uint32_t, std::string> m_VersionStrings;
    uint32_t m_Prelinked = 0;

    // A head buffer, zero-filled when first used: most directories open no file.
    class CHeadBuffer {
    public:
        uint8_t* Data() {
            if (m_Bytes.empty()) m_Bytes.resize(kHeadSize);
            return m_Bytes.data();
        }

    private:
        std::vector<uint8_t> m_Bytes;
    };

    CHeadBuffer m_Head;
    int64_t m_HeadOffset = -1;
    uint32_t m_HeadCount = 0;
    CHeadBuffer m_UnPrelinkedHead;
    int64_t m_UnPrelinkedOffset = -1;
    uint32_t m_UnPrelinkedCount = 0;

    std::vector<std::unique_ptr<CQSEDirectoryEntry>> m_MemberDirectories;  // by sort key
};
