/*
 * Writes the decoded EDIDs of monitors into the hardware store, and picks the monitor device that
 * matches a display device. StoreMonitors pulls blocks from a caller's source one index at a time
 * and decodes each into a CEdidInfo. It hands each to StoreMonitorValues, which adds the monitor's
 * attributes and one supported-mode instance per listed mode under instance base+n.
 * FindMonitorDevice works apart from these, on a list of device records, and returns an index into
 * that list.
 */
#include "detect/display/MonitorStore.h"

#include <cstring>
#include <memory>

#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/ScanLogger.h"
#include "detect/display/EdidInfo.h"

namespace {

// Attribute ids under which values are added to the store.
constexpr int32_t kIdMonitorName = 0x107A;
constexpr int32_t kIdVendorCode = 0x1597;
constexpr int32_t kIdProductID = 0x1599;
constexpr int32_t kIdSerialNumber = 0x159A;
constexpr int32_t kIdManufactureWeek = 0x159B;
constexpr int32_t kIdManufactureYear = 0x159C;
constexpr int32_t kIdSizeCmX = 0x159D;
constexpr int32_t kIdSizeCmY = 0x159E;
constexpr int32_t kIdGamma = 0x159F;
constexpr int32_t kIdEDIDVersion = 0x15A0;
constexpr int32_t kIdEDIDRevision = 0x15A1;
constexpr int32_t kIdPixelClock = 0x15A2;
constexpr int32_t kIdMaxPixelClock = 0x15A3;
constexpr int32_t kIdMinVRefreshRate = 0x15A4;
constexpr int32_t kIdMaxVRefreshRate = 0x15A5;
constexpr int32_t kIdMinHRefreshRate = 0x15A6;
constexpr int32_t kIdMaxHRefreshRate = 0x15A7;
constexpr int32_t kIdVendorString = 0x15A8;
constexpr int32_t kIdInterlaced = 0x15A9;
constexpr int32_t kIdFeatures = 0x15AA;
constexpr int32_t kIdSupportedModes = 0x15AB;
constexpr int32_t kIdResolutionX = 0x15AC;
constexpr int32_t kIdResolutionY = 0x15AD;
constexpr int32_t kIdRefreshRate = 0x15AE;
// More monitors than this are a source that never ends.
constexpr int32_t kMaxMonitors = 64;

// The range-limit fields hold -1 when no range limits were decoded, and only set values are
// stored.
void AddIfSet(CHwRoot& store, int32_t id, const CHwIndex& index, int32_t value) {
    if (value != -1) store.AddInt(id, &index, value);
}

// Empty texts are not stored, so a monitor without a name descriptor gets no name attribute.
void AddIfText(CHwRoot& store, int32_t id, const CHwIndex& index, const std::string& text) {
    if (!text.empty()) store.AddString(id, &index, text);
}

}  // namespace

