// The operating-system step: identity and settings of Windows, and the
// sub-steps for software, services, users, shortcuts and other agents.
#include <windows.h>
// The desktop interface of the shell header is declared only with these types.
#include <wininet.h>
#include <shlobj.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <system_error>

#include "core/CodePage.h"
#include "core/Environment.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/LocaleFeatures.h"
#include "core/OSCurrentUserPrivileges.h"
#include "core/OSUtils.h"
#include "core/OSVersionInfo.h"
#include "core/PathHelpers.h"
#include "core/ScanLogger.h"
#include "core/ScanThrottle.h"
#include "core/TextHelpers.h"
#include "core/win/Registry.h"
#include "core/win/SystemError.h"
#include "detect/cpu/win/VirtualMachineWin.h"
#include "detect/detector/win/HWWin32.h"
#include "detect/os/DeviceDriverFiles.h"
#include "detect/os/OsIds.h"
#include "detect/os/OsValues.h"
#include "detect/os/win/UserProfilesWin.h"
#include "detect/os/win/WindowsValuesWin.h"
#include "detect/software/PackageInfo.h"
#include "detect/software/win/SoftwareIdTagsWin.h"

namespace {

// Prefix for this step's debug log lines.
const char kMethod[] = "CHWWin32::VDetectOS";
const char kDesktopKey[] = "HKEY_CURRENT_USER\\Control Panel\\Desktop";
const char kTimeZoneKey[] = "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\TimeZoneInformation";

// Hardware tests of the step's groups.
constexpr int32_t kTestDeviceDrivers = 43;
constexpr int32_t kTestClusters = 44;
constexpr int32_t kTestServices = 45;
constexpr int32_t kTestVirtualMachines = 46;
constexpr int32_t kTestProfiles = 47;
constexpr int32_t kTestInstalledApps = 48;
constexpr int32_t kTestInstalledAppsWmi = 50;
constexpr int32_t kTestSoftwareIdTags = 53;

// Category value that StoreVersion records for the host OS.
constexpr int32_t kCategoryWindows = 2;
// Locale stored when GetThreadLocale returns 0.
constexpr uint32_t kDefaultLcid = 1033;
// Capacity, in WCHARs, of the wallpaper buffer given to GetWallpaper; it also bounds the later
// conversion.
constexpr uint32_t kWallpaperChars = 1024;

// The desktop object and its interface, as the shell registers them.
const CLSID kClsidActiveDesktop = {0x75048700, 0xEF1F, 0x11D0, {0x98, 0x88, 0x00, 0x60, 0x97, 0xDE, 0xAC, 0xF9}};
const IID kIidActiveDesktop = {0xF490EB00, 0x1240, 0x11D1, {0x98, 0x88, 0x00, 0x60, 0x97, 0xDE, 0xAC, 0xF9}};

void Pause(int32_t kind) { CScanThrottle::Pause(kind); }

// Empty text is skipped, so the attribute is missing rather than stored blank.
void AddIfNotEmpty(CHwRoot& store, int32_t id, const std::string& text) {
    if (!text.empty()) store.AddString(id, nullptr, text);
}

bool IsExistingFile(const std::string& path) {
    std::error_code ec;
    // The error_code overload makes a missing or unreadable path give false instead of throwing.
    return std::filesystem::is_regular_file(OSFileSystemPath(path), ec);
}

// Only an existing regular file is turned into its long form; a directory or missing path comes
// back unchanged.
std::string LongFormIfFile(const std::string& path) { return IsExistingFile(path) ? OSGetLongPathName(path) : path; }

std::string FixedWideToAnsi(const WCHAR* text, size_t capacity) {
    // wcsnlen stops at capacity, so a fixed array filled to its end with no terminator still
    // converts at most capacity characters.
    return WideToAnsi(std::wstring(text, wcsnlen(text, capacity)));
}

// Supplies ChooseTimeZone with its three inputs: the time-zone API, the registry values and the TZ
// environment variable.
class CWinTimeZoneSource : public ITimeZoneSource {
public:
    STimeZoneApi QueryApi() override {
        STimeZoneApi api;
        TIME_ZONE_INFORMATION info{};
        const DWORD result = GetTimeZoneInformation(&info);
        if (result == TIME_ZONE_ID_INVALID) {
            const DWORD error = GetLastError();
            LogError("GetTimeZoneInformation() failed: error code: %lu (%s)", static_cast<unsigned long>(error),
                     WinGetSystemErrorText(error).c_str());
            // On failure the answer keeps its defaults, including ok, so callers can pick another
            // source.
            return api;
        }
        api.ok = true;
        // Only TIME_ZONE_ID_DAYLIGHT sets daylight; standard and unknown both leave it false.
        api.daylight = result == TIME_ZONE_ID_DAYLIGHT;
        api.bias = info.Bias;
        api.standardBias = info.StandardBias;
        api.daylightBias = info.DaylightBias;
        api.standardName = FixedWideToAnsi(info.StandardName, std::size(info.StandardName));
        api.daylightName = FixedWideToAnsi(info.DaylightName, std::size(info.DaylightName));
        return api;
    }
    bool ReadRegistry(STimeZoneRegistry& out) override {
        wxRegKey key;
        // Returns false with out untouched when the key cannot be opened.
        if (!WinRegOpenKey(&key, kTimeZoneKey, false)) return false;
        // Values come back as strings and are turned into numbers by ParseRegistryDword.
        out.activeTimeBias = ParseRegistryDword(WinRegGetKeyValue(key, "ActiveTimeBias", nullptr, false));
        out.bias = ParseRegistryDword(WinRegGetKeyValue(key, "Bias", nullptr, false));
        out.standardName = WinRegGetKeyValue(key, "StandardName", nullptr, false);
        out.daylightName = WinRegGetKeyValue(key, "DaylightName", nullptr, false);
        return true;
    }
    std::string GetTZVariable() override { return GetProcessEnvVar("TZ"); }
};

void StoreVersion(CHwRoot& store) {
    const COSVersionInfo& version = *GetOSVersionInfo();
    store.AddEnum(osid::kHostOsCategory, nullptr, kCategoryWindows);
    store.AddEnum(osid::kHostWindowsName, nullptr, WinGetWindowsName());
    store.AddEnum(osid::kHostWindowsNTMode, nullptr, version.m_NTMode);
    // Suite flags are stored only when at least one bit is set.
    if (version.m_SuiteFlags) store.AddBitmap(osid::kHostWindowsNTServerFlags, nullptr, version.m_SuiteFlags);
}

void StoreVersionDetails(CHwRoot& store) {
    const COSVersionInfo& version = *GetOSVersionInfo();
    // Only the low eight bits are kept; flags of 0x1203 store 0x03, and a zero low byte stores
    // nothing.
    if (version.m_EditionFlags & 0xFFu) store.AddBitmap(osid::kHostEdition, nullptr, version.m_EditionFlags & 0xFFu);
    store.AddString(osid::kInternalVersion, nullptr,
                    FormatVersionNumber(version.m_MajorVersion, version.m_MinorVersion, 0));
    AddIfNotEmpty(store, osid::kBaseDir, WinGetWindowsDirectory(false));
    AddIfNotEmpty(store, osid::kServiceLevel, WinGetServicePack());
    store.AddInt(osid::kBuildLevel, nullptr, version.m_BuildNumber);
    AddIfNotEmpty(store, osid::kWindowsSerial,
                  WinRegGetValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProductId",
                                 nullptr, false));
}

