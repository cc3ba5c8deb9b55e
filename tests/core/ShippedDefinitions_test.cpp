// The definitions file the scanner carries, loaded with the real reader: it must
// load whole, and the ids the detectors store under must take their values.
#include <gtest/gtest.h>

#include <string>

#include "core/BusTypes.h"
#include "core/DataFile.h"
#include "core/DriveMedia.h"
#include "core/DriveTypes.h"
#include "core/FileArcTypes.h"
#include "core/FileExeTypes.h"
#include "core/HardwareTests.h"
#include "core/HwBaseDefinition.h"
#include "core/HwDefinitions.h"
#include "core/HwEnumList.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/ParamFlags.h"
#include "core/Parameters.h"
#include "core/StringRepository.h"
#include "core/VMTypes.h"

namespace {

const std::string kShippedFile = std::string(TM_SOURCE_DIR) + "/scanner/core/data/vscandef.txt";

class ShippedDefinitions : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CDataFile(m_Defs).ReadHwDefinitions(kShippedFile)); }

    std::string EnumText(int32_t listId, int32_t value) const {
        const CHwEnumList* list = m_Defs.FindEnumList(listId);
        if (!list) return "<no list>";
        CParameters p;
        p.SetType(6);
        return list->ResolveValue(value, p) ? p.ToString() : "<no value>";
    }

    CStringRepository m_Strings;
    CHwDefinitions m_Defs{m_Strings};
};

TEST_F(ShippedDefinitions, LoadsWhole) {
    EXPECT_EQ(m_Defs.GetVersion(), "94");
    EXPECT_EQ(m_Defs.GetAll().GetCount(), 844);
    EXPECT_EQ(m_Defs.GetTopLevel().GetCount(), 15);
    const CHwBaseDefinition* card = m_Defs.FindDefinition(0x13A4);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->VGetName(), "hwCardBus");
    EXPECT_EQ(card->VGetDataType(), 6);
    EXPECT_EQ(card->VGetIndexDepth(), 2);  // a card under its bus
}

TEST_F(ShippedDefinitions, ListTexts) {
    struct Case {
        int32_t list;
        int32_t value;
        const char* text;
    };
    const Case cases[] = {
        {0xC00019, 0, "Starting"},           {0xC00019, 7, "Software detection"},
        {0xC00019, 12, "Exit"},              {0xC00105, 0, "BIOS"},
        {0xC00105, 42, "UNIX System Configuration"},
        {0xC00105, 53, "Software Identification Tags"},
        {0xC00012, 4, "Windows (x86) Scanner"}, {0xC00016, 6, "Windows (x86) Scanner"},
        {0xC00013, 11, "NTFS"},              {0xC00013, 35, "zfs"},
        {0xC00014, 8, "Unknown"},            {0xC00015, 9, "Hyper-V"},
        {0xC00017, 45, "PE Other"},          {0xC00018, 14, "CAB"},
        {0xC00104, 31, "Scan Program Files"}, {0xC00104, 2, "<no value>"},
        {0xC00117, 5, "set"},                {0xC00001, 1, "Yes"},
        {0x13C2, 0x409, "English (United States)"},  // an inline list lives under its definition's id
    };
    for (const Case& c : cases) EXPECT_EQ(EnumText(c.list, c.value), c.text) << std::hex << c.list << " " << c.value;
}

// Each flag set names its bits by a list; a set must have a bit for every name.
TEST_F(ShippedDefinitions, FlagSetsCoverTheirLists) {
    struct Case {
        int32_t list;
        int32_t bits;
    };
    const Case cases[] = {
        {CHardwareTests::kBitNamesList, CHardwareTests::kBitCount}, {CDriveTypes::kBitNamesList, CDriveTypes::kBitCount},
        {CDriveMedia::kBitNamesList, CDriveMedia::kBitCount},       {CVMTypes::kBitNamesList, CVMTypes::kBitCount},
        {CBusTypes::kBitNamesList, CBusTypes::kBitCount},           {CParamFlags::kBitNamesList, CParamFlags::kBitCount},
        {CFileExeTypes::kBitNamesList, CFileExeTypes::kBitCount},   {CFileArcTypes::kBitNamesList, CFileArcTypes::kBitCount},
    };
    for (const Case& c : cases) {
        const CHwEnumList* list = m_Defs.FindEnumList(c.list);
        ASSERT_NE(list, nullptr) << std::hex << c.list;
        EXPECT_EQ(list->GetValueAt(list->GetCount() - 1), c.bits - 1) << std::hex << c.list;
    }
}

TEST_F(ShippedDefinitions, DetectorValuesRoundTrip) {
    CHwRoot store(m_Defs);
    // Run-level values are single: the asset tag is set in place, as asset fields do.
    EXPECT_TRUE(store.SetString(0x15FB, nullptr, "PC-0042"));
    EXPECT_EQ(store.GetValueText(0x15FB, nullptr), "PC-0042");
    // A mount point with its medium and scan statistics.
    const CHwIndex mountPoint = CHwIndex::Single(0);
    store.AddEnum(0x105B, &mountPoint, 1);
    store.AddInt(0x1419, &mountPoint, 1234);
    EXPECT_EQ(store.GetValueText(0x105B, &mountPoint), "Local hard disk");
    EXPECT_EQ(store.GetValueText(0x1419, &mountPoint), "1234");
    // Two gateways appended under one adapter land on two instances below it.
    const CHwIndex adapter = CHwIndex::Single(0);
    store.AddString(0x117D, &adapter, "10.0.0.1");
    store.AddString(0x117D, &adapter, "10.0.0.2");
    CHwIndex second(2);
    second.SetAt(2, 1);
    EXPECT_EQ(store.GetValueText(0x117D, &second), "10.0.0.2");
    // A processor's feature bits read as their names.
    const CHwIndex cpu = CHwIndex::Single(0);
    store.AddBitmap(0x1395, &cpu, (int64_t{1} << 23) | (int64_t{1} << 32));
    EXPECT_EQ(store.GetValueText(0x1395, &cpu), "MMX,64-bit");
    // Post-scan script lines each make one custom-data instance.
    store.AddString(0x182B, nullptr, "OWNER");
    store.AddString(0x182C, nullptr, "Finance");
    EXPECT_EQ(store.GetValueText(0x182C, &cpu), "Finance");
}

}  // namespace
