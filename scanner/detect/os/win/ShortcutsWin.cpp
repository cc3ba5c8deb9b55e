/*
 * Collects shortcuts, startup entries and default programs for the Windows step. Special folders
 * are resolved, and the Start Menu and desktop folders are walked by WalkShortcutFolder through
 * CShortcutFolderHost, which lists each folder and passes every shortcut to ParseShortcutFile.
 * That reads the file, parses it with ParseShellLink, and asks the shell's link object for a
 * target when the file has no link info. Startup entries come from two Startup folders and two Run
 * keys, with one index passed by reference so that every source continues the numbering where the
 * last one stopped.
 */
#include "detect/os/win/ShortcutsWin.h"

#include <windows.h>
#include <objidl.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/CodePage.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/OSFindData.h"
#include "core/PathHelpers.h"
#include "core/ScanThrottle.h"
#include "core/win/DosFindRecord.h"
#include "core/win/Registry.h"
#include "detect/detector/win/HWWin32.h"
#include "detect/os/CommandLine.h"
#include "detect/os/ShellLink.h"
#include "detect/os/ShortcutWalk.h"
#include "detect/os/StartupIds.h"
#include "detect/os/win/WindowsValuesWin.h"

namespace {

using namespace startupid;

// Machine key holding the ProgramFilesDir value.
const char kCurrentVersionKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
// Larger files are read only this far; a real shortcut is a few kilobytes.
constexpr DWORD kMaxShortcutFileBytes = 1u << 20;

class CFileHandle {
public:
    // Built from CreateFileA, whose failure value INVALID_HANDLE_VALUE is never closed.
    explicit CFileHandle(HANDLE handle) : m_Handle(handle) {}
    ~CFileHandle() {
        if (Valid()) CloseHandle(m_Handle);
    }
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;
    bool Valid() const { return m_Handle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return m_Handle; }

private:
    HANDLE m_Handle;
};

// COM for one call; left alone when the thread runs another apartment kind.
class CComSession {
public:
    CComSession() : m_Result(CoInitialize(nullptr)) {}
    ~CComSession() {
        if (SUCCEEDED(m_Result)) CoUninitialize();
    }
    CComSession(const CComSession&) = delete;
    CComSession& operator=(const CComSession&) = delete;
    // RPC_E_CHANGED_MODE means COM already runs another apartment kind here; it can be used, but
    // as a failure the destructor leaves it initialised.
    bool Usable() const { return SUCCEEDED(m_Result) || m_Result == RPC_E_CHANGED_MODE; }

private:
    HRESULT m_Result;
};

template <class T>
class CComRef {
public:
    CComRef() = default;
    ~CComRef() {
        if (m_Ptr) m_Ptr->Release();
    }
    CComRef(const CComRef&) = delete;
    CComRef& operator=(const CComRef&) = delete;
    T* Get() const { return m_Ptr; }
    void** Out() { return reinterpret_cast<void**>(&m_Ptr); }

private:
    T* m_Ptr = nullptr;
};

const CLSID kClsidShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kIidShellLinkA = {0x000214EE, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kIidPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

bool FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // Directories are not counted as files.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

SCommandLineHost MachineCommandLineHost() {
    SCommandLineHost host;
    host.programFilesDir = WinGetProgramFilesDir;
    host.searchPath = [](const std::string& name) {
        const char* path = std::getenv("PATH");
        // An unset PATH is searched as an empty list.
        return OSSearchFileInPathList(name, path ? path : "");
    };
    return host;
}

CHwIndex At(int32_t index) { return CHwIndex::Single(index); }

// Default value of a shell open command, stored under four attributes.
void DetectDefaultProgram(CHwRoot& store, const char* keyName, const int32_t (&ids)[4]) {
    const std::string command = WinRegGetValue(keyName, "", nullptr, false);
    if (command.empty()) return;
    std::string arguments, version, description;
    // The program part is split off and the rest goes to arguments.
    std::string program = SplitCommandLine(command, arguments);
    // Version strings come from the split path, before it is lengthened.
    GetFileVersionStrings(program, &version, &description);
    if (FileExists(program)) program = OSGetLongPathName(program);
    store.AddString(ids[0], nullptr, program);
    store.AddString(ids[1], nullptr, arguments);
    store.AddString(ids[2], nullptr, description);
    store.AddString(ids[3], nullptr, version);
}

std::vector<std::string> RegistryValueNames(wxRegKey& key) {
    std::vector<std::string> names;
    wxString name;
    long cookie = 0;
    // Names are gathered with the cookie first, so values are read after the enumeration has
    // finished.
    for (bool more = key.GetFirstValue(name, cookie); more; more = key.GetNextValue(name, cookie))
        names.push_back(name.ToStdString());
    return names;
}

class CShortcutFolderHost : public IShortcutFolderHost {
public:
    CShortcutFolderHost(CHwRoot& store, int32_t folderId, const std::string& base, int32_t& index)
        : m_Store(store), m_FolderId(folderId), m_Base(base), m_Index(index) {}

    // With the software walk's record: a name the code page cannot hold
    // comes by its short name, which opens, not as "?" or a look-alike.
    bool VListFolder(const std::string& folder, std::vector<SFolderEntry>& entries) override {
        CDosFindRecord record;
        // The pattern is folder plus "*", so folder must end with a separator; volume labels are
        // excluded.
        int32_t rc = record.FindFirst(folder + "*", CDosFindRecord::kAllowAll & ~CDosFindRecord::kOwnVolumeLabel);
        // Failing to start the search reports the folder as unlistable, with entries untouched.
        if (rc != 0) return false;
        for (; rc == 0; rc = record.FindNext()) {
            SFolderEntry entry;
            entry.name = record.m_Name;
            entry.directory = (record.m_Attributes & CDosFindRecord::kOwnDirectory) != 0;
            entry.reparsePoint = record.IsReparsePoint();
            entries.push_back(std::move(entry));
        }
        // Names outside the code page are reported once, after the whole folder is listed.
        record.ReportNamesOutsideTheCodePage("ScanShortcutFolder");
        return true;
    }
    void VPause() override { CScanThrottle::Pause(kThrottleSmallItem); }
    void VShortcutFound(const std::string& relative, const std::string& name) override {
        // m_Index is the caller's counter, so every shortcut in the walk gets the next instance.
        ParseShortcutFile(m_Store, m_FolderId, m_Base, relative, name, m_Index);
    }

private:
    CHwRoot& m_Store;
    int32_t m_FolderId;
    std::string m_Base;
    int32_t& m_Index;
};

bool ReadShortcutBytes(const std::string& path, std::vector<uint8_t>& bytes) {
    CFileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return false;
    LARGE_INTEGER size{};
    // A failed size query or a negative size gives up.
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0) return false;
    // The read is capped at 1 MiB; a 3 MiB file yields only its first 1 MiB.
    bytes.resize(static_cast<size_t>(std::min<LONGLONG>(size.QuadPart, kMaxShortcutFileBytes)));
    DWORD read = 0;
    // An empty file skips ReadFile and leaves read at 0.
    if (!bytes.empty() && !ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr))
        return false;
    // Shrinks to the bytes actually read, so a short read leaves a shorter buffer.
    bytes.resize(read);
    return true;
}

}  // namespace