void StoreLocale(CHwRoot& store) {
    LogMsg("msg_hwd_GetLocale");
    uint32_t lcid = GetThreadLocale();
    // A zero locale is replaced by the fallback so the attributes below always get a value.
    if (lcid == 0) lcid = kDefaultLcid;
    store.AddEnum(osid::kLocaleName, nullptr, static_cast<int32_t>(lcid));
    // The low ten bits give the primary language: 1033 is 0x409, and 0x409 & 0x3FF is 9.
    store.AddInt(osid::kLocalePrimaryID, nullptr, lcid & 0x3FFu);
    // Bits ten to fifteen give the sublanguage: 0x409 >> 10 is 1.
    store.AddInt(osid::kLocaleSubID, nullptr, (lcid & 0xFFFFu) >> 10);

    char country[7] = {};
    // The call returns the characters written, terminator included; a result below 1 is a failure.
    if (GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_ICOUNTRY, country, sizeof country) < 1) {
        const DWORD error = GetLastError();
        LogError("GetLocaleInfo() failed: error code: %lu (%s): Parameters: (LOCALE_SYSTEM_DEFAULT, LOCALE_ICOUNTRY, "
                 "...)",
                 static_cast<unsigned long>(error), WinGetSystemErrorText(error).c_str());
    } else {
        // Forces termination in the buffer's last byte before parsing.
        country[sizeof country - 1] = '\0';
        const long code = std::strtol(country, nullptr, 10);
        // strtol gives 0 for text that is not a number, and only positive codes are stored.
        if (code > 0) store.AddInt(osid::kLocaleCountryCode, nullptr, code);
    }

    CLocaleFeatures features;
    if (GetSystemMetrics(SM_DBCSENABLED) != 0) features.SetBit(0);
    else LogDebug("GetSystemMetrics() failed: User32.dll does not support DBCS");
    // Bit 1 is set for every major version of 5 or more; older versions need the Middle East
    // metric.
    if (GetOSVersionInfo()->m_MajorVersion >= 5 || GetSystemMetrics(SM_MIDEASTENABLED) != 0) features.SetBit(1);
    if (!features.IsEmpty()) store.AddBitmap(osid::kLocaleFeatures, nullptr, features.GetValue());
}

