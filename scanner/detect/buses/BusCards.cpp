/*
 * Finds the expansion buses and the cards on them and writes them into the hardware store.
 * GetPresentBusTypes reads bus bits from the registry's hardware description. ISA Plug and Play
 * and PCMCIA cards come from the Enum instance keys, and EISA cards from driver pass records. PCI
 * cards come from decoded PCI headers when there are any, otherwise from Enum\PCI. RunBusCards
 * walks the buses in number order, adds an entry for each present bus, runs the enabled sources,
 * and passes every card to CBusCardWriter, which files it under its bus and creates the bus entry
 * when none has that number.
 */
#include "detect/buses/BusCards.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/Parameters.h"
#include "core/ScanLogger.h"
#include "core/ScanThrottle.h"
#include "core/TextHelpers.h"
#include "detect/buses/DeviceRegistry.h"
#include "detect/buses/DriverPassRecords.h"
#include "detect/buses/EisaSlot.h"
#include "detect/buses/PciHeader.h"

namespace {

// Store ids: the first two make a bus entry and its bus number, and the rest make a card entry
// under a bus and its fields, as AddBus and AddCard use them.
constexpr int32_t kIdBusesSupported = 0x13A0;
constexpr int32_t kIdBusName = 0x13A1;
constexpr int32_t kIdCards = 0x13A3;
constexpr int32_t kIdCardBus = 0x13A4;
constexpr int32_t kIdCardClass = 0x13A5;
constexpr int32_t kIdCardVendor = 0x13A6;
constexpr int32_t kIdCardName = 0x13A7;
constexpr int32_t kIdCardVendorID = 0x13A8;
constexpr int32_t kIdCardID = 0x13A9;
constexpr int32_t kIdCardRevision = 0x13AA;

const char kSystemKey[] = "HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System";

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Visits every instance key two levels below Enum\<bus> in registry order.
template <class Visit>
void WalkInstances(const IDeviceRegistry& registry, const std::string& busKey, Visit visit) {
    for (const std::string& device : registry.SubKeys(busKey))
        for (const std::string& instance : registry.SubKeys(busKey + "\\" + device)) visit(device, instance);
}

std::string BusKey(const char* bus) { return std::string(kEnumKey) + "\\" + bus; }

// Returns 0 for text with no leading digits or a value outside int32; trailing text after the
// number is ignored, so "12abc" gives 12.
int32_t DecimalOrZero(const std::string& text) {
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || value < INT32_MIN || value > INT32_MAX) return 0;
    return static_cast<int32_t>(value);
}

// Texts of every Enum\PCI instance of the device (the last one wins).
void NamePciCard(const IDeviceRegistry& registry, uint16_t vendorId, uint16_t deviceId, SCard& card) {
    char tag[32];
    // Four uppercase hex digits each: vendor 0x1234 and device 0xABCD give "VEN_1234&DEV_ABCD",
    // matched anywhere in a device key name.
    std::snprintf(tag, sizeof tag, "VEN_%4.4hX&DEV_%4.4hX", vendorId, deviceId);
    const std::string busKey = BusKey("PCI");
    WalkInstances(registry, busKey, [&](const std::string& device, const std::string& instance) {
        if (!Contains(device, tag)) return;
        const std::string key = busKey + "\\" + device + "\\" + instance;
        // Every matching instance overwrites both texts, so the last in registry order is kept.
        // With no match, the card keeps the texts it already had.
        card.vendor = GetDeviceMfg(registry, key);
        card.name = GetDeviceDesc(registry, key);
    });
}

}  // namespace

// Bits are numbered by the kBus constants. An identifier containing "EISA" sets only the EISA bit,
// even though it also contains "ISA". PCI, MCA and PCMCIA are tested independently, so one
// identifier can set several bits.
uint32_t GetPresentBusTypes(const IDeviceRegistry& registry, bool pcmciaDeviceOpens) {
    uint32_t present = 0;
    const std::string system = kSystemKey;
    if (registry.KeyExists(system + "\\EisaAdapter")) present |= 1u << kBusEISA;
    const std::string adapters = system + "\\MultifunctionAdapter";
    for (const std::string& sub : registry.SubKeys(adapters)) {
        const std::string id = registry.Value(adapters + "\\" + sub, "Identifier");
        if (id.empty()) continue;
        if (Contains(id, "EISA"))
            present |= 1u << kBusEISA;
        else if (Contains(id, "ISA"))
            present |= 1u << kBusISA;
        if (Contains(id, "PCI")) present |= 1u << kBusPCI;
        if (Contains(id, "MCA")) present |= 1u << kBusMCA;
        if (Contains(id, "PCMCIA")) present |= 1u << kBusPCMCIA;
    }
    // A PCMCIA device that could be opened marks that bus even without a matching registry
    // identifier.
    if (pcmciaDeviceOpens) present |= 1u << kBusPCMCIA;
    return present;
}