std::string WinGetProgramFilesDir() { return WinRegGetValue(kCurrentVersionKey, "ProgramFilesDir", nullptr, false); }

std::string SplitCommandLine(const std::string& text, std::string& arguments) {
    // Resolves programs against the machine's program files directory and PATH.
    return SplitCommandLineText(text, arguments, MachineCommandLineHost());
}

std::string ResolveProgramPath(const std::string& text, std::string& arguments) {
    return ResolveProgramPathText(text, arguments, MachineCommandLineHost());
}

void DetectStartupFolder(CHwRoot& store, const std::string& keyName, const std::string& valueName, int32_t& index) {
    const std::string folder = WinRegGetValue(keyName, valueName, nullptr, false);
    if (folder.empty()) return;
    COSFindData record;
    // Hidden and system files are listed too.
    const int32_t allowed = kOSFileHidden | kOSFileSystem;
    for (int32_t rc = OSFindFirstFile(WithPathSeparator(folder) + "*.*", allowed, record); rc == 0;
         rc = OSFindNextFile(record)) {
        // Each file gets its own instance, and the index moves on for the next source.
        const CHwIndex at = At(index++);
        store.AddString(kStartupAppsName, &at, record.m_Name);
        // Files from startup folders always carry empty parameters.
        store.AddString(kStartupAppsParams, &at, "");
    }
    OSFindClose(record);
}

