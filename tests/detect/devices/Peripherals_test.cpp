// Printers, the sound device and modems: the decisions on what the spooler,
// the multimedia API and the registry report.
#include <gtest/gtest.h>

#include <string>

#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "detect/devices/Modems.h"
#include "detect/devices/Printers.h"
#include "detect/devices/SoundDevices.h"

namespace {

class Printers : public ::testing::Test {
protected:
    // The definitions are global and are loaded from the source tree only once, by whichever test
    // first finds them empty.
    void SetUp() override {
        if (g_HwDefinitions.GetAll().GetCount() == 0) {
            ASSERT_TRUE(CDataFile().ReadHwDefinitions(std::string(TM_SOURCE_DIR) + "/scanner/core/data/vscandef.txt"));
        }
    }
    // Reads instance 0, the index every StorePrinter call here writes.
    std::string Text(int32_t id) const {
        const CHwIndex first = CHwIndex::Single(0);
        return m_Store.GetValueText(id, &first);
    }
    CHwRoot m_Store;
};

TEST_F(Printers, NetworkConnectionIsNotLocalAndKeepsItsServer) {
    SPrinterRecord r;
    r.name = "\\\\srv\\Laser";
    r.server = "\\\\srv";
    r.driver = "PCL6";
    r.attributes = kPrinterAttributeNetwork | kPrinterAttributeShared;
    r.hasDevMode = true;
    r.devName = "Laser";
    r.dmFields = kDevModeDuplex;
    r.yResolution = 600;
    // The network attribute makes the printer non-local, and the server is kept as given.
    StorePrinter(m_Store, CHwIndex::Single(0), r, "");
    EXPECT_EQ(Text(0x16CD), "\\\\srv");
    EXPECT_EQ(Text(0x16D8), "No");
    EXPECT_EQ(Text(0x16D5), "Yes");
    EXPECT_EQ(Text(0x16D6), "Yes");
    EXPECT_EQ(Text(0x16D7), "600");
    EXPECT_EQ(Text(0x16D4), "No");
    EXPECT_EQ(Text(0x1442), "");  // no port pointer, no value
    EXPECT_EQ(Text(0x16D3), "");  // no pages per minute
}

TEST_F(Printers, DefaultByAttributeOrByName) {
    SPrinterRecord r;
    r.name = "Office Jet";
    // A printer is the default by its attribute, or by its name matching the given name without
    // regard to case; a partial name never matches, and neither does an empty record name.
    EXPECT_FALSE(IsDefaultPrinter(r, ""));
    EXPECT_TRUE(IsDefaultPrinter(r, "office jet"));
    EXPECT_FALSE(IsDefaultPrinter(r, "Office"));
    r.attributes = kPrinterAttributeDefault;
    EXPECT_TRUE(IsDefaultPrinter(r, ""));
    SPrinterRecord unnamed;
    EXPECT_FALSE(IsDefaultPrinter(unnamed, "x"));
}

TEST(PrinterBuffer, NoPrintersIsNotAFailure) {
    // A true first argument means no printers. Otherwise a size of zero or above kMaxPrinterBuffer
    // fails, whatever the second argument, while kMaxPrinterBuffer itself is still allocated.
    EXPECT_EQ(DecidePrinterBuffer(true, 0, 0), EPrinterBuffer::kNoPrinters);
    EXPECT_EQ(DecidePrinterBuffer(false, 122, 4000), EPrinterBuffer::kAllocate);
    EXPECT_EQ(DecidePrinterBuffer(false, 122, kMaxPrinterBuffer), EPrinterBuffer::kAllocate);
    EXPECT_EQ(DecidePrinterBuffer(false, 122, kMaxPrinterBuffer + 1), EPrinterBuffer::kFailed);
    EXPECT_EQ(DecidePrinterBuffer(false, 122, 0), EPrinterBuffer::kFailed);
    EXPECT_EQ(DecidePrinterBuffer(false, 1722, 0), EPrinterBuffer::kFailed);
}

TEST(SoundDevice, MidiThenWave) {
    auto describe = [](const std::string& driver) { return driver == "synth.dll" ? std::string("FM Synth") : ""; };
    // The describe callback's text wins when non-empty; otherwise the device's own name stays.
    EXPECT_EQ(ChooseMidiDeviceName("MIDI Mapper", "MMDRV.DLL", describe), "MIDI Mapper");
    EXPECT_EQ(ChooseMidiDeviceName("MIDI Out", "synth.dll", describe), "FM Synth");
    EXPECT_EQ(ChooseMidiDeviceName("MIDI Out", "other.dll", describe), "MIDI Out");
    EXPECT_EQ(ChooseMidiDeviceName("MIDI Out", "", describe), "MIDI Out");
    // A MIDI name comes first; without one, a non-empty wave name is used, else Installed when the
    // third argument is true.
    EXPECT_EQ(ChooseSoundCardName("FM Synth", 1, true, "Wave"), "FM Synth");
    EXPECT_EQ(ChooseSoundCardName("", 2, true, "Speakers"), "Speakers");
    EXPECT_EQ(ChooseSoundCardName("", 1, true, ""), "Installed");
    EXPECT_EQ(ChooseSoundCardName("", 1, false, ""), "");
    EXPECT_EQ(ChooseSoundCardName("", 0, false, ""), "");
}

TEST(Modem, SettingsAndName) {
    // Either text alone counts as settings; the display name prefers the first text over the
    // driver text, then adds " on " and the port.
    EXPECT_TRUE(IsModemSettings("P", ""));
    EXPECT_TRUE(IsModemSettings("", "T"));
    EXPECT_FALSE(IsModemSettings("", ""));
    EXPECT_EQ(ModemDisplayName("Fax Modem", "Driver Text", "COM3"), "Fax Modem on COM3");
    EXPECT_EQ(ModemDisplayName("", "Driver Text", "COM3"), "Driver Text on COM3");
}

}  // namespace
