// libFuzzer harness: the input as driver-pass PCI headers and EISA slot
// records through the card collectors, and as registry texts through the
// Plug and Play and port helpers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "detect/buses/BusCards.h"
#include "detect/buses/DeviceRegistry.h"
#include "detect/buses/DriverPassRecords.h"
#include "detect/devices/Ports.h"

namespace {

class CEmptyRegistry : public IDeviceRegistry {
public:
    std::vector<std::string> SubKeys(const std::string&) const override { return {}; }
    std::string Value(const std::string&, const std::string&) const override { return {}; }
    bool KeyExists(const std::string&) const override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CDriverPassRecordList records;
    records.AddPciHeaders(data, size);
    records.AddEisaRecords(data, size);
    CEmptyRegistry registry;
    SBusSources sources;
    sources.registry = &registry;
    sources.records = &records;
    GetPCICards(sources);
    GetEISACards(records);

    const std::string text(reinterpret_cast<const char*>(data), size);
    ParseHexAfterTag("VEN_", text);
    CleanDeviceText(text);
    PnPClassCategory(text);
    PortTypeOfHardwareIds(SplitMultiString(data, size));
    return 0;
}
