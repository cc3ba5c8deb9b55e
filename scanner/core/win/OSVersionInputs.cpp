/*
 * Gathers the raw inputs for naming the Windows version into one SOSVersionInputs record. Version
 * numbers, service pack, product type and suite come from GetVersionExA. The major, minor and
 * build are then overwritten by RtlGetVersion when ntdll answers. System metric flags, a native
 * architecture code and the GetProductInfo product type are added last. Functions that older
 * systems lack are looked up at run time in already loaded modules, so a missing one leaves its
 * fields as the record was made instead of stopping the program from loading.
 */
#include <windows.h>

#include "core/OSUtils.h"
#include "core/OSVersionInfo.h"

namespace {

using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);
using GetProductInfoFn = BOOL(WINAPI*)(DWORD, DWORD, DWORD, DWORD, DWORD*);
using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, BOOL*);

// Looks an export up in a module that is already loaded, since GetModuleHandleA loads nothing. The
// result is null when either the module or the export is absent, so callers test it before
// calling.
template <typename Fn>
Fn Resolve(const char* module, const char* name) {
    HMODULE h = GetModuleHandleA(module);
    return h ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(h, name))) : nullptr;
}

// Returns 0 for a 32-bit system, otherwise a code taken from the native processor architecture. A
// 32-bit build asks IsWow64Process whether it runs under WOW64; a 64-bit build is 64-bit by
// definition. An architecture outside the three listed also gives 0.
uint16_t NativeArchitectureKind() {
    bool is64 = false;
#if defined(_WIN64)
    is64 = true;
#else
    BOOL wow = FALSE;
    // Without IsWow64Process the check cannot run, so is64 stays false.
    if (auto isWow = Resolve<IsWow64ProcessFn>("kernel32.dll", "IsWow64Process"))
        is64 = isWow(GetCurrentProcess(), &wow) && wow;
#endif
    if (!is64) return 0;
    SYSTEM_INFO si{};
    // GetNativeSystemInfo reports the machine's own architecture even to a WOW64 process, where
    // GetSystemInfo would report the emulated one.
    GetNativeSystemInfo(&si);
    switch (si.wProcessorArchitecture) {
        case 6: return 1;
        case 9: return 2;
        case 7: return 3;
        default: return 0;
    }
}

}  // namespace

SOSVersionInputs ReadOSVersionInputs() {
    SOSVersionInputs in;
    OSVERSIONINFOEXA vi{};
    vi.dwOSVersionInfoSize = sizeof vi;
    // Only a successful call fills these fields; on failure they keep the record's initial values.
    if (GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&vi))) {
        in.major = vi.dwMajorVersion;
        in.minor = vi.dwMinorVersion;
        in.build = vi.dwBuildNumber;
        in.spMajor = vi.wServicePackMajor;
        in.spMinor = vi.wServicePackMinor;
        in.productType = vi.wProductType;
        in.suiteMask = vi.wSuiteMask;
    }
    // GetVersionExA reports 6.2 to programs without a compatibility manifest
    // on Windows 8.1 and later; ntdll tells the truth.
    if (auto rtl = Resolve<RtlGetVersionFn>("ntdll.dll", "RtlGetVersion")) {
        OSVERSIONINFOEXW rv{};
        rv.dwOSVersionInfoSize = sizeof rv;
        // A zero major version is taken as no answer, so the GetVersionExA numbers stay. Service
        // pack, product type and suite always come from the first call.
        if (rtl(&rv) == 0 && rv.dwMajorVersion != 0) {
            in.major = rv.dwMajorVersion;
            in.minor = rv.dwMinorVersion;
            in.build = rv.dwBuildNumber;
        }
    }
    in.tabletPc = GetSystemMetrics(86) != 0;
    in.mediaCenter = GetSystemMetrics(87) != 0;
    in.serverR2 = GetSystemMetrics(89) != 0;
    in.win64Arch = NativeArchitectureKind();
    in.prodInfoVersion = GetProdInfoVersion();
    if (auto gpi = Resolve<GetProductInfoFn>("kernel32.dll", "GetProductInfo")) {
        in.haveProductInfo = true;
        DWORD type = 0;
        // The product type is asked for with the corrected version numbers. haveProductInfo
        // records that the function exists, and productInfoOk that the call succeeded; type starts
        // at 0 before the call.
        in.productInfoOk = gpi(in.major, in.minor, in.spMajor, in.spMinor, &type) != FALSE;
        in.productInfoType = type;
    }
    return in;
}