void DetectRunKey(CHwRoot& store, const std::string& keyName, int32_t& index) {
    wxRegKey key;
    if (!WinRegOpenKey(&key, keyName, false)) return;
    // Names are collected first, and then each value is read by name.
    for (const std::string& name : RegistryValueNames(key)) {
        const std::string text = WinRegGetKeyValue(key, name, nullptr, false);
        std::string arguments;
        const std::string program = ResolveProgramPath(text, arguments);
        const CHwIndex at = At(index++);
        // When no program can be resolved, the raw value is stored as the name with no parameters.
        if (program.empty()) {
            store.AddString(kStartupAppsName, &at, text);
            continue;
        }
        store.AddString(kStartupAppsName, &at, program);
        // Parameters are stored only when the command line had any.
        if (!arguments.empty()) store.AddString(kStartupAppsParams, &at, arguments);
    }
}

void DetectSpecialFolder(CHwRoot& store, int32_t folderId, int32_t attribute, bool scan, int32_t& index) {
    const std::string path = WinGetSpecialFolder(folderId);
    if (path.empty()) return;
    // An attribute of -1 stores no folder path.
    if (attribute != -1) store.AddString(attribute, nullptr, path);
    // Scanning starts at the folder itself, with an empty relative path.
    if (scan) ScanShortcutFolder(store, folderId, WithPathSeparator(path), "", index);
}

void ScanShortcutFolder(CHwRoot& store, int32_t folderId, const std::string& base, const std::string& relative,
                        int32_t& index) {
    CShortcutFolderHost host(store, folderId, base, index);
    WalkShortcutFolder(host, base, relative);
}

void ParseShortcutFile(CHwRoot& store, int32_t folderId, const std::string& base, const std::string& relative,
                       const std::string& name, int32_t& index) {
    const std::string path = base + relative + name;
    std::vector<uint8_t> bytes;
    SShellLink link;
    // An unreadable file or a nonzero parse result stores nothing and leaves the index unchanged.
    if (!ReadShortcutBytes(path, bytes) || ParseShellLink(bytes.data(), bytes.size(), link) != 0) return;

    const CHwIndex at = At(index);
    std::string folder = relative;
    // The trailing separator is dropped: "Accessories\" becomes "Accessories", and a top-level
    // empty path stays empty.
    if (EndsWithPathSeparator(folder)) folder.pop_back();
    store.AddString(kShortcutPath, &at, folder);
    store.AddString(kShortcutFilename, &at, name);
    store.AddEnum(kShortcutLocation, &at, folderId);
    store.AddEnum(kShortcutWindowType, &at, static_cast<int32_t>(link.showCommand));
    // Without link info the target comes from the shell's link object; with it, from the parsed
    // volume and path fields.
    if (!link.HasLinkInfo()) {
        const std::string target = WinShellLinkTarget(path);
        if (!target.empty()) store.AddString(kShortcutBasePath, &at, target);
    } else {
        if (link.volumeTypeKnown) store.AddBitmap(kShortcutVolumeType, &at, link.volumeType);
        if (!link.basePath.empty()) store.AddString(kShortcutBasePath, &at, link.basePath);
        if (!link.remainingPath.empty()) store.AddString(kShortcutRemainingPath, &at, link.remainingPath);
    }
    if (!link.description.empty()) store.AddString(kShortcutDescription, &at, link.description);
    if (!link.workingDirectory.empty()) store.AddString(kShortcutWorkingDirectory, &at, link.workingDirectory);
    if (!link.arguments.empty()) store.AddString(kShortcutCommandLine, &at, link.arguments);
    // The index advances only for shortcuts that were stored.
    ++index;
}