void StoreMonitorValues(CHwRoot& store, const CHwIndex& monitor, const CEdidInfo& edid) {
    store.AddString(kIdVendorCode, &monitor, edid.m_VendorCode);
    store.AddInt(kIdProductID, &monitor, edid.GetProductCode());
    store.AddInt(kIdEDIDVersion, &monitor, edid.GetVersion());
    store.AddInt(kIdEDIDRevision, &monitor, edid.GetRevision());
    store.AddBitmap(kIdFeatures, &monitor, edid.GetFeatures());
    // A size byte of 0 is not stored.
    if (edid.GetByte(21)) store.AddInt(kIdSizeCmX, &monitor, edid.GetByte(21));
    if (edid.GetByte(22)) store.AddInt(kIdSizeCmY, &monitor, edid.GetByte(22));
    if (edid.HasGamma()) store.AddFloat(kIdGamma, &monitor, edid.GetGamma());
    // GetStoredWeek is 0 for a model year as well as for an unset week, so both leave the week
    // out.
    if (edid.GetStoredWeek()) store.AddInt(kIdManufactureWeek, &monitor, edid.GetStoredWeek());
    store.AddInt(kIdManufactureYear, &monitor, edid.GetYear());
    for (int32_t m = 0; edid.GetMode(m, CEdidInfo::kModeWidth) != -1; ++m) {
        // Each mode gets its own instance under the monitor. A null instance from the store stops
        // the remaining modes.
        std::unique_ptr<CHwIndex> mode = store.NewInstance(kIdSupportedModes, &monitor);
        if (!mode) break;
        store.AddInt(kIdResolutionX, mode.get(), edid.GetMode(m, CEdidInfo::kModeWidth));
        store.AddInt(kIdResolutionY, mode.get(), edid.GetMode(m, CEdidInfo::kModeHeight));
        store.AddInt(kIdRefreshRate, mode.get(), edid.GetMode(m, CEdidInfo::kModeRefresh));
    }
    // A first slot that holds a descriptor has no timing to report.
    if (edid.GetPixelClock10kHz() != 0) {
        // Integer division turns 10 kHz units into whole MHz, so 14850 is stored as 148.
        store.AddInt(kIdPixelClock, &monitor, edid.GetPixelClock10kHz() / 100);
        store.AddEnum(kIdInterlaced, &monitor, edid.IsInterlaced() ? 1 : 0);
    }
    AddIfSet(store, kIdMaxPixelClock, monitor, edid.m_MaxPixelClock);
    AddIfSet(store, kIdMinVRefreshRate, monitor, edid.m_MinVRate);
    AddIfSet(store, kIdMaxVRefreshRate, monitor, edid.m_MaxVRate);
    AddIfSet(store, kIdMinHRefreshRate, monitor, edid.m_MinHRate);
    AddIfSet(store, kIdMaxHRefreshRate, monitor, edid.m_MaxHRate);
    // The serial attribute takes the descriptor text, not the numeric field that GetSerialNumber
    // returns.
    AddIfText(store, kIdSerialNumber, monitor, edid.m_SerialText);
    AddIfText(store, kIdVendorString, monitor, edid.m_AsciiText);
    AddIfText(store, kIdMonitorName, monitor, edid.m_MonitorName);
}

int32_t StoreMonitors(CHwRoot& store, int32_t base, const EdidTextSource& source) {
    // Holds the last stored block. A source that returns the same block for every index therefore
    // stops after one monitor instead of 64.
    uint8_t previous[CEdidInfo::kBlockSize] = {};
    int32_t n = 0;
    for (; n < kMaxMonitors; ++n) {
        const std::string text = source(n);
        // An empty text is the end of the source.
        if (text.empty()) break;
        const CEdidInfo edid(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        // A block equal to the one before it ends the loop without being stored, so n counts only
        // stored monitors.
        if (std::memcmp(previous, edid.GetRaw(), sizeof previous) == 0) break;
        std::memcpy(previous, edid.GetRaw(), sizeof previous);
        // Short or failing blocks are still stored after the warning. The label names the caller
        // in the log.
        if (!edid.IsChecksumValid())
            LogWarning("%s: EDID of monitor %d is short or fails its checksum", "CHWWin32::GetDDCData", n);
        StoreMonitorValues(store, CHwIndex::Single(base + n), edid);
    }
    return n;
}

int32_t FindMonitorDevice(const std::vector<SMonitorDevice>& devices, const std::string& deviceId,
                          const std::string& deviceString) {
    // The trailing backslash makes the prefix test stop at a whole ID segment. Hardware ID
    // "MONITOR\ABC1234" matches deviceId "MONITOR\ABC1234\{...}\0001" but not
    // "MONITOR\ABC12345\...".
    const std::string idPrefix = deviceId + "\\";
    auto sameModel = [&](const SMonitorDevice& d) {
        const std::string prefix = d.hardwareId + "\\";
        return idPrefix.compare(0, prefix.size(), prefix) == 0;
    };
    // The passes run strictest first. First, hardware ID plus driver key must equal deviceId
    // exactly. Next, the model must match and the driver key must equal deviceString. Last, the
    // same model alone is enough.
    const std::function<bool(const SMonitorDevice&)> passes[] = {
        [&](const SMonitorDevice& d) { return d.hardwareId + "\\" + d.driverKey == deviceId; },
        [&](const SMonitorDevice& d) { return sameModel(d) && d.driverKey == deviceString; },
        sameModel,
    };
    // The first device that passes the earliest pass wins. Unreadable devices, and those with no
    // hardware ID, are skipped in place, so the result is always a position in devices.
    for (const auto& pass : passes)
        for (size_t i = 0; i < devices.size(); ++i)
            if (devices[i].readable && !devices[i].hardwareId.empty() && pass(devices[i]))
                return static_cast<int32_t>(i);
    return -1;
}
