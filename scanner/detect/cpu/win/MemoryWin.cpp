/*
 * Records physical memory figures and, when the swap-file test is on, the system's page files in
 * the hardware store. Total memory in KB comes from WinGetMemoryStatus, and the extended figure is
 * that total less kConventionalKB. Page-file names are read from the Memory Management registry
 * key one index at a time. Each name becomes one instance under kIdSwapFiles, holding its name and
 * its size.
 */
#include <windows.h>

#include <memory>

#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/OSUtils.h"
#include "core/OSVersionInfo.h"
#include "core/ScanLogger.h"
#include "core/ScanThrottle.h"
#include "core/win/Registry.h"
#include "core/win/SystemError.h"
#include "detect/cpu/MemoryLayout.h"
#include "detect/detector/win/HWWin32.h"

namespace {

constexpr int32_t kIdMemCMOSTotal = 0x1032;
constexpr int32_t kIdMemExtended = 0x1031;
constexpr int32_t kIdMemCMOSConventional = 0x1038;
constexpr int32_t kIdMemConventional = 0x1030;
constexpr int32_t kIdMemTotalMB = 0x1039;
constexpr int32_t kIdSwapFiles = 0x13B0;
constexpr int32_t kIdMemSwapFileName = 0x103A;
constexpr int32_t kIdMemSwapFileSize = 0x103B;
constexpr int32_t kTestSwapFile = 23;
// Page files beyond this many are not listed (the registry is not to be trusted).
constexpr int32_t kMaxPageFiles = 1000;

const char kMemoryManagementKey[] =
    "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management";

// Stores the page file's size in MB; false (and an error line) when it is not there.
bool StorePageFileSize(CHwRoot& store, const std::string& path, const CHwIndex& index) {
    WIN32_FIND_DATAA data{};
    HANDLE search = FindFirstFileA(path.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        LogError("FindFirstFile() failed: error code: %lu (%s): Parameters: ( strSwapName: %s ) Return value: ( "
                 "INVALID_HANDLE_VALUE )",
                 static_cast<unsigned long>(error), WinGetSystemErrorText(error).c_str(), path.c_str());
        return false;
    }
    FindClose(search);
    // Joins the two 32-bit halves into the full size. For example, high 1 and low 0 give
    // 4294967296 bytes, stored as 4096 MB; the integer division drops any remainder.
    const uint64_t bytes = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    store.AddInt(kIdMemSwapFileSize, &index, static_cast<int64_t>(bytes / 1048576));
    return true;
}

}  // namespace

std::string GetPageFileName(int32_t index) {
    // Major version 6 and above read ExistingPageFiles, earlier systems PagingFiles.
    // PageFileNameAt yields the name at index from the value read, and an empty name ends
    // VDetectMemory's loop.
    const char* value = GetOSVersionInfo()->m_MajorVersion >= 6 ? "ExistingPageFiles" : "PagingFiles";
    return PageFileNameAt(WinRegGetValue(kMemoryManagementKey, value, nullptr, false), index);
}

int32_t CHWWin32::VDetectMemory() {
    CHwRoot& store = GetStore();
    LogMsg("msg_hwd_TotalMemory");
    SMemoryStatus status{};
    status.dwLength = sizeof status;
    WinGetMemoryStatus(status);
    // For example, 8589934592 bytes of physical memory give 8388608 KB.
    const uint64_t kb = status.ullTotalPhys / 1024;
    store.AddInt(kIdMemCMOSTotal, nullptr, static_cast<int64_t>(kb));
    store.AddInt(kIdMemExtended, nullptr, static_cast<int64_t>(kb) - kConventionalKB);
    store.AddInt(kIdMemCMOSConventional, nullptr, kConventionalKB);
    store.AddInt(kIdMemConventional, nullptr, kConventionalKB);
    store.AddInt(kIdMemTotalMB, nullptr, TotalMemoryMB(kb));

    if (!IsTestOn(kTestSwapFile)) return 0;
    LogMsgOpenLine("msg_hwd_SwapFiles");
    int32_t listed = 0;
    for (int32_t i = 0; i < kMaxPageFiles; ++i) {
        const std::string path = GetPageFileName(i);
        // An empty name or a failed instance ends the listing; a size that cannot be read still
        // counts the file as listed.
        if (path.empty()) break;
        std::unique_ptr<CHwIndex> item = store.NewInstance(kIdSwapFiles, nullptr);
        if (!item) break;
        store.AddString(kIdMemSwapFileName, item.get(), path);
        StorePageFileSize(store, path, *item);
        ++listed;
        CScanThrottle::Pause(kThrottleDetectionItem);
    }
    // The result is positive when at least one page file got an instance, even if its size was not
    // stored.
    LogHwTestResult(listed > 0, "msg_hwd_SwapFiles");
    return 0;
}