std::string WinShellLinkTarget(const std::string& path) {
    CComSession com;
    // Any COM state that cannot be used gives an empty target.
    if (!com.Usable()) return {};
    CComRef<IShellLinkA> shellLink;
    if (FAILED(CoCreateInstance(kClsidShellLink, nullptr, CLSCTX_INPROC_SERVER, kIidShellLinkA, shellLink.Out())))
        return {};
    CComRef<IPersistFile> persist;
    if (FAILED(shellLink.Get()->QueryInterface(kIidPersistFile, persist.Out()))) return {};
    const std::wstring widePath = AnsiToWide(path);
    // The link file is loaded read-only from its wide-character path.
    if (FAILED(persist.Get()->Load(widePath.c_str(), STGM_READ))) return {};
    char target[MAX_PATH] = {};
    // S_FALSE with an empty path: the link names no file-system object.
    if (shellLink.Get()->GetPath(target, MAX_PATH, nullptr, SLGP_UNCPRIORITY) != S_OK) return {};
    // Forces a terminator before the buffer is turned into a string.
    target[MAX_PATH - 1] = '\0';
    return target;
}

void CHWWin32::DetectWebBrowser() {
    // The default program is the open command of the http class in the machine's classes.
    DetectDefaultProgram(GetStore(), "HKEY_LOCAL_MACHINE\\Software\\Classes\\http\\shell\\open\\command",
                         {kWebBrowser, kWebBrowserParameters, kWebBrowserDescription, kWebBrowserVersion});
}

void CHWWin32::DetectMailClient() {
    DetectDefaultProgram(GetStore(), "HKEY_LOCAL_MACHINE\\Software\\Classes\\mailto\\shell\\open\\command",
                         {kMailClient, kMailClientParameters, kMailClientDescription, kMailClientVersion});
}

void CHWWin32::DetectStartupApps() {
    CHwRoot& store = GetStore();
    // One index across all four sources, in this order: user folder, common folder, user Run key,
    // machine Run key.
    int32_t index = 0;
    const char shellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    const char run[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    DetectStartupFolder(store, std::string("HKEY_CURRENT_USER\\") + shellFolders, "Startup", index);
    DetectStartupFolder(store, std::string("HKEY_LOCAL_MACHINE\\") + shellFolders, "Common Startup", index);
    DetectRunKey(store, std::string("HKEY_CURRENT_USER\\") + run, index);
    DetectRunKey(store, std::string("HKEY_LOCAL_MACHINE\\") + run, index);
}

void CHWWin32::DetectShortcuts() {
    struct SFolder {
        int32_t id;
        int32_t attribute;
        bool scan;
    };
    // Only the first four folders are scanned for shortcuts; the rest only record their paths.
    static const SFolder kFolders[] = {
        {CSIDL_COMMON_STARTMENU, kAllUsersStartMenuDir, true},
        {CSIDL_STARTMENU, kCurrentUserStartMenuDir, true},
        {CSIDL_DESKTOP, kCurrentUserDesktopDir, true},
        {CSIDL_COMMON_DESKTOPDIRECTORY, kAllUsersDesktopDir, true},
        {CSIDL_BITBUCKET, kRecycleBin, false},
        {CSIDL_ADMINTOOLS, kAdminTools, false},
        {CSIDL_COMMON_ADMINTOOLS, kAllUsersAdminTools, false},
        {CSIDL_APPDATA, kAppData, false},
        {CSIDL_COMMON_APPDATA, kAllUsersAppData, false},
        {CSIDL_PERSONAL, kDocuments, false},
        {CSIDL_COMMON_DOCUMENTS, kAllUsersDocuments, false},
        {CSIDL_CONTROLS, kControlPanel, false},
        {CSIDL_COOKIES, kCookies, false},
        {CSIDL_FONTS, kFonts, false},
    };
    CHwRoot& store = GetStore();
    int32_t index = 0;
    // The shared index numbers shortcuts across all scanned folders.
    for (const SFolder& folder : kFolders) DetectSpecialFolder(store, folder.id, folder.attribute, folder.scan, index);
    // Stored even when the registry value is empty.
    store.AddString(kProgramFilesDir, nullptr, WinGetProgramFilesDir());
}
