/*
 * Turns one spooler printer record into store entries under a printer instance, and decides from
 * the first, buffer-less EnumPrinters answer whether to stop quietly, give up or allocate.
 * StorePrinter writes each optional text only when present and the device-mode values only when
 * the record came with a device mode. It always writes the default, shared and local flags, with
 * IsDefaultPrinter feeding the default one.
 */
#include "detect/devices/Printers.h"

#include <cctype>

#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/TextHelpers.h"

namespace {

constexpr int32_t kIdPrinterName = 0x1441;
constexpr int32_t kIdPrinterPort = 0x1442;
constexpr int32_t kIdPrinterDriver = 0x1443;
constexpr int32_t kIdPrinterServer = 0x16CD;
constexpr int32_t kIdPrinterDevName = 0x16CE;
constexpr int32_t kIdPrinterDriverVersion = 0x16CF;
constexpr int32_t kIdPrinterComment = 0x16D0;
constexpr int32_t kIdPrinterLocation = 0x16D1;
constexpr int32_t kIdPrinterShareName = 0x16D2;
constexpr int32_t kIdPrinterAvgPpm = 0x16D3;
constexpr int32_t kIdPrinterDefault = 0x16D4;
constexpr int32_t kIdPrinterShared = 0x16D5;
constexpr int32_t kIdPrinterDuplex = 0x16D6;
constexpr int32_t kIdPrinterResolution = 0x16D7;
constexpr int32_t kIdPrinterLocal = 0x16D8;
constexpr uint32_t kErrorInsufficientBuffer = 122;

// Absent texts add nothing to the store, so a printer without a location simply has no location
// entry.
void AddText(CHwRoot& store, int32_t id, const CHwIndex& index, const std::optional<std::string>& text) {
    if (text) store.AddString(id, &index, *text);
}

}  // namespace

bool IsDefaultPrinter(const SPrinterRecord& printer, const std::string& defaultName) {
    // The attribute alone decides; an empty default name never matches, so a nameless printer
    // cannot become default by comparison.
    if (printer.attributes & kPrinterAttributeDefault) return true;
    return !defaultName.empty() && printer.name && EqualNoCase(*printer.name, defaultName);
}

void StorePrinter(CHwRoot& store, const CHwIndex& printer, const SPrinterRecord& record,
                  const std::string& defaultName) {
    AddText(store, kIdPrinterDriver, printer, record.driver);
    AddText(store, kIdPrinterName, printer, record.name);
    AddText(store, kIdPrinterPort, printer, record.port);
    AddText(store, kIdPrinterServer, printer, record.server);
    AddText(store, kIdPrinterShareName, printer, record.shareName);
    if (record.hasDevMode) {
        store.AddString(kIdPrinterDevName, &printer, record.devName);
        store.AddInt(kIdPrinterDriverVersion, &printer, record.driverVersion);
        store.AddEnum(kIdPrinterDuplex, &printer, (record.dmFields & kDevModeDuplex) ? 1 : 0);
        // A zero or negative vertical resolution is left out rather than stored.
        if (record.yResolution > 0) store.AddInt(kIdPrinterResolution, &printer, record.yResolution);
    }
    AddText(store, kIdPrinterComment, printer, record.comment);
    AddText(store, kIdPrinterLocation, printer, record.location);
    if (record.averagePpm) store.AddInt(kIdPrinterAvgPpm, &printer, record.averagePpm);
    store.AddEnum(kIdPrinterDefault, &printer, IsDefaultPrinter(record, defaultName) ? 1 : 0);
    store.AddEnum(kIdPrinterShared, &printer, (record.attributes & kPrinterAttributeShared) ? 1 : 0);
    // Local is the inverse of the network attribute: a record with 0x10 set stores 0, any other
    // stores 1.
    store.AddEnum(kIdPrinterLocal, &printer, (record.attributes & kPrinterAttributeNetwork) ? 0 : 1);
}

EPrinterBuffer DecidePrinterBuffer(bool succeeded, uint32_t error, uint32_t needed) {
    // A spooler with no printers answers success and a size of 0.
    if (succeeded && needed == 0) return EPrinterBuffer::kNoPrinters;
    // Allocation is chosen only for the insufficient-buffer error with a size from 1 to
    // kMaxPrinterBuffer; a larger size, another error, or success with a non-zero size all end as
    // kFailed.
    if (!succeeded && error == kErrorInsufficientBuffer && needed > 0 && needed <= kMaxPrinterBuffer)
        return EPrinterBuffer::kAllocate;
    return EPrinterBuffer::kFailed;
}
