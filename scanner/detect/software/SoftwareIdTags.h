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

// Lower-cases path and looks it up; adds it when absent and add is set.
// True when it was there before.
bool IsTagFileProcessed(std::set<std::string>& processed, const std::string& path, bool add);

// Parses one tag file and stores its values under index, then advances the
// index. False (nothing stored) when the file is unreadable, too large, not
// XML within the tree reader's limits, has another root element or lacks the
// standard's schema location.
bool ParseSoftwareIdentificationTags(CHwRoot& store, CHwIndex& index, const std::string& path);
// The same on bytes already read; path is what gets stored.
bool ParseSoftwareIdentificationTagText(CHwRoot& store, CHwIndex& index, const std::string& path,
                                        const std::string& bytes);

// The names of the entries directly in folder: its subfolders when
// directories is set, else its files; in the names the rest of the scan uses.
using ListFolderFn = std::function<std::vector<std::string>(const std::string& folder, bool directories)>;

// Adds the ".swidtag" files one level below each subfolder of folder.
void CollectTagFilesFromDataFolders(const std::string& folder, std::set<std::string>& processed,
                                    const ListFolderFn& list);
// Adds the ".swidtag" files directly in each directory.
void CollectTagFilesFromDirectories(const std::set<std::string>& directories, std::set<std::string>& processed,
                                    const ListFolderFn& list);
