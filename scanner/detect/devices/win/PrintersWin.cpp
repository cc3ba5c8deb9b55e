/*
 * Enumerates installed printers on Windows and stores each one. DetectPrinters first reads the
 * default printer name, then calls EnumPrintersA at level 2 without a buffer to learn the size,
 * and lets DecidePrinterBuffer choose the next step. A second call fills the buffer, and each
 * returned PRINTER_INFO_2A goes through RecordOf into StorePrinter under its own instance. A
 * throttle pause follows the default-name lookup and each stored printer.
 */
#include <windows.h>
#include <winspool.h>

#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/ScanLogger.h"
#include "core/ScanThrottle.h"
#include "core/win/SystemLibrary.h"
#include "detect/detector/win/HWWin32.h"
#include "detect/devices/Printers.h"
#include "detect/devices/win/PeripheralsWin.h"

namespace {

constexpr int32_t kIdPrinters = 0x190A;
constexpr DWORD kDefaultPrinterChars = 16384;
constexpr WORD kGetDefaultPrinterOrdinal = 201;

struct SModuleCloser {
    // Releases the spooler library on every return path of GetDefaultPrinterName.
    void operator()(HMODULE module) const { FreeLibrary(module); }
};

// A null pointer becomes nullopt, so StorePrinter can skip absent fields.
std::optional<std::string> Text(const char* text) {
    return text ? std::optional<std::string>(text) : std::nullopt;
}

SPrinterRecord RecordOf(const PRINTER_INFO_2A& info) {
    SPrinterRecord r;
    r.driver = Text(info.pDriverName);
    r.name = Text(info.pPrinterName);
    r.port = Text(info.pPortName);
    r.server = Text(info.pServerName);
    r.shareName = Text(info.pShareName);
    r.comment = Text(info.pComment);
    r.location = Text(info.pLocation);
    if (info.pDevMode) {
        r.hasDevMode = true;
        // dmDeviceName need not end in a NUL, so its length is bounded by CCHDEVICENAME.
        r.devName.assign(reinterpret_cast<const char*>(info.pDevMode->dmDeviceName),
                         strnlen(reinterpret_cast<const char*>(info.pDevMode->dmDeviceName), CCHDEVICENAME));
        r.driverVersion = info.pDevMode->dmDriverVersion;
        r.dmFields = info.pDevMode->dmFields;
        r.yResolution = info.pDevMode->dmYResolution;
    }
    r.averagePpm = info.AveragePPM;
    r.attributes = info.Attributes;
    return r;
}

}  // namespace

std::string GetDefaultPrinterName() {
    std::unique_ptr<std::remove_pointer_t<HMODULE>, SModuleCloser> spooler(WinLoadSystemLibrary("winspool.drv"));
    if (!spooler) return {};
    using GetDefaultFn = BOOL(WINAPI*)(LPSTR, LPDWORD);
    const auto get = reinterpret_cast<GetDefaultFn>(
        reinterpret_cast<void*>(GetProcAddress(spooler.get(), MAKEINTRESOURCEA(kGetDefaultPrinterOrdinal))));
    if (!get) return {};
    // One extra zeroed char past the size given to the call keeps the text terminated, and strnlen
    // still bounds the copy at kDefaultPrinterChars.
    std::vector<char> buffer(kDefaultPrinterChars + 1, 0);
    DWORD size = kDefaultPrinterChars;
    if (!get(buffer.data(), &size)) return {};
    return std::string(buffer.data(), strnlen(buffer.data(), kDefaultPrinterChars));
}

void CHWWin32::DetectPrinters() {
    const char* method = "CHWWin32::DetectPrinters";
    LogMsg("msg_hwd_GetPrinters");
    const std::string defaultName = GetDefaultPrinterName();
    CScanThrottle::Pause(kThrottleDetectionItem);
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0, count = 0;
    const BOOL sized = EnumPrintersA(flags, nullptr, 2, nullptr, 0, &needed, &count);
    const DWORD error = sized ? 0 : GetLastError();
    switch (DecidePrinterBuffer(sized != FALSE, error, needed)) {
    case EPrinterBuffer::kNoPrinters: return;
    case EPrinterBuffer::kFailed:
        LogDebug("%s: EnumPrinters failed: error: %lu, buffer size: %lu", method, static_cast<unsigned long>(error),
                 static_cast<unsigned long>(needed));
        return;
    case EPrinterBuffer::kAllocate: break;
    }
    std::vector<BYTE> buffer(needed);
    // The buffer is sized exactly as the first call reported; a failing second call is logged with
    // its error and size and ends the step.
    if (!EnumPrintersA(flags, nullptr, 2, buffer.data(), needed, &needed, &count)) {
        LogDebug("%s: EnumPrinters failed: error: %lu, buffer size: %lu", method,
                 static_cast<unsigned long>(GetLastError()), static_cast<unsigned long>(needed));
        return;
    }
    // Only as many records as fit wholly in the buffer are read, even if count reports more.
    const size_t fit = buffer.size() / sizeof(PRINTER_INFO_2A);
    const auto* printers = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
    for (DWORD i = 0; i < count && i < fit; ++i) {
        std::unique_ptr<CHwIndex> printer = GetStore().NewInstance(kIdPrinters, nullptr);
        // A failed instance ends the loop, leaving later printers unstored.
        if (!printer) break;
        StorePrinter(GetStore(), *printer, RecordOf(printers[i]), defaultName);
        CScanThrottle::Pause(kThrottleDetectionItem);
    }
}
