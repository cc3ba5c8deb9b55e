// Software identification tag files (".swidtag"): which were processed in
// this scan, and one tag file's values stored as an instance of the tag group.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/OSUtils.h"

class CHwIndex;
class CHwRoot;

// Tag files are read from folders users can write; larger ones are passed
// over unread. A tag holds a dozen short texts about one product (some
// kilobytes; the values kept are cut far shorter by the store), so a file
// of a mebibyte is no tag.
constexpr uint64_t kMaxTagFileSize = 1024u * 1024u;

// A machine holds some dozens of tag files; a folder of planted ones must
// not hold up the scan.
constexpr size_t kMaxTagFiles = 10000;

// All tag files of a scan together: the cap's worth of generous tags.
// Reserved from each file's listed size when it is taken, in the order
// offered, so that the installed products' tags, offered first, keep theirs.
constexpr uint64_t kMaxTagBytes = 64u * 1024u * 1024u;

// The identity of the file at a path; false when there is none to give.
using FileIdentityFn = std::function<bool(const std::string& path, SFileIdentity& identity)>;

// The tag files of one scan: lower-cased full paths, sorted, at most a cap,
// at most a budget of bytes, and no file twice however it is reached.
class CTagFileList {
public:
    explicit CTagFileList(size_t cap = kMaxTagFiles, FileIdentityFn identity = OSGetFileIdentity,
                          uint64_t byteBudget = kMaxTagBytes)
        : m_Cap(cap), m_MaxOffers(2 * cap), m_ByteBudget(byteBudget), m_Identity(std::move(identity)) {}
    const std::set<std::string>& Paths() const { return m_Paths; }
    // Paths refused because the list was full.
    size_t PassedOver() const { return m_PassedOver; }
    bool IsFull() const { return m_Paths.size() >= m_Cap; }
    size_t Cap() const { return m_Cap; }
    // No further path is taken: the list is full or as many paths were
    // offered as it may look at (links make one file many paths; the walk
    // offers each file once more).
    bool IsClosed() const { return IsFull() || m_Offers >= m_MaxOffers; }
    size_t MaxOffers() const { return m_MaxOffers; }
    // What a listed path holds of the bytes: its listed size until it is
    // read, then nothing (what it took is charged); 0 when not listed.
    uint64_t Reservation(const std::string& path) const;
    // Reserved for files not read yet and charged for those read.
    uint64_t BytesReserved() const { return m_BytesReserved; }
    // The most bytes a listed path may be read with: a tag's bound, and no
    // more than its reservation and what no file holds yet (a tag may have
    // grown since it was listed; no other file's reservation is taken).
    uint64_t ReadLimit(const std::string& path) const;
    // Charges what reading a listed path took, in place of its reservation.
    void ChargeRead(const std::string& path, uint64_t bytesRead);
    // Whether folder is one met before by another path (a junction, a link,
    // a mount, another spelling): one identity call a folder, the last
    // folder asked remembered; a folder counts as met once a file of it
    // was offered, so that folders without tags are not held.
    bool ReachesAFolderAgain(const std::string& folder);
    // Files refused since the last report: one warning per reason, with how
    // many, their listed bytes and the first, under method's name.
    void ReportLeftUnread(const char* method);

    // What one reason refused.
    struct SRefused {
        size_t files = 0;
        uint64_t bytes = 0;
        std::string first;
        void Add(const std::string& path, uint64_t size);
    };

private:
    friend bool IsTagFileProcessed(CTagFileList& processed, const std::string& path, bool add, uint64_t size);

    size_t m_Cap;
    size_t m_MaxOffers;
    uint64_t m_ByteBudget;
    FileIdentityFn m_Identity;
    std::set<std::string> m_Paths;
    std::map<std::string, uint64_t> m_Reservations;
    std::set<SFileIdentity> m_Identities;
    // Each folder met, by identity, with the hash of the path it was met by.
    std::map<SFileIdentity, size_t> m_Folders;
    std::string m_LastFolder;
    bool m_LastFolderAgain = false;
    bool m_LastFolderNew = false;
    SFileIdentity m_LastFolderIdentity;
    size_t m_PassedOver = 0;
    size_t m_Offers = 0;
    uint64_t m_BytesReserved = 0;
    uint64_t BytesLeft() const { return m_BytesReserved < m_ByteBudget ? m_ByteBudget - m_BytesReserved : 0; }
    // Notes the last folder asked as met: a file of it is offered.
    void NoteFolderMet();
    SRefused m_Full, m_TooLarge, m_OverBudget, m_OverOffers;
};

