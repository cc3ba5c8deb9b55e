// One installed printer as the spooler describes it, and what the scan
// keeps of it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

class CHwIndex;
class CHwRoot;

struct SPrinterRecord {
    std::optional<std::string> name, port, driver, server, shareName, comment, location;
    bool hasDevMode = false;
    std::string devName;
    int32_t driverVersion = 0;
    uint32_t dmFields = 0;
    int32_t yResolution = 0;
    uint32_t averagePpm = 0;
    uint32_t attributes = 0;
};

enum : uint32_t {
    kPrinterAttributeDefault = 0x4,
    kPrinterAttributeShared = 0x8,
    kPrinterAttributeNetwork = 0x10,
    kDevModeDuplex = 0x1000,
};

// The printer's own default attribute, or its name equal to the known default's (case ignored).
bool IsDefaultPrinter(const SPrinterRecord& printer, const std::string& defaultName);
void StorePrinter(CHwRoot& store, const CHwIndex& printer, const SPrinterRecord& record,
                  const std::string& defaultName);

// What the first, buffer-less EnumPrinters answer leaves to do.
enum class EPrinterBuffer { kNoPrinters, kAllocate, kFailed };
constexpr uint32_t kMaxPrinterBuffer = 1048576;
EPrinterBuffer DecidePrinterBuffer(bool succeeded, uint32_t error, uint32_t needed);