void StoreProfiles(CHwRoot& store) {
    LogMsg("msg_hwd_GetUserProfiles");
    CHwIndex index = CHwIndex::Single(0);
    // Profiles are asked for by number until one comes back with an empty user name, which ends
    // the list.
    for (uint32_t n = 0;; ++n) {
        const CUserProfileInfo profile = WinGetUserProfile(n);
        if (profile.userName.empty()) break;
        store.AddString(osid::kUserProfileName, &index, profile.userName);
        // Last logon and logon count are stored only when they differ from their unset markers.
        if (profile.lastLogon != CUserProfileInfo::kLogonUnset)
            store.AddDate(osid::kUserProfileLastLogon, &index, profile.lastLogon);
        store.AddEnum(osid::kUserProfileType, &index, static_cast<int32_t>(profile.userType));
        if (!profile.homeDir.empty()) store.AddString(osid::kUserProfileHomedir, &index, profile.homeDir);
        if (profile.logonCount != CUserProfileInfo::kCountUnset)
            store.AddInt(osid::kUserProfileLogons, &index, profile.logonCount);
        if (!profile.flags.IsEmpty()) store.AddBitmap(osid::kUserProfileFlags, &index, profile.flags.GetValue());
        // The instance index advances once per profile, after all its attributes share it.
        index.IncrementLast();
    }
}

void StorePrivileges(CHwRoot& store) {
    COSCurrentUserPrivileges privileges;
    // Bit 0 marks an administrator; with no bit set nothing is stored.
    if (WinIsUserAdmin()) privileges.SetBit(0);
    if (!privileges.IsEmpty()) store.AddBitmap(osid::kCurrentUserPrivilege, nullptr, privileges.GetValue());
}

void DetectScreenSaver(CHwRoot& store, int32_t ntDesktop) {
    // Only the desktop flag value 4 reads a screen saver.
    if (ntDesktop != 4) return;
    std::string path = WinRegGetValue(kDesktopKey, "SCRNSAVE.EXE", nullptr, false);
    if (path.empty()) return;
    std::string description;
    // Version strings are read from the path as the registry gives it, before it is lengthened.
    GetFileVersionStrings(path, nullptr, &description);
    path = LongFormIfFile(path);
    store.AddString(osid::kScreenSaverProgram, nullptr, path);
    AddIfNotEmpty(store, osid::kScreenSaverName, description);
}

// COM initialised for one scope; uninitialised only when this call did it.
class CComScope {
public:
    // CoInitialize returning S_FALSE, COM already set up on this thread, also counts as success
    // and is balanced by CoUninitialize.
    CComScope() : m_Result(CoInitialize(nullptr)) {}
    ~CComScope() {
        if (SUCCEEDED(m_Result)) CoUninitialize();
    }
    bool Ok() const { return SUCCEEDED(m_Result); }

private:
    HRESULT m_Result;
};

