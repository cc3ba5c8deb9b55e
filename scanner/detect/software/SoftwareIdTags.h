// Software identification tag files (".swidtag"): which were processed in
// this scan, and one tag file's values stored as an instance of the tag group.
#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/OSUtils.h"

class CHwIndex;
class CHwRoot;

// Tag files are read from folders users can write; larger ones are passed over.
constexpr uint64_t kMaxTagFileSize = 10u * 1024u * 1024u;

// A machine holds some dozens of tag files; a folder of planted ones must
// not hold up the scan.
constexpr size_t kMaxTagFiles = 10000;

// The identity of the file at a path; false when there is none to give.
using FileIdentityFn = std::function<bool(const std::string& path, SFileIdentity& identity)>;

// The tag files of one scan: lower-cased full paths, sorted, at most a cap,
// and no file twice however it is reached.
class CTagFileList {
public:
    explicit CTagFileList(size_t cap = kMaxTagFiles, FileIdentityFn identity = OSGetFileIdentity)
        : m_Cap(cap), m_Identity(std::move(identity)) {}
    const std::set<std::string>& Paths() const { return m_Paths; }
    // Paths refused because the list was full.
    size_t PassedOver() const { return m_PassedOver; }
    bool IsFull() const { return m_Paths.size() >= m_Cap; }
    size_t Cap() const { return m_Cap; }

private:
    friend bool IsTagFileProcessed(CTagFileList& processed, const std::string& path, bool add);

    size_t m_Cap;
    FileIdentityFn m_Identity;
    std::set<std::string> m_Paths;
    std::set<SFileIdentity> m_Identities;
    size_t m_PassedOver = 0;
};

// Lower-cases path and looks it up, by its text and by the identity of the
// file it reaches where that tells files apart (links and "\\?\" spellings
// of a file reach one); adds it when absent and add is set. True when it
// was there before, and (so that it is not parsed) when it would be added
// past the cap; the first such file and its folder are logged, and from
// then on no file is asked for its identity.
bool IsTagFileProcessed(CTagFileList& processed, const std::string& path, bool add);

// Parses one tag file and stores its values under index, then advances the
// index. False (nothing stored) when the file is unreadable, too large, not
// XML within the tree reader's limits, has another root element or lacks the
// standard's schema location.
bool ParseSoftwareIdentificationTags(CHwRoot& store, CHwIndex& index, const std::string& path);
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
};
// The entries directly in folder: its subfolders (without "." and "..")
// when directories is set, else its files.
using ListFolderFn = std::function<std::vector<STagFolderEntry>(const std::string& folder, bool directories)>;

// The one spelling of an existing folder that a listing from its root
// gives; empty when it does not exist or cannot be named so.
using ListedPathFn = std::function<std::string(const std::string& folder)>;

// Adds the ".swidtag" files one level below each subfolder of folder,
// those of the folders named as the standard names them ("regid.") first.
// Once the list is full no further folder is listed, with one warning
// unless a file refused has been reported already.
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
