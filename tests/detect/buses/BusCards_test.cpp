/*
 * Builds registry contents with CFakeDeviceRegistry and raw PCI and EISA bytes with
 * CDriverPassRecordList, then checks the bus-card helpers against them: class categories, hex
 * tags, device texts, presence, header and record decoding, and the card lists for each bus. The
 * two store tests run RunBusCards against the StoreTest fixture's m_Store and read the written
 * instances back with Text(id, indexes), where the first index is the bus row and the second the
 * card under that bus. The callback given to RunBusCards decides which numbered tests run, so its
 * answers decide which cards and bus rows are written.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StoreFixture.h"
#include "detect/buses/BusCards.h"
#include "detect/buses/DeviceRegistry.h"
#include "detect/buses/DriverPassRecords.h"
#include "detect/buses/EisaSlot.h"
#include "detect/buses/FakeDeviceRegistry.h"
#include "detect/buses/PciHeader.h"

namespace {

// Root that every instance key in these tests hangs from, as bus\device\instance below it.
const std::string kEnum = "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Enum";

// Writes one instance's Class, Mfg and DeviceDesc values; only a present instance also gets
// Control\ActiveService, which the card tests at osMajor 6 count as present.
void AddInstance(CFakeDeviceRegistry& registry, const std::string& bus, const std::string& device,
                 const std::string& instance, const std::string& className, const std::string& mfg,
                 const std::string& desc, bool present) {
    const std::string key = kEnum + "\\" + bus + "\\" + device + "\\" + instance;
    registry.Set(key, "Class", className);
    registry.Set(key, "Mfg", mfg);
    registry.Set(key, "DeviceDesc", desc);
    if (present) registry.Set(key + "\\Control", "ActiveService", "svc");
}

// Zeroed header of kPciHeaderSize bytes with little-endian IDs: vendor 0x8086 gives h[0] = 0x86
// and h[1] = 0x80; revision goes to byte 8, subclass to 10 and base class to 11.
std::vector<uint8_t> PciHeaderBytes(uint16_t vendor, uint16_t device, uint8_t revision, uint8_t base, uint8_t sub) {
    std::vector<uint8_t> h(kPciHeaderSize, 0);
    h[0] = static_cast<uint8_t>(vendor);
    h[1] = static_cast<uint8_t>(vendor >> 8);
    h[2] = static_cast<uint8_t>(device);
    h[3] = static_cast<uint8_t>(device >> 8);
    h[8] = revision;
    h[10] = sub;
    h[11] = base;
    return h;
}

TEST(PnPHelpers, ClassCategoryParseHexAndCleanText) {
    // Class names match without regard to case ("DISPLAY", "hdc"); an empty class gets 5, the same
    // number as "Ports".
    EXPECT_EQ(PnPClassCategory("Net"), 0);
    EXPECT_EQ(PnPClassCategory("DISPLAY"), 1);
    EXPECT_EQ(PnPClassCategory("hdc"), 2);
    EXPECT_EQ(PnPClassCategory("System"), 3);
    EXPECT_EQ(PnPClassCategory("MEDIA"), 12);
    EXPECT_EQ(PnPClassCategory("Ports"), 5);
    EXPECT_EQ(PnPClassCategory(""), 5);

    // Tag and digits match in any case; no tag gives -1, a tag with no digits gives 0, and both
    // 0x7FFFFFFF and a ten-digit value give -1.
    const struct {
        const char* text;
        int32_t value;
    } hex[] = {{"VEN_8086&DEV_1237", 0x8086}, {"ven_10ec&dev_8139", 0x10EC}, {"DEV_1237", -1},
               {"VEN_&DEV_1", 0},           {"VEN_7FFFFFFF", -1},        {"VEN_FFFFFFFFFF", -1}};
    for (const auto& c : hex) EXPECT_EQ(ParseHexAfterTag("VEN_", c.text), c.value) << c.text;

    // Text starting with "@" loses everything up to and including the first ";", later semicolons
    // stay; without "@", or without any ";", the text is kept whole.
    EXPECT_EQ(CleanDeviceText("@oem3.inf,%dev%;Fast Ethernet;x"), "Fast Ethernet;x");
    EXPECT_EQ(CleanDeviceText("@no semicolon"), "@no semicolon");
    EXPECT_EQ(CleanDeviceText("Plain; text"), "Plain; text");
}

TEST(PnPHelpers, PresenceValueDependsOnWindowsVersion) {
    CFakeDeviceRegistry registry;
    registry.Set(kEnum + "\\PCI\\A\\1\\Control", "DeviceReference", "1");
    registry.Set(kEnum + "\\PCI\\B\\1\\Control", "ActiveService", "svc");
    // DeviceReference marks presence at 5.0 but not at 5.1; ActiveService fails at 5.0 and marks
    // presence at 10.0.
    EXPECT_TRUE(IsDevicePresent(registry, "PCI\\A\\1", 5, 0));
    EXPECT_FALSE(IsDevicePresent(registry, "PCI\\A\\1", 5, 1));
    EXPECT_FALSE(IsDevicePresent(registry, "PCI\\B\\1", 5, 0));
    EXPECT_TRUE(IsDevicePresent(registry, "PCI\\B\\1", 10, 0));
}

TEST(PciHeader, ShortRecordIsRefusedAndClassTableEnds) {
    const std::vector<uint8_t> h = PciHeaderBytes(0x8086, 0x100E, 3, 2, 0);
    SPciHeader header;
    // 63 bytes is one short of a 64-byte header and is refused, as is a null buffer.
    EXPECT_FALSE(DecodePciHeader(h.data(), 63, header));
    EXPECT_FALSE(DecodePciHeader(nullptr, 64, header));
    ASSERT_TRUE(DecodePciHeader(h.data(), h.size(), header));
    EXPECT_EQ(header.vendorId, 0x8086);
    EXPECT_EQ(header.deviceId, 0x100E);
    EXPECT_EQ(header.revision, 3);
    EXPECT_EQ(header.baseClass, 2);
    // Base classes 1 to 17 map into the table (2 to 0, 17 to 16); 0, 18 and anything above give
    // the fallback 5.
    EXPECT_EQ(CardClassOfPciBaseClass(0), 5);
    EXPECT_EQ(CardClassOfPciBaseClass(2), 0);
    EXPECT_EQ(CardClassOfPciBaseClass(17), 16);
    EXPECT_EQ(CardClassOfPciBaseClass(18), 5);
    EXPECT_EQ(CardClassOfPciBaseClass(0xFF), 5);
}

TEST(DriverPassRecords, SplitsIntoWholeRecordsOnly) {
    CDriverPassRecordList list;
    // 484 bytes hold three whole EISA records and a tail too short for a fourth; 191 PCI bytes
    // hold two 64-byte headers and a 63-byte remainder that is dropped.
    std::vector<uint8_t> eisa(384 + 100, 0);
    list.AddEisaRecords(eisa.data(), eisa.size());
    EXPECT_EQ(list.GetEisaRecordCount(), 3u);
    std::vector<uint8_t> pci(64 * 2 + 63, 0);
    list.AddPciHeaders(pci.data(), pci.size());
    EXPECT_EQ(list.GetPciHeaderCount(), 2u);
    // Index 2 is past the two stored headers, so it returns an empty vector.
    EXPECT_TRUE(list.GetPciHeader(2).empty());
    // With nothing set the global list is empty; it must be set back to nullptr before `list` goes
    // out of scope so later tests see no records.
    EXPECT_EQ(GetDriverPassRecords().GetPciHeaderCount(), 0u);
    SetDriverPassRecords(&list);
    EXPECT_EQ(GetDriverPassRecords().GetPciHeaderCount(), 2u);
    SetDriverPassRecords(nullptr);
    EXPECT_EQ(GetDriverPassRecords().GetPciHeaderCount(), 0u);
}

TEST(EisaSlot, CompressedIdGivesLettersAndProductNumber) {
    std::vector<uint8_t> record(kEisaRecordSize, 0);
    // Bytes 04 43 hold three 5-bit letters: 0x0443 splits into 1, 2, 3, read as A, B, C, hence
    // vendor 0x414243; bytes 12 34 give card 0x341200.
    const uint8_t id[] = {0x04, 0x43, 0x12, 0x34};
    std::copy(id, id + 4, record.begin() + 8);
    const std::string type = "NET,ETH";
    // The type text starts at offset 47 of the record.
    std::copy(type.begin(), type.end(), record.begin() + 47);
    SEisaSlot slot;
    ASSERT_TRUE(DecodeEisaRecord(record.data(), record.size(), slot));
    EXPECT_EQ(EisaVendorId(slot.id), 0x414243u);
    EXPECT_EQ(EisaCardId(slot.id), 0x341200u);
    EXPECT_EQ(slot.type, type);
    // A type text without a NUL stops at 80 characters, inside the record.
    std::fill(record.begin() + 47, record.end(), 'X');
    ASSERT_TRUE(DecodeEisaRecord(record.data(), record.size(), slot));
    EXPECT_EQ(slot.type, std::string(80, 'X'));
    // A record one byte short of kEisaRecordSize is refused.
    EXPECT_FALSE(DecodeEisaRecord(record.data(), kEisaRecordSize - 1, slot));
}

TEST(BusTypes, RegistryIdentifiersAndPcmciaDevice) {
    CFakeDeviceRegistry registry;
    const std::string system = "HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System";
    // An empty registry has no bus bits.
    EXPECT_EQ(GetPresentBusTypes(registry, false), 0u);
    registry.Set(system + "\\MultifunctionAdapter\\0", "Identifier", "PCI");
    registry.Set(system + "\\MultifunctionAdapter\\1", "Identifier", "ISA");
    registry.Set(system + "\\MultifunctionAdapter\\2", "Identifier", "MCA");
    registry.Set(system + "\\MultifunctionAdapter\\3", "Identifier", "");
    registry.Set(system + "\\MultifunctionAdapter\\4", "Identifier", "pci");  // case counts
    // Each of PCI, ISA and MCA sets its own bit (0b1101); the empty identifier and lowercase "pci"
    // add none, true adds bit 4 and an EisaAdapter key adds bit 1.
    EXPECT_EQ(GetPresentBusTypes(registry, false), 0b1101u);
    EXPECT_EQ(GetPresentBusTypes(registry, true), 0b11101u);
    registry.AddKey(system + "\\EisaAdapter");
    EXPECT_EQ(GetPresentBusTypes(registry, false), 0b1111u);
}

TEST(PciCards, WithoutHeadersOnlyPresentInstancesFromRegistry) {
    CFakeDeviceRegistry registry;
    // Without records only present instances carrying VEN_ become cards: the absent QEMU one and
    // the CC_0300 one drop out, leaving two in registry order.
    AddInstance(registry, "PCI", "VEN_8086&DEV_100E&SUBSYS_001E8086&REV_02", "3&1", "Net", "Intel",
                "@net1.inf,%e1000%;Intel PRO/1000", true);
    // HWRevision supplies revision 2; the HDC card without it reads 0.
    registry.Set(kEnum + "\\PCI\\VEN_8086&DEV_100E&SUBSYS_001E8086&REV_02\\3&1", "HWRevision", "2");
    AddInstance(registry, "PCI", "VEN_1234&DEV_1111", "1", "Display", "QEMU", "Std VGA", false);
    AddInstance(registry, "PCI", "CC_0300", "1", "Display", "x", "no vendor tag", true);
    AddInstance(registry, "PCI", "VEN_1AF4&DEV_1001", "1", "HDC", "Red Hat", "Disk", true);
    SBusSources sources;
    sources.registry = &registry;
    sources.osMajor = 6;
    const std::vector<SCard> cards = GetPCICards(sources);
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].vendorId, 0x8086);
    EXPECT_EQ(cards[0].cardId, 0x100E);
    EXPECT_EQ(cards[0].cardClass, 0);  // Network
    EXPECT_EQ(cards[0].revision, 2);
    EXPECT_EQ(cards[0].name, "Intel PRO/1000");
    EXPECT_EQ(cards[0].vendor, "Intel");
    EXPECT_EQ(cards[1].cardClass, 2);  // Disk
    EXPECT_EQ(cards[1].revision, 0);
}

// With headers the cards follow the header order, and registry instances only lend names by vendor
// and device; the present Realtek instance has no header and is left out.
TEST(PciCards, HeadersComeFirstAndTakeTheirNamesFromTheRegistry) {
    CFakeDeviceRegistry registry;
    AddInstance(registry, "PCI", "VEN_8086&DEV_1237&SUBSYS_11001AF4", "1", "System", "Intel", "Host bridge", false);
    AddInstance(registry, "PCI", "VEN_8086&DEV_1237&SUBSYS_11001AF4", "2", "System", "Intel", "Host bridge 2", false);
    AddInstance(registry, "PCI", "VEN_10EC&DEV_8139", "1", "Net", "Realtek", "Not in the headers", true);
    CDriverPassRecordList records;
    for (const auto& h : {PciHeaderBytes(0x8086, 0x1237, 2, 6, 0), PciHeaderBytes(0x1B36, 0x000D, 1, 0x0C, 3)})
        records.AddPciHeaders(h.data(), h.size());
    SBusSources sources;
    sources.registry = &registry;
    sources.records = &records;
    const std::vector<SCard> cards = GetPCICards(sources);
    ASSERT_EQ(cards.size(), 2u);
    // Base class 6 gives class 3, and base 0x0C with subclass 3 gives 22; the 0x1B36 header
    // matches no instance, so its name stays empty.
    EXPECT_EQ(cards[0].cardClass, 3);
    EXPECT_EQ(cards[0].revision, 2);
    EXPECT_EQ(cards[0].name, "Host bridge 2");  // the later instance wins
    EXPECT_EQ(cards[1].cardClass, 22);
    EXPECT_EQ(cards[1].vendorId, 0x1B36);
    EXPECT_EQ(cards[1].name, "");
}

// ISA cards need Mfg, presence and a real device: ReadDataPort, the empty maker and the absent
// card drop out; vendorId stays -1.
TEST(IsaAndPcmciaCards, NeedTheirTextsAndPresence) {
    CFakeDeviceRegistry registry;
    AddInstance(registry, "ISAPNP", "ReadDataPort", "0", "System", "Microsoft", "Read port", true);
    AddInstance(registry, "ISAPNP", "CSC0100", "1", "Media", "Crystal", "Audio", true);
    AddInstance(registry, "ISAPNP", "CSC0101", "1", "Media", "", "No maker", true);
    AddInstance(registry, "ISAPNP", "CSC0102", "1", "Media", "Crystal", "Absent", false);
    // Uppercase SYSTEM names the same key as kEnum because the fake registry ignores case.
    registry.Set("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\PCMCIA\\Card\\1", "Class", "Net");
    registry.Set(kEnum + "\\PCMCIA\\Card\\1", "DeviceDesc", "Modem card");
    registry.Set(kEnum + "\\PCMCIA\\Card\\1\\Control", "ActiveService", "svc");
    // A PCMCIA instance with an empty Class is not listed.
    AddInstance(registry, "PCMCIA", "NoClass", "1", "", "m", "d", true);
    SBusSources sources;
    sources.registry = &registry;
    sources.osMajor = 6;
    const std::vector<SCard> isa = GetISAPnPCards(sources);
    ASSERT_EQ(isa.size(), 1u);
    EXPECT_EQ(isa[0].cardClass, 12);
    EXPECT_EQ(isa[0].name, "Audio");
    EXPECT_EQ(isa[0].vendorId, -1);
    const std::vector<SCard> pcmcia = GetPCMCIACards(sources);
    ASSERT_EQ(pcmcia.size(), 1u);
    EXPECT_EQ(pcmcia[0].bus, kBusPCMCIA);
    EXPECT_EQ(pcmcia[0].cardClass, 0);
    EXPECT_EQ(pcmcia[0].name, "Modem card");
}

// Gives the store tests m_Store and the Text helper from StoreTest.
class BusStore : public StoreTest {};

TEST_F(BusStore, BusesWithoutOperationsGetANameAndCardsFindTheirBus) {
    CFakeDeviceRegistry registry;
    const std::string system = "HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System";
    registry.Set(system + "\\MultifunctionAdapter\\0", "Identifier", "MCA");
    AddInstance(registry, "PCI", "VEN_8086&DEV_100E", "1", "Net", "Intel", "NIC", true);
    CDriverPassRecordList records;
    std::vector<uint8_t> eisa(kEisaRecordSize, 0);
    eisa[8] = 0x04;
    eisa[9] = 0x43;
    eisa[10] = 0x12;
    eisa[11] = 0x34;
    records.AddEisaRecords(eisa.data(), eisa.size());
    SBusSources sources;
    sources.registry = &registry;
    sources.records = &records;
    sources.osMajor = 6;
    std::vector<int32_t> asked;
    // Accepts every test and records the order in which they are asked: 35, 16, 14, 15.
    RunBusCards(m_Store, sources, [&](int32_t test) {
        asked.push_back(test);
        return true;
    });
    EXPECT_EQ(asked, (std::vector<int32_t>{35, 16, 14, 15}));
    // Buses in enumBuses order: EISA and PCI made by their cards before MCA's row names it.
    EXPECT_EQ(Text(0x13A1, {0}), "EISA");
    EXPECT_EQ(Text(0x13A1, {1}), "PCI");
    EXPECT_EQ(Text(0x13A1, {2}), "MCA");
    EXPECT_EQ(m_Store.GetInstanceCount(0x13A1), 3);
    // Vendor and card IDs are written as "$" and eight hex digits.
    EXPECT_EQ(Text(0x13A8, {0, 0}), "$00414243");
    EXPECT_EQ(Text(0x13A9, {0, 0}), "$00341200");
    EXPECT_EQ(Text(0x13A4, {0, 0}), "EISA");
    EXPECT_EQ(Text(0x13A5, {0, 0}), "Unknown");
    // The EISA card's revision text is empty, while the PCI card's is "0".
    EXPECT_EQ(Text(0x13AA, {0, 0}), "");
    EXPECT_EQ(Text(0x13A7, {1, 0}), "NIC");
    EXPECT_EQ(Text(0x13A5, {1, 0}), "Network");
    EXPECT_EQ(Text(0x13A6, {1, 0}), "Intel");
    EXPECT_EQ(Text(0x13A8, {1, 0}), "$00008086");
    EXPECT_EQ(Text(0x13AA, {1, 0}), "0");

    // A second PCI card joins PCI's existing row 1 as card 1; no bus row is added.
    CBusCardWriter writer(m_Store);
    SCard second;
    second.bus = kBusPCI;
    second.name = "second";
    writer.AddCard(second);
    EXPECT_EQ(m_Store.GetInstanceCount(0x13A1), 3);
    EXPECT_EQ(Text(0x13A7, {1, 1}), "second");
}

TEST_F(BusStore, ExcludedTestsLeaveTheirCardsOut) {
    CFakeDeviceRegistry registry;
    AddInstance(registry, "PCI", "VEN_8086&DEV_100E", "1", "Net", "Intel", "NIC", true);
    SBusSources sources;
    sources.registry = &registry;
    sources.osMajor = 6;
    // Refusing test 14 writes no PCI card, and with no cards no bus rows appear either.
    RunBusCards(m_Store, sources, [](int32_t test) { return test != 14; });
    EXPECT_EQ(m_Store.GetInstanceCount(0x13A7), 0);
    EXPECT_EQ(m_Store.GetInstanceCount(0x13A1), 0);
}

}  // namespace