bool DetectActiveDesktopWallpaper(CHwRoot& store) {
    CComScope com;
    if (!com.Ok()) return false;
    IActiveDesktop* desktop = nullptr;
    // In-process, local and remote servers are all accepted.
    if (FAILED(CoCreateInstance(kClsidActiveDesktop, nullptr,
                                CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER, kIidActiveDesktop,
                                reinterpret_cast<void**>(&desktop))) ||
        !desktop)
        return false;
    WCHAR path[kWallpaperChars] = {};
    const HRESULT result = desktop->GetWallpaper(path, kWallpaperChars, 0);
    // Released straight after the call, so the object is freed whether GetWallpaper failed or not.
    desktop->Release();
    // False makes the caller fall back to the registry wallpaper value.
    if (FAILED(result)) return false;
    // A successful call with an empty path still stores an empty name and skips the fallback.
    store.AddString(osid::kWallPaperName, nullptr, LongFormIfFile(FixedWideToAnsi(path, kWallpaperChars)));
    return true;
}

void DetectWallpaper(CHwRoot& store) {
    // Fallback path from the desktop key; stored only when present.
    const std::string path = WinRegGetValue(kDesktopKey, "wallpaper", nullptr, false);
    if (!path.empty()) store.AddString(osid::kWallPaperName, nullptr, LongFormIfFile(path));
}

void DetectShell(CHwRoot& store, int32_t ntDesktop, const std::string& windowsDir) {
    if (ntDesktop != 4) return;
    std::string path = WinRegGetValue("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows NT\\CurrentVersion\\winlogon",
                                      "shell", nullptr, false);
    // With no shell in the registry, the explorer under the Windows directory is used:
    // "C:\Windows" gives "C:\Windows\explorer.exe".
    if (path.empty()) path = windowsDir + "\\explorer.exe";
    std::string version, description;
    GetFileVersionStrings(path, &version, &description);
    path = LongFormIfFile(path);
    // All three shell attributes are stored, even when version or description is empty.
    store.AddString(osid::kActiveShell, nullptr, path);
    store.AddString(osid::kActiveShellDescription, nullptr, description);
    store.AddString(osid::kActiveShellVersion, nullptr, version);
}

bool EqualsNoCase(const std::string& a, const char* b) {
    // Equal length plus a case-insensitive prefix means whole-string equality: "Shell" matches
    // "shell", "shellex" does not.
    return a.size() == std::strlen(b) && StartsWithNoCase(a, b);
}

// An empty value name reads the key's default value.
std::string DefaultValue(wxRegKey& key) { return WinRegGetKeyValue(key, "", nullptr, false); }

// HKEY_CLASSES_ROOT\<class>\shell\<verb>\command
void CommandVisitor(wxRegKey& key, const std::string&, const std::string& leaf, SRegWalkContext&) {
    // Directories are taken from the default value of each verb's command key.
    if (EqualsNoCase(leaf, "command"))
        AddAssociatedDirectory(DefaultValue(key), g_AssociatedDirs, DefaultAssociationServices());
}

void ClassShellVisitor(wxRegKey&, const std::string& className, const std::string& leaf, SRegWalkContext& context) {
    if (!EqualsNoCase(leaf, "shell")) return;
    // Walks two levels under the class's shell key, so each verb's command subkey reaches
    // CommandVisitor.
    WinRegWalkKeys("HKEY_CLASSES_ROOT\\" + className + "\\" + leaf, 2, CommandVisitor, context, false);
}

void ComServerVisitor(wxRegKey& key, const std::string&, const std::string& leaf, SRegWalkContext&) {
    // The four server subkey names are compared case-sensitively; the default value holds the
    // server path.
    if (leaf == "LocalServer32" || leaf == "InprocServer32" || leaf == "LocalServer" || leaf == "InprocServer")
        AddAssociatedDirectory(DefaultValue(key), g_AssociatedDirs, DefaultAssociationServices());
}

// Matches the callback form CollectDeviceDriverFiles takes; its context argument is ignored.
void PauseForDriverFile(void*) { Pause(kThrottleDriverFile); }

}  // namespace

