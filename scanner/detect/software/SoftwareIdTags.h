// Software identification tag files (".swidtag"): which were processed in
// this scan, and one tag file's values stored as an instance of the tag group.
#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

class CHwIndex;
class CHwRoot;

// Tag files are read from folders users can write; larger ones are passed over.
constexpr uint64_t kMaxTagFileSize = 10u * 1024u * 1024u;

// A machine holds some dozens of tag files; a folder of planted ones must
// not hold up the scan.
constexpr size_t kMaxTagFiles = 10000;

// The tag files of one scan: lower-cased full paths, sorted, at most a cap.
class CTagFileList {
public:
    explicit CTagFileList(size_t cap = kMaxTagFiles) : m_Cap(cap) {}
    const std::set<std::string>& Paths() const { return m_Paths; }
    // Files refused because the list was full.
    size_t PassedOver() const { return m_PassedOver; }

private:
    friend bool IsTagFileProcessed(CTagFileList& processed, const std::string& path, bool add);

    size_t m_Cap;
    std::set<std::string> m_Paths;
    size_t m_PassedOver = 0;
};

// Lower-cases path and looks it up; adds it when absent and add is set.
// True when it was there before, and (so that it is not parsed) when it
// would be added past the cap; the first such file is logged.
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
// The entries directly in folder: its subfolders when directories is set,
// else its files.
using ListFolderFn = std::function<std::vector<STagFolderEntry>(const std::string& folder, bool directories)>;

// The one spelling of an existing folder that a listing from its root
// gives; empty when it does not exist or cannot be named so.
using ListedPathFn = std::function<std::string(const std::string& folder)>;

// Adds the ".swidtag" files one level below each subfolder of folder.
void CollectTagFilesFromDataFolders(const std::string& folder, CTagFileList& processed, const ListFolderFn& list,
                                    const ListedPathFn& listedPath);
// Adds the ".swidtag" files directly in each directory; a folder that
// several directories spell differently is listed once.
void CollectTagFilesFromDirectories(const std::set<std::string>& directories, CTagFileList& processed,
                                    const ListFolderFn& list, const ListedPathFn& listedPath);
