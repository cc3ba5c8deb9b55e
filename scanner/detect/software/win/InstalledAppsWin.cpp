/*
 * Lists the software installed for one pass and stores one package record per named uninstall
 * registry entry, then installer patches, optionally the files of installed components, and
 * updates. DetectInstalledApps walks the uninstall subkeys of the pass's registry view. For each
 * key it asks DetectMSIProductInfo whether the key is an installer product, and it prefers the
 * installer's version and product id over the registry's. Records go under index, whose last level
 * moves on after each record. apps keeps the index of each stored product code, and DetectMSIFiles
 * uses it to attach component file paths to packages. Installer functions are looked up in the msi
 * binding at each use and are null when it is missing.
 */
#include "detect/software/win/InstalledAppsWin.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <vector>

#include "core/CodePage.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/OSUtils.h"
#include "core/OSVersionInfo.h"
#include "core/Parameters.h"
#include "core/ScanLogger.h"
#include "core/ScanThrottle.h"
#include "core/TextHelpers.h"
#include "core/WmiQuery.h"
#include "core/win/SystemError.h"
#include "detect/cpu/win/VirtualMachineWin.h"
#include "detect/detector/win/DllBindings.h"
#include "detect/software/PackageInfo.h"
#include "detect/software/SoftwareIds.h"
#include "detect/software/win/RegKeyWin.h"
#include "detect/software/win/SqlInstancesWin.h"