int32_t CHWWin32::VDetectOS() {
    CHwRoot& store = GetStore();

    CWinTimeZoneSource timeZone;
    // The time zone chosen from the API, registry and TZ sources is stored first.
    StoreTimeZone(store, ChooseTimeZone(timeZone));

    Pause(kThrottleSmallItem);
    // Virtual-machine types are stored only when their test is on.
    if (IsTestOn(kTestVirtualMachines)) StoreVirtualMachineTypes(store, VDetectVirtualMachine());
    Pause(kThrottleDetectionItem);

    StoreVersion(store);
    // Cluster detection runs between the basic version and its details.
    if (IsTestOn(kTestClusters)) PerformClusterDetection();
    StoreVersionDetails(store);
    Pause(kThrottleDetectionItem);

    StoreLocale(store);
    store.AddString(osid::kDefaultUserName, nullptr, WinGetRegisteredOwner());
    store.AddString(osid::kDefaultOrganisationName, nullptr, WinGetRegisteredOrganization());

    // Environment entries are read through the global entry function.
    StoreEnvironment(store, g_pfnGetEnvEntry);
    Pause(kThrottleDetectionItem);

    if (IsTestOn(kTestProfiles)) StoreProfiles(store);
    StorePrivileges(store);

    Pause(kThrottleDetectionItem);
    if (IsTestOn(kTestServices)) DetectServices();

    if (IsTestOn(kTestInstalledApps)) {
        LogMsg("msg_hwd_GetInstalledApps");
        // One index and one product map, so the later passes continue the
        // instance numbers and skip products stored already.
        CHwIndex index = CHwIndex::Single(0);
        CAppInfoHash apps;
        apps.reserve(100);
        DetectInstalledApps(index, apps, 0);
        const int32_t win64 = WinGetWin64Architecture();
        LogDebug("%s: WinGetWin64Architecture %d", kMethod, win64);
        // A nonzero architecture adds a second pass with 1, sharing the same index and product
        // map.
        if (win64 != 0) DetectInstalledApps(index, apps, 1);
        DetectOracleProducts(index, apps);
        CPackageInfo* packages = GetHost().GetPackageInfo();
        // Package files are sorted only when some were found.
        if (packages && packages->GetCount() > 0) {
            packages->SortList();
            LogDebug("%s: Number of package files detected: %d", kMethod, packages->GetCount());
        }
    }

    if (IsTestOn(kTestInstalledAppsWmi)) {
        LogMsg("msg_hwd_GetInstalledAppsWMI");
        DetectWMISoftwareFeatures();
        Pause(kThrottleDetectionItem);
    }

    if (!IsTestOn(kTestSoftwareIdTags)) LogDebug("%s: disable software identification tags scanning.", kMethod);
    else GetSoftwareIdentificationTags(*this);

    LogMsg("msg_hwd_GetWindowsSettings");
    const std::string windowsDir = WinGetWindowsDirectory(false);
    // Worked out once here; both the screen saver and the shell depend on this flag.
    const int32_t ntDesktop = NtDesktopFlag(WinGetWindowsName());
    DetectScreenSaver(store, ntDesktop);
    Pause(kThrottleDetectionItem);
    // The registry wallpaper is read only when the desktop object gives no path.
    if (!DetectActiveDesktopWallpaper(store)) DetectWallpaper(store);
    Pause(kThrottleDetectionItem);
    DetectWebBrowser();
    Pause(kThrottleDetectionItem);
    DetectMailClient();
    Pause(kThrottleDetectionItem);
    DetectShell(store, ntDesktop, windowsDir);
    Pause(kThrottleDetectionItem);
    DetectStartupApps();
    Pause(kThrottleDetectionItem);

    LogMsg("msg_hwd_GetShortcuts");
    DetectShortcuts();
    DetectSmsIdentifiers();
    DetectLanDeskId();
    Pause(kThrottleDetectionItem);

    LogMsg("msg_hwd_GetAssociatedDirs");
    // Associated directories and driver files are both gathered only when software is collected.
    if (GetHost().CollectsSoftware()) {
        if (GetHost().ScansByFileAssociations()) {
            // Depth 2 reaches each class's shell key under HKEY_CLASSES_ROOT and each CLSID's
            // server subkeys.
            WinRegWalkKeys("HKEY_CLASSES_ROOT", 2, ClassShellVisitor, SRegWalkContext(), false);
            WinRegWalkKeys("HKEY_CLASSES_ROOT\\CLSID", 2, ComServerVisitor, SRegWalkContext(), false);
        }
        if (IsTestOn(kTestDeviceDrivers)) {
            LogMsg("msg_hwd_GetDeviceDriverFiles");
            // Collected with the service's own rights, as the services step reads the manager.
            CSystemContextScope system(GetHost());
            CollectDeviceDriverFiles(PauseForDriverFile, nullptr);
        }
    }

    // Platform name from the 64-bit architecture value; an empty name is skipped.
    AddIfNotEmpty(store, osid::kPlatform, PlatformName(WinGetWin64Architecture()));
    // Always returns 0; each group reports its own failures in the log.
    return 0;
}