// Lower-cases path and looks it up, by its text and by the identity of the
// file it reaches where that tells files apart (links and "\\?\" spellings
// of a file reach one); adds it when absent and add is set, reserving size
// (the file's size as its listing gives it) from the list's bytes. True
// when it was there before, and (so that it is not parsed) when it would
// be added past the cap, past the bound of offered paths, past the bytes
// left or is larger than a tag may be: the first file cut by the cap and
// its folder are logged, and from then on no file is asked for its
// identity; every offer with add set counts against the bound, duplicates
// included, and past it no file is asked either. A file in a folder met
// before by another path (a link to it) is there before: it is neither
// counted nor asked for.
bool IsTagFileProcessed(CTagFileList& processed, const std::string& path, bool add, uint64_t size = 0);

// Reads a file's bytes when it holds at most limit of them: 0, else one of
// the reading codes of the tree reader (does not open, a read fails, larger).
using ReadTagFileFn = std::function<int(const std::string& path, uint64_t limit, std::string& bytes)>;

// Parses one tag file, reading at most limit bytes of it, and stores its
// values under index, then advances the index. False (nothing stored) when
// the file cannot be read or holds more than limit (each with a warning
// naming it), is not XML within the tree reader's limits, has another root
// element or lacks the standard's schema location.
bool ParseSoftwareIdentificationTags(CHwRoot& store, CHwIndex& index, const std::string& path,
                                     uint64_t limit = kMaxTagFileSize, const ReadTagFileFn& read = nullptr);
// The same for a path of the list, read with at most its read limit and
// charged what the read took; false without reading when the path is not
// listed.
bool ParseListedTagFile(CHwRoot& store, CHwIndex& index, CTagFileList& processed, const std::string& path,
                        const ReadTagFileFn& read = nullptr);
// Every path of the list, in its order.
void ParseTagFiles(CHwRoot& store, CHwIndex& index, CTagFileList& processed, const ReadTagFileFn& read = nullptr);
// The same on bytes already read; path is what gets stored.
bool ParseSoftwareIdentificationTagText(CHwRoot& store, CHwIndex& index, const std::string& path,
                                        const std::string& bytes);

// Whether a file is a tag file: its long name ends with ".swidtag" in
// that case (a short name's extension is cut to three letters).
bool HasTagSuffix(const std::string& longName);

// An entry of a folder: the name that opens it, in the code page the rest of
// the scan uses (a short name when that cannot hold the long one), and its
// long name in UTF-8, which tells what kind of file it is.
struct STagFolderEntry {
    std::string name;
    std::string longName;
    uint64_t size = 0;  // a file's, as listed
};
// Visits the entries directly in folder as they are met, none held: its
// subfolders (without "." and "..") when directories is set, else its files.
using VisitFolderEntryFn = std::function<void(const STagFolderEntry& entry)>;
using ListFolderFn =
    std::function<void(const std::string& folder, bool directories, const VisitFolderEntryFn& visit)>;

// The one spelling of an existing folder that a listing from its root
// gives; empty when it does not exist or cannot be named so.
using ListedPathFn = std::function<std::string(const std::string& folder)>;

// Adds the ".swidtag" files one level below each subfolder of folder,
// those of the folders named as the standard names them ("regid.") first:
// one listing of folder for those, a second for the rest, no name held
// past its visit. Once the list takes no more, no further folder is
// listed; one warning names how many were left and the first of them.
void CollectTagFilesFromDataFolders(const std::string& folder, CTagFileList& processed, const ListFolderFn& list,
                                    const ListedPathFn& listedPath);
// Adds the ".swidtag" files directly in each directory; spellings that
// differ in letter case or separators only are resolved once, and a folder
// that several directories spell differently is listed once.
void CollectTagFilesFromDirectories(const std::set<std::string>& directories, CTagFileList& processed,
                                    const ListFolderFn& list, const ListedPathFn& listedPath);
// Both, the installation directories first: tags planted in the data
// folder, which any user may write, cannot push out an installed product's.
void CollectTagFiles(const std::string& dataFolder, const std::set<std::string>& installDirectories,
                     CTagFileList& processed, const ListFolderFn& list, const ListedPathFn& listedPath);

// The text of a folder's spelling with letter case, separator kind, repeated
// separators, "." parts and trailing separators folded away.
std::string FoldedFolderSpelling(const std::string& folder);