namespace {

using MsiGetProductInfoFn = UINT(WINAPI*)(LPCSTR, LPCSTR, LPSTR, LPDWORD);
using MsiEnumPatchesFn = UINT(WINAPI*)(LPCSTR, DWORD, LPSTR, LPSTR, LPDWORD);
using MsiGetPatchInfoExFn = UINT(WINAPI*)(LPCSTR, LPCSTR, LPCSTR, DWORD, LPCSTR, LPSTR, LPDWORD);
using MsiEnumComponentsFn = UINT(WINAPI*)(DWORD, LPSTR);
using MsiEnumClientsFn = UINT(WINAPI*)(LPCSTR, DWORD, LPSTR);
using MsiGetComponentPathFn = INT(WINAPI*)(LPCSTR, LPCSTR, LPSTR, LPDWORD);

constexpr DWORD kMsiContextMachine = 4;
constexpr int32_t kInstallStateLocal = 3;
// Room for 38 characters, the length DetectInstalledApps expects of an installer product code,
// plus the terminating zero.
constexpr size_t kGuidBuffer = 39;
// Every 300th component and product pair pauses the scan.
constexpr uint32_t kPairsPerPause = 300;
constexpr int32_t kTestInstalledAppsFileData = 52;

const char kCurrentVersion[] = "Software\\Microsoft\\Windows\\CurrentVersion";
const char kInstallerUserData[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData";
// The packed product code is appended to this prefix.
const char kInstallerProducts[] = "SOFTWARE\\Classes\\Installer\\Products\\";

CDllBinding* Msi() { return GetMsiBinding(); }

// Null when the msi binding or its entry i is missing, so callers check the result before calling
// it.
template <class Fn>
Fn MsiEntry(size_t i) {
    CDllBinding* b = Msi();
    return b ? b->Entry<Fn>(i) : nullptr;
}

// These answers mean the code is no installer product at all, rather than that one attribute
// failed.
bool IsUnknownProduct(UINT rc) { return rc == ERROR_INVALID_PARAMETER || rc == ERROR_UNKNOWN_PRODUCT; }

std::string ErrorText(UINT rc) { return WinGetSystemErrorText(rc); }

// The installer's text for one product attribute; rc is its answer.
std::string ProductInfo(MsiGetProductInfoFn fn, const std::string& product, const char* attribute, DWORD capacity,
                        DWORD count, UINT& rc) {
    // count is what the installer may write, terminator included, and may be smaller than
    // capacity. With count 14 a version of 13 characters fits, while a longer one fails with a
    // non-success rc and gives an empty result. The extra zero and strnlen keep the read inside
    // the buffer.
    std::vector<char> buffer(capacity + 1, 0);
    DWORD n = count;
    rc = fn(product.c_str(), attribute, buffer.data(), &n);
    if (rc != ERROR_SUCCESS) return {};
    return std::string(buffer.data(), strnlen(buffer.data(), capacity));
}

bool IsDirectory(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Asking the installer about a product whose source is gone shows a window:
// only the one product family known to do so is checked.
bool SourceIsMissing(const std::string& product, std::set<std::string>& skip) {
    static const char* const kMethod = "CHWWin32::DetectMSIFiles";
    // A product already found missing is skipped at once, so its registry is not read again for
    // each further component.
    if (skip.count(product)) {
        LogDebug("%s: Product ID is found in product id hashmap. Skip call GetComponentPath to avoid popup window.",
                 kMethod);
        return true;
    }
    CRegKeyReader key;
    // The product's key is named by the packed form of its code.
    const std::string keyName = kInstallerProducts + PackMsiGuid(product);
    key.Open(HKEY_LOCAL_MACHINE, keyName, ERegView::k64);
    const std::string name = key.GetString("ProductName");
    LogDebug("%s: Product registry key = %s, Product name = %s", kMethod, keyName.c_str(), name.c_str());
    // Any other product, including one with no readable name, goes on to the installer call.
    if (!StartsWithNoCase(name, "LOTUS NOTES")) return false;
    CRegKeyReader source;
    source.Open(key, "SourceList");
    const std::string lastUsed = source.GetString("LastUsedSource");
    const std::string package = source.GetString("PackageName");
    LogDebug("%s: LastUsedSource = %s, PackageName = %s", kMethod, lastUsed.c_str(), package.c_str());
    const size_t semicolon = lastUsed.rfind(';');
    // The source folder is the text after the last semicolon of LastUsedSource, or all of it when
    // there is none, followed by the package name; for example "n;1;D:\src\" with "setup.msi"
    // gives "D:\src\setup.msi".
    const std::string file = (semicolon == std::string::npos ? lastUsed : lastUsed.substr(semicolon + 1)) + package;
    LogDebug("%s: Lotus Notes installation file path = %s", kMethod, file.c_str());
    // An existing file means the source is present and the installer may be asked.
    if (GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    LogDebug("%s: Lotus Notes installation file can not be found. Skip calling GetComponentPath to avoid popup window.",
             kMethod);
    skip.insert(product);
    return true;
}

// The counters of one pass over the uninstall entries.
struct SAppCounts {
    uint32_t msi = 0, nonMsi = 0, msiWithVersion = 0, msiWithProductId = 0, versionMismatch = 0,
             productIdMismatch = 0;
};

// Reads the usage record cached for productCode in the same registry view. A missing key or a
// record that ParseSlowInfoCache refuses stores nothing, and each negative value is left out.
void StoreUsage(CHwRoot& store, const CHwIndex& index, const std::string& productCode, ERegView view) {
    CRegKeyReader key;
    if (!key.Open(HKEY_LOCAL_MACHINE, std::string(kCurrentVersion) + "\\App Management\\ARPCache\\" + productCode,
                  view))
        return;
    std::vector<uint8_t> data;
    SArpUsage usage;
    if (!key.GetBinary("SlowInfoCache", data) || !ParseSlowInfoCache(data.data(), data.size(), usage)) return;
    const SArpUsageValues values = ArpUsageValues(usage);
    if (values.lastUsedMs >= 0) store.AddDate(appid::kLastExecuted, &index, values.lastUsedMs);
    if (values.timesUsed >= 0) store.AddInt(appid::kExeCount, &index, values.timesUsed);
    if (values.sizeKb >= 0) store.AddInt(appid::kSize, &index, values.sizeKb);
}

// Version or product id: the installer's text first, the registry's second.
std::string CrossCheck(const char* kind, bool isMsi, const std::string& code, const std::string& fromMsi,
                       const std::string& fromRegistry, uint32_t& withValue, uint32_t& mismatches) {
    static const char* const kMethod = "CHWWin32::DetectInstalledApps";
    // withValue counts installer products that have a value from either source. Below debug
    // logging the function returns at the next check, so mismatches is counted only when debug
    // logging is on.
    const std::string value = !fromMsi.empty() ? fromMsi : fromRegistry;
    if (isMsi && !value.empty()) ++withValue;
    if (!isMsi || GetLogLevel() < kScanLogDebug) return value;
    const bool version = std::string(kind) == "version";
    if (fromMsi == fromRegistry) {
        if (version)
            LogDebug("%s: Version match OK: Product code: %s Version %s.", kMethod, code.c_str(), fromMsi.c_str());
        else
            LogDebug("%s: Product ID match OK: Product code: %s Product ID %s.", kMethod, code.c_str(),
                     fromMsi.c_str());
        return value;
    }
    // The two sources differ here, which includes the case where one of them is empty.
    ++mismatches;
    if (fromMsi.empty()) {
        if (version)
            LogDebug("%s: Registry reports version string but not API. Product code: %s Version %s.", kMethod,
                     code.c_str(), fromRegistry.c_str());
        else
            LogDebug("%s: Registry reports Product ID string but not API. Product code: %s Product ID: %s.", kMethod,
                     code.c_str(), fromRegistry.c_str());
    }
    if (version && fromRegistry.empty())
        LogDebug("%s: API reports version string but not registry. Product code: %s Version %s.", kMethod,
                 code.c_str(), fromMsi.c_str());
    return value;
}

// An installation directory for the tag search, by a name the file
// functions reach: its own when the code page holds it, else its short
// name, as the walk lists such folders.
void AddInstallLocation(std::set<std::string>& locations, const std::wstring& location) {
    // Quotes are stripped on the UTF-8 form, and an empty result adds nothing.
    const std::wstring folder = Utf8ToWide(StripInstallDirQuotes(WideToUtf8(location)));
    if (folder.empty()) return;
    // An empty result means the folder has no form the file functions can reach; it is then only
    // logged.
    const std::string reachable = OSReachablePath(folder);
    if (!reachable.empty())
        locations.insert(reachable);
    else
        LogDebug("%s: the installation directory %s has no name in the active code page",
                 "CHWWin32::DetectInstalledApps", WideToAnsi(folder).c_str());
}

}  // namespace

bool DetectMSIProductInfo(const std::string& productCode, std::string& name, std::string& version,
                          std::string& productId) {
    // Fills name, version and productId from the installer. It returns false only when the query
    // function is missing or the name query says the code is no installer product; any other
    // failure leaves that value empty and still returns true.
    static const char* const kMethod = "CHWWin32::DetectMSIProductInfo";
    // The outputs are cleared first, so a false result or a failed query leaves them empty.
    name.clear();
    version.clear();
    productId.clear();
    const auto fn = MsiEntry<MsiGetProductInfoFn>(kMsiGetProductInfoA);
    if (!fn) {
        LogDebug("%s: missing msi.dll or failed to load MsiGetProductInfoA API.", kMethod);
        return false;
    }
    const char* code = productCode.c_str();
    UINT rc = 0;
    name = ProductInfo(fn, productCode, "InstalledProductName", 64, 64, rc);
    if (rc != ERROR_SUCCESS) {
        if (IsUnknownProduct(rc)) {
            LogDebug("%s: API MsiGetProductInfoA() can not recognize package %s as an MSI package. Return value: %u "
                     "(%s).", kMethod, code, rc, ErrorText(rc).c_str());
            return false;
        }
        // A name failure other than an unknown product is logged, and the other values are still
        // asked for.
        LogDebug("%s: API MsiGetProductInfoA() failed to get the product name for MSI package %s. Return value: %u "
                 "(%s).", kMethod, code, rc, ErrorText(rc).c_str());
    }
    // Versions longer than 13 characters are left to the registry's text.
    version = ProductInfo(fn, productCode, "VersionString", 64, 14, rc);
    if (rc != ERROR_SUCCESS) {
        if (IsUnknownProduct(rc))
            LogDebug("%s: API MsiGetProductInfoA() can not recognize package %s as an MSI package when quering "
                     "version string(should not happen). Return value: %u (%s).", kMethod, code, rc,
                     ErrorText(rc).c_str());
        else
            LogDebug("%s: API MsiGetProductInfoA() failed to get the version string for MSI package %s. Return "
                     "value: %u (%s).", kMethod, code, rc, ErrorText(rc).c_str());
    }
    productId = ProductInfo(fn, productCode, "ProductID", 256, 256, rc);
    if (rc != ERROR_SUCCESS) {
        if (IsUnknownProduct(rc))
            LogDebug("%s: API MsiGetProductInfoA() can not recognize package %s as an MSI package. Return value: %u "
                     "(%s).", kMethod, code, rc, ErrorText(rc).c_str());
        else
            LogDebug("%s: API MsiGetProductInfoA() failed to get the Product ID for MSI package %s. Return value: %u "
                     "(%s).", kMethod, code, rc, ErrorText(rc).c_str());
    } else if (productId == "none") {
        LogDebug("%s: Package %s has Product ID set to \"none\". ", kMethod, code);
        productId.clear();
    }
    return true;
}

// Stores one record per patch the installer lists for productCode. Each record goes under index,
// which moves on after each one, with appliedTo as the record the patch belongs to.
void DetectMSIPatches(CHwRoot& store, CHwIndex& index, const std::string& productCode, int32_t appliedTo) {
    const auto enumPatches = MsiEntry<MsiEnumPatchesFn>(kMsiEnumPatchesA);
    const auto patchInfo = MsiEntry<MsiGetPatchInfoExFn>(kMsiGetPatchInfoExA);
    // Only the enumerator is required; without patchInfo each patch name is stored empty.
    if (!enumPatches) return;
    for (DWORD i = 0;; ++i) {
        char patch[kGuidBuffer] = {};
        char transforms[128] = {};
        DWORD transformsCount = sizeof transforms;
        // Any non-success answer, the end of the list among them, ends the walk.
        if (enumPatches(productCode.c_str(), i, patch, transforms, &transformsCount) != ERROR_SUCCESS) break;
        const std::string patchCode(patch, strnlen(patch, sizeof patch));
        char name[128] = {};
        DWORD nameCount = sizeof name;
        if (!patchInfo || patchInfo(patch, productCode.c_str(), nullptr, kMsiContextMachine, "DisplayName", name,
                                    &nameCount) != ERROR_SUCCESS)
            name[0] = 0;
        // The patch record's product code joins the product's code and the patch's code with two
        // underscores.
        store.AddString(appid::kProductCode, &index, productCode + "__" + patchCode);
        store.AddString(appid::kDescription, &index, std::string(name, strnlen(name, sizeof name)));
        store.AddInt(appid::kPatchAppliedTo, &index, appliedTo);
        store.AddEnum(appid::kPackageType, &index, appid::kPackagePatch);
        index.IncrementLast();
        // Stops before i would wrap past the largest DWORD index.
        if (i == 0xFFFFFFFEu) break;
    }
}

// For each user under the installer's UserData key, maps each registered component path under the
// key product plus component, with both codes in the packed form the registry holds. Values with a
// double quote are left out, and a later value for the same key overwrites an earlier one.
void BuildComponentPathCache(ERegView view, CComponentPathCache& cache) {
    const bool trace = GetLogLevel() >= kScanLogTrace;
    CRegKeyReader userData;
    if (!userData.Open(HKEY_LOCAL_MACHINE, kInstallerUserData, view)) return;
    for (const std::string& user : userData.SubKeyNames()) {
        CRegKeyReader components;
        if (!components.Open(userData, user + "\\Components")) continue;
        for (const std::string& component : components.SubKeyNames()) {
            CRegKeyReader key;
            if (!key.Open(components, component)) continue;
            for (const auto& [product, path] : key.StringValues()) {
                if (path.find('"') != std::string::npos) continue;
                const std::string cacheKey = product + component;
                cache[cacheKey] = path;
                if (trace)
                    LogTrace("%s: Hash Added: %s ==> %s", "CHWWin32::DetectMSIFiles", cacheKey.c_str(), path.c_str());
            }
        }
    }
}

int32_t GetComponentPathFromCache(const CComponentPathCache& cache, const std::string& product,
                                  const std::string& component, std::string& path) {
    // The cache keys hold packed codes, so both codes are packed before the lookup.
    const auto found = cache.find(PackMsiGuid(product) + PackMsiGuid(component));
    path = found == cache.end() ? std::string() : FixCachedComponentPath(found->second);
    // A non-empty cached path counts as installed locally without asking the installer; -1 is
    // returned when the installer must be asked but its function is missing.
    if (!path.empty()) return kInstallStateLocal;
    const auto fn = MsiEntry<MsiGetComponentPathFn>(kMsiGetComponentPathA);
    if (!fn) return -1;
    char buffer[MAX_PATH + 1] = {};
    DWORD count = MAX_PATH;
    // The installer writes at most MAX_PATH characters, and the extra zero keeps strnlen in
    // bounds.
    const INT state = fn(product.c_str(), component.c_str(), buffer, &count);
    path.assign(buffer, strnlen(buffer, MAX_PATH));
    return state;
}

// For each component the installer lists, and each product that is a client of it, adds the
// component's local file path to that product's package in packages.
void DetectMSIFiles(const CAppInfoHash& apps, int32_t, ERegView view, CPackageInfo* packages) {
    static const char* const kMethod = "CHWWin32::DetectMSIFiles";
    const auto enumComponents = MsiEntry<MsiEnumComponentsFn>(kMsiEnumComponentsA);
    const auto enumClients = MsiEntry<MsiEnumClientsFn>(kMsiEnumClientsA);
    // All four entries must be present; the two checked only here are looked up again at their
    // use.
    if (!MsiEntry<MsiGetComponentPathFn>(kMsiGetComponentPathA) || !enumComponents || !enumClients ||
        !MsiEntry<MsiGetProductInfoFn>(kMsiGetProductInfoA)) {
        LogDebug("%s: missing msi.dll or failed to get one or more of the 4 MSI APIs.", kMethod);
        return;
    }
    CComponentPathCache cache;
    BuildComponentPathCache(view, cache);
    // The source check below runs only on 64-bit Windows.
    const bool is64 = WinGetWin64Architecture() != 0;
    std::set<std::string> skip;
    uint32_t pairs = 0, local = 0;

    // component is shared: the outer enumeration writes each code here before onComponent reads
    // it.
    char component[kGuidBuffer] = {};
    auto onComponent = [&](uint32_t) {
        const std::string componentCode(component, strnlen(component, sizeof component));
        char product[kGuidBuffer] = {};
        SMsiEnumRules clientRules;
        // stopOnInvalidParameter is set only for the client enumeration; the component enumeration
        // uses the default rules.
        clientRules.stopOnInvalidParameter = true;
        RunMsiEnumeration(
            [&](uint32_t j) { return enumClients(componentCode.c_str(), j, product); },
            [&](uint32_t) {
                const std::string productCode(product, strnlen(product, sizeof product));
                // pairs counts every pair, including those skipped below.
                if (++pairs % kPairsPerPause == 0) CScanThrottle::Pause(2);
                if (is64) {
                    LogDebug("%s: Component ID = %s, product ID = %s", kMethod, componentCode.c_str(),
                             productCode.c_str());
                    // A product whose source is missing is skipped before any path call that could
                    // show a window.
                    if (SourceIsMissing(productCode, skip)) return;
                }
                std::string path;
                const int32_t state = GetComponentPathFromCache(cache, productCode, componentCode, path);
                // A pair that is not installed locally, or whose path could not be found, adds no
                // file.
                if (state != kInstallStateLocal) {
                    LogDebug("%s: API MsiGetComponentPathA() failed to obtain the Component path for component %s of "
                             "package %s or the component is not installed locally. Error code: %lu (%s). "
                             "InstallState: %d", kMethod, componentCode.c_str(), productCode.c_str(),
                             static_cast<unsigned long>(GetLastError()), ErrorText(GetLastError()).c_str(), state);
                    return;
                }
                ++local;
                // Only products that DetectInstalledApps stored have a package index.
                const auto app = apps.find(productCode);
                if (app == apps.end()) {
                    LogDebug("%s: can not find the package code %s in CAppInfoHash table AppInfo!", kMethod,
                             productCode.c_str());
                    return;
                }
                // Empty paths, registry key paths and directories are not files, so they are
                // skipped.
                if (path.empty() || IsRegistryKeyPath(path) || IsDirectory(path)) return;
                LogTrace("%s: ComponentPath: %s ProductCode: %s PkgIndex: %d", kMethod, path.c_str(),
                         productCode.c_str(), app->second);
                if (packages) packages->AddFileInPackage(path, app->second);
            },
            [&](uint32_t j, uint32_t rc) {
                LogDebug("%s: API MsiEnumClientsA() failed to obtain the Product Code for component %s with "
                         "ProductIndex %ul. Return value: %u (%s).", kMethod, componentCode.c_str(), j, rc,
                         ErrorText(rc).c_str());
            },
            clientRules);
    };
    const SMsiEnumResult components = RunMsiEnumeration(
        [&](uint32_t i) { return enumComponents(i, component); }, onComponent,
        [&](uint32_t i, uint32_t rc) {
            LogDebug("%s: API MsiEnumComponentsA() failed to enumerate the component which has index %d. Return "
                     "value: %u (%s).", kMethod, static_cast<int>(i), rc, ErrorText(rc).c_str());
        },
        SMsiEnumRules{});
    LogDebug("%s: Final component index: %ld", kMethod, static_cast<long>(components.nextIndex));
    LogDebug("%s: Number of total components: %ld", kMethod, static_cast<long>(pairs));
    LogDebug("%s: Number of total locally installed components: %ld", kMethod, static_cast<long>(local));
}

void GetVistaInstalledUpdates(CHwRoot& store, CHwIndex& index) {
    static const char* const kMethod = "CHWWin32::GetVistaInstalledUpdates";
    CWmiQuery query("root\\cimv2", "select * from win32_QuickFixEngineering", 30, true);
    // Columns follow this order, so GetCell column 0 is Caption, 1 is Description and 2 is
    // HotFixID.
    query.m_Properties = {"Caption", "Description", "HotFixID"};
    if (!query.Execute()) {
        if (query.Outcome() == EWmiOutcome::kFailed)
            LogDebug("%s: failed to query win32_QuickFixEngineering through WMI.", kMethod);
        else
            LogDebug("%s: no Installed Updates were found when query win32_QuickFixEngineering through WMI.", kMethod);
        return;
    }
    for (int32_t row = 0; row < query.GetRowCount(); ++row) {
        const std::string caption = query.GetCell(row, 0);
        const std::string description = query.GetCell(row, 1);
        const std::string hotFix = query.GetCell(row, 2);
        LogDebug("%s: Installed Update: %s %s %s", kMethod, caption.c_str(), description.c_str(), hotFix.c_str());
        store.AddEnum(appid::kPackageType, &index, appid::kPackageWindowsApp);
        // The publisher is set when the caption holds that word in any case.
        if (FindNoCase(caption, "microsoft") != std::string::npos)
            store.AddString(appid::kPublisher, &index, "Microsoft Corporation");
        store.AddString(appid::kProductID, &index, hotFix);
        store.AddString(appid::kDescription, &index, description);
        // Each update row becomes one record.
        index.IncrementLast();
    }
}

void CHWWin32::DetectInstalledApps(CHwIndex& index, CAppInfoHash& apps, int32_t pass) {
    static const char* const kMethod = "CHWWin32::DetectInstalledApps";
    CHwRoot& store = GetStore();
    // The pass selects which registry view is read.
    const ERegView view = RegViewOfPass(pass, sizeof(void*) == 8);
    const CSqlInstanceManager sql;
    CRegKeyReader uninstall;
    if (uninstall.Open(HKEY_LOCAL_MACHINE, std::string(kCurrentVersion) + "\\Uninstall", view)) {
        SAppCounts counts;
        for (const std::string& code : uninstall.SubKeyNames()) {
            CRegKeyReader entry;
            if (!entry.Open(uninstall, code)) continue;
            std::string displayName = entry.GetString("DisplayName");
            const std::string quietName = entry.GetString("QuietDisplayName");
            std::string msiName, msiVersion, msiProductId;
            const bool isMsi = DetectMSIProductInfo(code, msiName, msiVersion, msiProductId);
            // Each uninstall key counts as installer or not according to DetectMSIProductInfo's
            // result.
            ++(isMsi ? counts.msi : counts.nonMsi);
            // When the registry holds neither name, the installer's name is used.
            if (displayName.empty() && quietName.empty() && !msiName.empty()) {
                displayName = msiName;
                LogDebug("%s: ProductName of Product code: %s not in registry but API reports it.", kMethod,
                         code.c_str());
            }
            // Entries with no name from any source store nothing and get no entry in apps.
            if (displayName.empty() && quietName.empty()) continue;

            // apps maps the code to index level 1 before the record is stored; DetectMSIFiles
            // later passes this value as the package index.
            apps[code] = index.GetAt(1);
            store.AddEnum(appid::kPackageType, &index, isMsi ? appid::kPackageMsi : appid::kPackageWindowsApp);
            store.AddString(appid::kProductCode, &index, code);
            if (isMsi && code.size() != 38)
                LogDebug("%s: Warning: Product code: %s is not a valid GUID for MSI packages.", kMethod, code.c_str());
            if (sql.HasInstances()) {
                const std::string edition = sql.GetInstanceEditionFromGUIDHashMap(code);
                if (!edition.empty()) {
                    LogDebug("%s: Product code %s, SQL Server Edition is %s", kMethod, code.c_str(), edition.c_str());
                    // A product code that matches a known database instance gets its edition
                    // appended to the name.
                    displayName += " " + edition;
                }
            }
            if (!displayName.empty()) store.AddString(appid::kDescription, &index, displayName);
            if (!quietName.empty()) store.AddString(appid::kHiddenDescription, &index, quietName);
            const std::string version = CrossCheck("version", isMsi, code, msiVersion, entry.GetString("DisplayVersion"),
                                                   counts.msiWithVersion, counts.versionMismatch);
            if (!version.empty()) store.AddString(appid::kVersion, &index, version);
            const std::string productId = CrossCheck("product id", isMsi, code, msiProductId,
                                                     entry.GetString("ProductID"), counts.msiWithProductId,
                                                     counts.productIdMismatch);
            if (!productId.empty()) store.AddString(appid::kProductID, &index, productId);
            const std::string location = entry.GetString("InstallLocation");
            if (!location.empty()) {
                store.AddString(appid::kInstallDir, &index, location);
                // The same value is read again in wide form for the tag search, so names outside
                // the code page are not lost.
                AddInstallLocation(GetInstallLocations(), entry.GetWideString("InstallLocation"));
            }
            const std::string publisher = entry.GetString("Publisher");
            if (!publisher.empty()) store.AddString(appid::kPublisher, &index, publisher);
            StoreUsage(store, index, code, view);
            // The patches follow the product's record under the next indices, with the value
            // IncrementLast returns passed as appliedTo.
            const int32_t next = index.IncrementLast();
            if (isMsi) DetectMSIPatches(store, index, code, next);
        }
        LogDebug("%s: Total number of MSI packages: %u", kMethod, counts.msi);
        LogDebug("%s: Total number of Non MSI packages: %u", kMethod, counts.nonMsi);
        LogDebug("%s: Total number of MSI packages with version: %u", kMethod, counts.msiWithVersion);
        LogDebug("%s: Total number of MSI packages with Product ID: %u", kMethod, counts.msiWithProductId);
        LogDebug("%s: Total times of version unmatch: %u", kMethod, counts.versionMismatch);
        LogDebug("%s: Total times of Product ID unmatch: %u", kMethod, counts.productIdMismatch);
        // Component files are listed only when this test setting is on, and only after every entry
        // of the pass is in apps.
        if (IsTestOn(kTestInstalledAppsFileData)) {
            LogMsg("msg_hwd_GetInstalledAppsFileData");
            DetectMSIFiles(apps, pass, view, GetHost().GetPackageInfo());
        }
    }
    const COSVersionInfo* os = GetOSVersionInfo();
    // Updates come only on passes that PassReadsUpdates accepts and on systems with major version
    // 6 or later; they continue the same index.
    if (PassReadsUpdates(pass) && os && os->m_MajorVersion >= 6) GetVistaInstalledUpdates(store, index);
    CScanThrottle::Pause(1);
}
