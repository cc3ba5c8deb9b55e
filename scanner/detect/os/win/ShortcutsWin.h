// The pieces of the default-program, startup and shortcut sub-steps. Each
// repeating group's instance number is passed along and advanced.
#pragma once
#include <cstdint>
#include <string>

class CHwRoot;

// "ProgramFilesDir" of the CurrentVersion key, or empty.
std::string WinGetProgramFilesDir();
std::string SplitCommandLine(const std::string& text, std::string& arguments);
std::string ResolveProgramPath(const std::string& text, std::string& arguments);

// The files of the folder named by a "Shell Folders" value.
void DetectStartupFolder(CHwRoot& store, const std::string& keyName, const std::string& valueName, int32_t& index);
// The values of a Run key.
void DetectRunKey(CHwRoot& store, const std::string& keyName, int32_t& index);
// A shell folder's path under attribute (unless -1), and its shortcuts when scan is set.
void DetectSpecialFolder(CHwRoot& store, int32_t folderId, int32_t attribute, bool scan, int32_t& index);
void ScanShortcutFolder(CHwRoot& store, int32_t folderId, const std::string& base, const std::string& relative,
                        int32_t& index);
void ParseShortcutFile(CHwRoot& store, int32_t folderId, const std::string& base, const std::string& relative,
                       const std::string& name, int32_t& index);
// The shell's own shortcut object's target path, for links without a
// link-information block; empty when it has none.
std::string WinShellLinkTarget(const std::string& path);