std::vector<SCard> GetISAPnPCards(const SBusSources& sources) {
    std::vector<SCard> cards;
    const IDeviceRegistry& registry = *sources.registry;
    const std::string busKey = BusKey("ISAPNP");
    WalkInstances(registry, busKey, [&](const std::string& device, const std::string& instance) {
        // Device keys named READDATAPORT, in any case, are skipped.
        if (EqualNoCase(device, "READDATAPORT")) return;
        const std::string key = busKey + "\\" + device + "\\" + instance;
        SCard card;
        card.bus = kBusISA;
        card.vendor = GetDeviceMfg(registry, key);
        // An instance without a manufacturer, or one IsDevicePresent rejects for this OS version,
        // produces no card.
        if (card.vendor.empty() ||
            !IsDevicePresent(registry, "ISAPNP\\" + device + "\\" + instance, sources.osMajor, sources.osMinor))
            return;
        card.cardClass = PnPClassCategory(registry.Value(key, "Class"));
        card.name = GetDeviceDesc(registry, key);
        cards.push_back(card);
    });
    return cards;
}

std::vector<SCard> GetEISACards(const IDriverPassRecords& records) {
    std::vector<SCard> cards;
    for (size_t i = 0; i < records.GetEisaRecordCount(); ++i) {
        const std::vector<uint8_t> bytes = records.GetEisaRecord(i);
        SEisaSlot slot;
        // Records that fail to decode are skipped; the vendor and card ids are both split from the
        // slot's id.
        if (!DecodeEisaRecord(bytes.data(), bytes.size(), slot)) continue;
        SCard card;
        card.bus = kBusEISA;
        card.vendorId = EisaVendorId(slot.id);
        card.cardId = EisaCardId(slot.id);
        card.name = slot.type;
        cards.push_back(card);
    }
    return cards;
}

// Maps a PnP class category to a PCI base class, so Enum\PCI cards get their class through the
// same CardClassOfPciBaseClass as header-based ones. Unlisted categories map to 0.
uint8_t PciBaseClassOfCategory(int32_t category) {
    switch (category) {
    case 0: return 2;
    case 1: return 3;
    case 2: return 1;
    case 3: return 6;
    case 12: return 4;
    default: return 0;
    }
}

std::vector<SCard> GetPCICards(const SBusSources& sources) {
    std::vector<SCard> cards;
    const IDeviceRegistry& registry = *sources.registry;
    const size_t headers = sources.records ? sources.records->GetPciHeaderCount() : 0;
    // Decoded headers take precedence: when any exist, Enum\PCI is not walked at all, even if none
    // of them decodes.
    if (headers > 0) {
        for (size_t i = 0; i < headers; ++i) {
            const std::vector<uint8_t> bytes = sources.records->GetPciHeader(i);
            SPciHeader header;
            if (!DecodePciHeader(bytes.data(), bytes.size(), header)) continue;
            SCard card;
            card.bus = kBusPCI;
            card.cardClass = CardClassOfPciBaseClass(header.baseClass);
            card.vendorId = header.vendorId;
            card.cardId = header.deviceId;
            card.revision = header.revision;
            // Header cards take only their vendor and name texts from the registry.
            NamePciCard(registry, header.vendorId, header.deviceId, card);
            cards.push_back(card);
        }
        return cards;
    }
    const std::string busKey = BusKey("PCI");
    WalkInstances(registry, busKey, [&](const std::string& device, const std::string& instance) {
        // A device key without a VEN_ tag, which gives -1, or one not present on this OS produces
        // no card.
        const int32_t vendorId = ParseHexAfterTag("VEN_", device);
        if (vendorId == -1 ||
            !IsDevicePresent(registry, "PCI\\" + device + "\\" + instance, sources.osMajor, sources.osMinor))
            return;
        const std::string key = busKey + "\\" + device + "\\" + instance;
        SCard card;
        card.bus = kBusPCI;
        // The ids go through the 16-bit fields of a PCI header.
        card.vendorId = static_cast<uint16_t>(vendorId);
        card.cardId = static_cast<uint16_t>(ParseHexAfterTag("DEV_", device));
        card.cardClass =
            CardClassOfPciBaseClass(PciBaseClassOfCategory(PnPClassCategory(registry.Value(key, "Class"))));
        // HWRevision is read as decimal; missing or unparsable text gives revision 0.
        card.revision = static_cast<uint16_t>(DecimalOrZero(registry.Value(key, "HWRevision")));
        card.vendor = GetDeviceMfg(registry, key);
        card.name = GetDeviceDesc(registry, key);
        cards.push_back(card);
    });
    return cards;
}

