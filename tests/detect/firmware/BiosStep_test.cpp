// The BIOS step over made-up images and sources: what each sub-step stores,
// and that nothing image-based is stored without an image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/HwRoot.h"
#include "core/MessageText.h"
#include "core/Parameters.h"
#include "detect/firmware/BiosImage.h"
#include "detect/firmware/BiosStep.h"
#include "detect/firmware/FirmwareSources.h"
#include "detect/firmware/SmbiosFixture.h"

namespace {

// Ids under which CBiosStep stores its values; the tests read each one back through the store.
constexpr int32_t kIdMachineDescription = 0x1000, kIdBiosSource = 0x1001, kIdRomDate = 0x1002,
                  kIdBiosDate = 0x1003, kIdBiosRevision = 0x1004, kIdBiosExtension = 0x1006,
                  kIdSmbiosVersion = 0x100A, kIdPnpVersion = 0x10C0, kIdAssetTag = 0x1170,
                  kIdAcpiSupported = 0x1449, kIdAcpiVersion = 0x144A, kIdKestonAssetTag = 0x15F6,
                  kIdSmbiosTableAddress = 0x16ED, kIdBiosVersion = 0x172D;

class BiosStepTest : public ::testing::Test {
protected:
    void SetUp() override { LoadDefinitionsOnce(); }
    // The image and the firmware sources are both process-wide. Driver SMBIOS copies and OEM asset
    // strings set in one test would otherwise reach the next.
    void TearDown() override {
        FreeBiosImage();
        ResetFirmwareSources();
    }
    void Put(uint32_t address, const std::string& bytes) {
        ASSERT_TRUE(CopyIntoBiosImage(address, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    }
    void Put(uint32_t address, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(CopyIntoBiosImage(address, bytes.data(), bytes.size()));
    }
    // Reads the value at instance -1, the form the single-valued ids are read with.
    std::string V(int32_t id, int32_t instance = -1) const { return ValueAt(m_Store, id, instance); }

    CHwRoot m_Store;
    // Declared after m_Store, so the store already exists when the step is built from it.
    CBiosStep m_Step{m_Store};
};

TEST_F(BiosStepTest, MachineBrands) {
    struct SCase {
        const char* name;
        uint32_t address;
        std::string bytes;
        std::string expected;
    } cases[] = {{"Dell with model", 0xFE076, "dell", "Dell 316SX"},
                 {"QV", 0xF00F8, "QV", "QV"},
                 {"Keston", 0xFFFEA, "KeStOn", "Keston"},
                 {"Toshiba", 0xFE000, std::string("T4900CT\0V1.20   TOSHIBA", 23), "Toshiba T4900CT V1.20   "}};
    for (const SCase& c : cases) {
        CHwRoot store;
        CBiosStep step(store);
        // Each case gets a fresh image, so a signature left by an earlier case cannot match here.
        FreeBiosImage();
        Put(c.address, c.bytes);
        // The same byte at FE845h is put in every case, yet only the Dell case stores a BIOS
        // revision.
        Put(0xFE845, std::string(1, '\x0B'));
        step.DetectMachineBrand();
        // Keston matches whatever the case ("KeStOn"). The Toshiba description joins the model
        // before the NUL with the following text, keeping its trailing blanks.
        EXPECT_EQ(ValueAt(store, kIdMachineDescription, 0), c.expected) << c.name;
        EXPECT_EQ(store.HasData(kIdBiosRevision), std::string(c.name) == "Dell with model") << c.name;
    }
}

TEST_F(BiosStepTest, RomDateFromRegistryOrImage) {
    Put(0xFFFF5, "02/03/04");
    // The image's date at FFFF5h is stored as written and also parsed as MM/DD/YY, so 02/03/04
    // becomes 2004-02-03.
    m_Step.DetectRomDate();
    EXPECT_EQ(V(kIdRomDate), "02/03/04");
    CParameters p;
    ASSERT_TRUE(m_Store.GetValue(kIdBiosDate, nullptr, p));
    EXPECT_EQ(p.GetDate(), CParameters::ParseLocalDate("2004-02-03"));

    CHwRoot store;
    CBiosStep step(store);
    SBiosRegistryValues registry;
    registry.systemBiosDate = "11/22/33";
    // Registry values must be stored before DetectRomDate. With no image present, the registry
    // date is used, and year 33 parses as 2033.
    step.StoreRegistryValues(registry);
    step.DetectRomDate();
    EXPECT_EQ(ValueAt(store, kIdRomDate, -1), "11/22/33");
    ASSERT_TRUE(store.GetValue(kIdBiosDate, nullptr, p));
    EXPECT_EQ(p.GetDate(), CParameters::ParseLocalDate("2033-11-22"));
}

TEST_F(BiosStepTest, VendorLineAndCloneBrand) {
    Put(0xF8000, std::string("\0Tandon clone BIOS (C) 1988\0", 28));
    m_Step.DetectBiosVendorLine();
    EXPECT_EQ(V(kIdBiosSource), "Tandon clone BIOS (C) 1988");
    EXPECT_EQ(V(kIdMachineDescription, 0), "Tandon");
}

TEST_F(BiosStepTest, PnpHeader) {
    struct SCase {
        const char* name;
        std::vector<uint8_t> header;
        std::string expected;
    } cases[] = {
        {"length 0, no sum", {'$', 'P', 'n', 'P', 0x10, 0, 0x55}, "1.0"},
        {"valid sum", {'$', 'P', 'n', 'P', 0x12, 8, 0, 0}, "1.2"},
        {"bad sum", {'$', 'P', 'n', 'P', 0x12, 8, 1, 0}, ""},
        {"major 0", {'$', 'P', 'n', 'P', 0x05, 0, 0}, ""},
    };
    for (const SCase& c : cases) {
        CHwRoot store;
        CBiosStep step(store);
        FreeBiosImage();
        std::vector<uint8_t> header = c.header;
        // Byte 6 first carries the "break" flag, so it is cleared before summing; otherwise the
        // flag would enter the checksum over the 8 header bytes.
        if (header[5] == 8) {  // make the 8 bytes sum to zero, then break it on purpose
            const bool broken = header[6] == 1;
            header[6] = 0;
            header[6] = CSmbiosBuilder::Checksum(header, 0, 8);
            if (broken) ++header[6];
        }
        Put(0xF1000, header);
        step.DetectPnpBios();
        EXPECT_EQ(ValueAt(store, kIdPnpVersion, -1), c.expected) << c.name;
    }
}

TEST_F(BiosStepTest, OptionRoms) {
    std::string video(0x8000, '\0');
    video[0] = '\x55';
    video[1] = '\xAA';
    // Byte 2 counts 512-byte blocks: 64 * 512 = 32 KB.
    video[2] = 64;  // 32 KB
    const std::string text = "IBM VGA Compatible BIOS (C) 2020 Maker";
    video.replace(0x100, text.size(), text);
    Put(0xC0000, video);
    Put(0xC8000, std::string("\x55\xAA\x00", 3));  // 0 KB
    // 128 blocks = 64 KB from EF000h would end at FF000h, past F0000h, so this ROM is not listed
    // and the count stays 2.
    Put(0xEF000, std::string("\x55\xAA\x80", 3));  // 64 KB would pass F0000h
    m_Step.DetectBiosExtensions();
    EXPECT_EQ(m_Store.GetInstanceCount(kIdBiosExtension), 2);
    EXPECT_EQ(V(kIdBiosExtension, 0), "At C000h ( 32kB) : IBM VGA Compatible BIOS (C) 2020 Maker");
    // A zero-size ROM with a valid 55h AAh head is still listed, with the no-description text, and
    // sizes are padded to three columns.
    EXPECT_EQ(V(kIdBiosExtension, 1), "At C800h (  0kB) : " + GetMessageText("msg_NoDescription"));
    // An image exists but holds no RSDP, so "No" is stored here, unlike the no-image case.
    EXPECT_EQ(V(kIdAcpiSupported), "No");
}

TEST_F(BiosStepTest, AcpiPointer) {
    struct SCase {
        const char* name;
        uint32_t address;
        uint8_t revision;
        bool breakSum;
        std::string supported, version;
    } cases[] = {{"E000h segment", 0xE0100, 2, false, "Yes", "2.0"},
                 {"F000h segment", 0xFA000, 0, false, "Yes", "1.0"},
                 {"bad sum", 0xFA000, 0, true, "No", ""},
                 {"last paragraph: 16 bytes only", 0xFFFF0, 0, false, "No", ""}};
    for (const SCase& c : cases) {
        CHwRoot store;
        CBiosStep step(store);
        FreeBiosImage();
        std::vector<uint8_t> rsdp(20, 0);
        memcpy(rsdp.data(), "RSD PTR ", 8);
        rsdp[15] = c.revision;
        // The 20-byte RSDP sums to zero with byte 8 as its checksum; revision 0 gives 1.0 and 2
        // gives 2.0.
        rsdp[8] = CSmbiosBuilder::Checksum(rsdp, 0, 20);
        if (c.breakSum) ++rsdp[8];
        // At FFFF0h only 100000h - FFFF0h = 16 bytes fit, too few for the 20-byte structure, so no
        // pointer is found.
        rsdp.resize(std::min<size_t>(20, 0x100000 - c.address));
        Put(c.address, rsdp);
        step.DetectAcpi();
        EXPECT_EQ(ValueAt(store, kIdAcpiSupported, -1), c.supported) << c.name;
        EXPECT_EQ(ValueAt(store, kIdAcpiVersion, -1), c.version) << c.name;
    }
}

// No source read memory (64-bit Windows, a 32-bit run without rights):
// nothing is said about the image's contents, not even "no ACPI".
TEST_F(BiosStepTest, NoImageStoresNothingFromIt) {
    for (bool allocated : {false, true}) {
        FreeBiosImage();
        if (allocated) AllocateBiosImage();  // the driver pass allocates before it reads nothing
        CHwRoot store;
        // The driver-pass callback is null here, and no id below may be stored from an absent or
        // empty image.
        CBiosStep(store).Run(SBiosRegistryValues(), SBiosStepSwitches(), nullptr);
        for (int32_t id : {kIdMachineDescription, kIdBiosSource, kIdRomDate, kIdBiosDate, kIdBiosExtension,
                           kIdPnpVersion, kIdAcpiSupported, kIdAcpiVersion, kIdSmbiosVersion, kIdAssetTag})
            EXPECT_FALSE(store.HasData(id)) << std::hex << id << (allocated ? " (allocated)" : "");
    }
}

TEST_F(BiosStepTest, SmbiosFromTheDriverCopy) {
    CSmbiosBuilder b;
    b.Add(1, 0x1, {1, 2, 3, 4}, {"Maker", "Model", "1.0", "SYS-SERIAL"});
    b.Add(3, 0x2, {1, 3, 2, 0, 0}, {"Maker", "V"});
    b.End();
    // The entry point carries version 2.7 and table address F1234h, and the table bytes follow it
    // in the same driver copy.
    std::vector<uint8_t> copy = b.Entry(2, 7, 0xF1234);
    copy.insert(copy.end(), b.Table().begin(), b.Table().end());
    ASSERT_TRUE(SetDriverSmbiosCopy(copy.data(), copy.size()));
    SetDriverOemAssetStrings("KESTON-TAG", "");
    SBiosRegistryValues registry;
    registry.identifier = "AT/AT COMPATIBLE";
    registry.systemBiosVersion = "VBOX   - 1";
    // The registry version is stored unchanged, blanks included.
    m_Step.Run(registry, SBiosStepSwitches(), [] { return std::string("AT/AT COMPATIBLE"); });
    EXPECT_EQ(V(kIdBiosVersion), "VBOX   - 1");
    EXPECT_EQ(m_Store.GetInstanceCount(kIdMachineDescription), 2);
    EXPECT_EQ(ValueAt(m_Store, 0x146B, 0), "Maker");
    EXPECT_EQ(V(kIdSmbiosVersion), "2.7");
    EXPECT_EQ(V(kIdSmbiosTableAddress), std::to_string(0xF1234));
    // The asset tag comes from the fourth string of the type 1 structure, whose string indices are
    // 1 to 4.
    EXPECT_EQ(V(kIdAssetTag), "SYS-SERIAL");  // SMBIOS answered: the Keston strings are not asked
    EXPECT_FALSE(m_Store.HasData(kIdKestonAssetTag));
}

TEST_F(BiosStepTest, AssetTagFallsBackToKestonStrings) {
    struct SCase {
        bool smbios;
        std::string first, second, tag, keston;
    } cases[] = {{false, "K-1", "K-2", "K-1", "K-1"}, {false, "", "K-2", "K-2", ""}, {true, "K-1", "", "K-1", "K-1"}};
    for (const SCase& c : cases) {
        CHwRoot store;
        SetDriverOemAssetStrings(c.first, c.second);
        CBiosStep(store).DetectAssetTag(c.smbios, true);
        EXPECT_EQ(ValueAt(store, kIdAssetTag, -1), c.tag);
        EXPECT_EQ(ValueAt(store, kIdKestonAssetTag, -1), c.keston);
    }
}

TEST_F(BiosStepTest, VersionFromBcdRevisionWithoutSmHead) {
    CSmbiosBuilder b;
    b.Add(1, 0x1, {0, 0, 0, 0}).End();
    std::vector<uint8_t> copy(16, 0);
    // Sixteen zero bytes stand where no "_SM_" head is found. The DMI head's BCD revision 23h then
    // gives version 2.3, but no table address is stored.
    const std::vector<uint8_t> dmi = b.Dmi(0, 0x23);
    copy.insert(copy.end(), dmi.begin(), dmi.end());
    copy.insert(copy.end(), b.Table().begin(), b.Table().end());
    ASSERT_TRUE(SetDriverSmbiosCopy(copy.data(), copy.size()));
    m_Step.DetectAssetTag(true, false);
    EXPECT_EQ(V(kIdSmbiosVersion), "2.3");
    EXPECT_FALSE(m_Store.HasData(kIdSmbiosTableAddress));
}

}  // namespace