std::vector<SCard> GetPCMCIACards(const SBusSources& sources) {
    std::vector<SCard> cards;
    const IDeviceRegistry& registry = *sources.registry;
    const std::string busKey = std::string("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\PCMCIA");
    WalkInstances(registry, busKey, [&](const std::string& device, const std::string& instance) {
        const std::string key = busKey + "\\" + device + "\\" + instance;
        const std::string className = registry.Value(key, "Class");
        // An instance needs a non-empty Class and must pass IsDevicePresent; that class then sets
        // the card's category.
        if (className.empty() ||
            !IsDevicePresent(registry, "PCMCIA\\" + device + "\\" + instance, sources.osMajor, sources.osMinor))
            return;
        SCard card;
        card.bus = kBusPCMCIA;
        card.cardClass = PnPClassCategory(className);
        card.name = GetDeviceDesc(registry, key);
        card.vendor = GetDeviceMfg(registry, key);
        cards.push_back(card);
    });
    return cards;
}

std::unique_ptr<CHwIndex> CBusCardWriter::AddBus(int32_t bus) {
    // Creates a new top-level bus entry tagged with its number; returns null when the store gives
    // no instance.
    std::unique_ptr<CHwIndex> index = m_Store.NewInstance(kIdBusesSupported, nullptr);
    if (index) m_Store.AddEnum(kIdBusName, index.get(), bus);
    return index;
}

// Searches the existing bus number values by position for one equal to bus and returns that index;
// otherwise it adds a new bus entry.
std::unique_ptr<CHwIndex> CBusCardWriter::GetBusIndex(int32_t bus) {
    const int32_t count = m_Store.GetInstanceCount(kIdBusName);
    for (int32_t i = 0; i < count; ++i) {
        // Positions 0 to count-1 are taken as single-level indexes, matching top-level bus
        // entries.
        const CHwIndex index = CHwIndex::Single(i);
        CParameters value;
        if (m_Store.GetValue(kIdBusName, &index, value) && value.GetInt() == bus)
            return std::make_unique<CHwIndex>(index);
    }
    return AddBus(bus);
}

void CBusCardWriter::AddCard(const SCard& card) {
    std::unique_ptr<CHwIndex> bus = GetBusIndex(card.bus);
    if (!bus) return;
    std::unique_ptr<CHwIndex> index = m_Store.NewInstance(kIdCards, bus.get());
    if (!index) return;
    m_Store.AddEnum(kIdCardBus, index.get(), card.bus);
    m_Store.AddEnum(kIdCardClass, index.get(), card.cardClass);
    // -1 marks an unknown id or revision, which is left out of the store. Name and vendor are
    // always written, even when empty.
    if (card.vendorId != -1) m_Store.AddInt(kIdCardVendorID, index.get(), card.vendorId);
    if (card.cardId != -1) m_Store.AddInt(kIdCardID, index.get(), card.cardId);
    if (card.revision != -1) m_Store.AddInt(kIdCardRevision, index.get(), card.revision);
    m_Store.AddString(kIdCardName, index.get(), card.name);
    m_Store.AddString(kIdCardVendor, index.get(), card.vendor);
}

// isTestOn decides, by test number, whether each card source runs.
void RunBusCards(CHwRoot& store, const SBusSources& sources, const std::function<bool(int32_t test)>& isTestOn) {
    struct SRow {
        int32_t bus;
        int32_t test;
        const char* message;
        std::vector<SCard> (*cards)(const SBusSources&);
    };
    // One row per card source: its bus, the test that enables it, the log message and the function
    // that lists its cards. The EISA source needs driver records and yields no cards without them.
    static const SRow kRows[] = {
        {kBusISA, 35, "msg_hwd_GetISAPNPCards", &GetISAPnPCards},
        {kBusEISA, 16, "msg_hwd_GetEISACards",
         [](const SBusSources& s) { return s.records ? GetEISACards(*s.records) : std::vector<SCard>(); }},
        {kBusPCI, 14, "msg_hwd_GetPCICards", &GetPCICards},
        {kBusPCMCIA, 15, "msg_hwd_GetPCMCIA", &GetPCMCIACards},
    };
    CBusCardWriter writer(store);
    // Without a registry, no bus is marked present and no source runs.
    const uint32_t present = sources.registry ? GetPresentBusTypes(*sources.registry, sources.pcmciaDeviceOpens) : 0;
    for (int32_t bus = 0; bus < kBusCount; ++bus) {
        // A present bus is added before its cards, so GetBusIndex finds it. A bus that is not
        // present but has cards is added when its first card arrives.
        if (present >> bus & 1u) writer.AddBus(bus);
        for (const SRow& row : kRows) {
            if (row.bus != bus || !sources.registry || !isTestOn(row.test)) continue;
            LogMsg(row.message);
            for (const SCard& card : row.cards(sources)) writer.AddCard(card);
        }
        // Pauses after every bus number, whether or not anything was found.
        CScanThrottle::Pause(kThrottleDetectionItem);
    }
}
