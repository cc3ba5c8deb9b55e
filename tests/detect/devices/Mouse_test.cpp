/*
 * Tests keyboard and mouse detection at two levels: pure decisions that turn identifier bits,
 * maker text and keyboard type numbers into values, and DetectKeyboardAndMouse run against a fake
 * registry and a fake probe. The probe records every pointer class number it is asked about, so
 * tests can check which pointers the search tried. AddPointer writes the chain the detector
 * follows: from the pointer-class device map, to a service's Enum list, to the instance key
 * holding Class, Mfg and ActiveService.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "../buses/FakeDeviceRegistry.h"
#include "../buses/StoreFixture.h"
#include "detect/devices/Mouse.h"

namespace {

struct SAttributes {
    uint16_t identifier;
    uint16_t buttons;
};

// Returns false for any number absent from devices, which reads as no pointer at that number;
// every call is appended to asked, in order.
class CFakeMouseProbe : public IMouseProbe {
public:
    bool QueryAttributes(int32_t n, uint16_t& identifier, uint16_t& buttons) override {
        asked.push_back(n);
        const auto it = devices.find(n);
        if (it == devices.end()) return false;
        identifier = it->second.identifier;
        buttons = it->second.buttons;
        return true;
    }
    std::map<int32_t, SAttributes> devices;
    std::vector<int32_t> asked;
};

const std::string kEnum = "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Enum";

// Pointer class n served by a driver whose first Enum entry is instance.
void AddPointer(CFakeDeviceRegistry& registry, int32_t n, const std::string& service, const std::string& instance,
                const std::string& className, const std::string& mfg) {
    registry.Set("HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\PointerClass", "\\Device\\PointerClass" + std::to_string(n),
                 "\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Services\\" + service);
    registry.Set("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\" + service + "\\Enum", std::to_string(n),
                 instance);
    registry.Set(kEnum + "\\" + instance, "Class", className);
    registry.Set(kEnum + "\\" + instance, "Mfg", mfg);
    registry.Set(kEnum + "\\" + instance + "\\Control", "ActiveService", service);
}

TEST(MouseDecisions, IdentifierBitsGiveTypeAndFeatures) {
    // 0x0021 shows a type bit and a feature bit combining: 0x0001 gives InPort and 0x0020 adds
    // feature 1, though 0x0020 alone gives PS/2.
    const struct {
        uint16_t identifier;
        uint32_t type;
        uint32_t features;
    } cases[] = {
        {0x0001, kMouseInPort, 0}, {0x0002, kMousePs2, 0},      {0x0020, kMousePs2, 1},  {0x0008, kMousePs2, 2},
        {0x0004, kMouseSerial, 0}, {0x0040, kMouseSerial, 1},   {0x0010, kMouseSerial, 2}, {0x0080, kMouseUsb, 0},
        {0x0100, kMouseUsb, 1},    {0x0000, kMouseUnknown, 0},  {0x0021, kMouseInPort, 1},
    };
    for (const auto& c : cases) {
        CMouseInfo info;
        info.type = kMouseUnknown;
        ApplyMouseIdentifier(c.identifier, info);
        EXPECT_EQ(info.type, c.type) << std::hex << c.identifier;
        EXPECT_EQ(info.features, c.features) << std::hex << c.identifier;
    }
    EXPECT_EQ(GetMouseVendorCode("Logitech Inc."), kBrandLogitech);
    EXPECT_EQ(GetMouseVendorCode("(Standard) microsoft mice"), kBrandMicrosoft);
    EXPECT_EQ(GetMouseVendorCode(""), kBrandOther);
    EXPECT_TRUE(IsEnhancedKeyboard(4));
    EXPECT_TRUE(IsEnhancedKeyboard(2));
    EXPECT_FALSE(IsEnhancedKeyboard(7));
    EXPECT_FALSE(IsEnhancedKeyboard(0));
}

class MouseStore : public StoreTest {};

TEST_F(MouseStore, WheelMouseOnPs2WithThreeButtons) {
    CFakeDeviceRegistry registry;
    AddPointer(registry, 0, "i8042prt", "ACPI\\PNP0F13\\4&1", "Mouse", "Logitech");
    CFakeMouseProbe probe;
    probe.devices[0] = {0x0020, 3};
    // Keyboard type 4 passes IsEnhancedKeyboard, so 0x13FB reads Enhanced; identifier 0x0020 gives
    // PS/2 with feature 1, stored as Wheel.
    DetectKeyboardAndMouse(m_Store, 4, probe, registry, {6, 1});
    EXPECT_EQ(Text(0x13FB), "Enhanced");
    EXPECT_EQ(Text(0x13FF), "PS/2");
    EXPECT_EQ(Text(0x1400), "3");
    EXPECT_EQ(Text(0x1402), "Wheel");
    EXPECT_EQ(Text(0x13FE), "Logitech");
    // Pointer 0 is accepted, so the search stops there.
    EXPECT_EQ(probe.asked, (std::vector<int32_t>{0}));
}

TEST_F(MouseStore, SystemClassPointerIsPassedOverForTheNext) {
    CFakeDeviceRegistry registry;
    AddPointer(registry, 0, "vmmouse", "ROOT\\SYSTEM\\0001", "System", "VM");
    // Pointer 0's instance has Class System and is skipped; pointer 1 has an empty Mfg, yet
    // Microsoft is found with the DeviceDesc set below.
    AddPointer(registry, 1, "mouhid", "HID\\VID_045E\\1", "Mouse", "");
    registry.Set(kEnum + "\\HID\\VID_045E\\1", "DeviceDesc", "@msmouse.inf,%x%;Microsoft USB Mouse");
    CFakeMouseProbe probe;
    probe.devices[0] = {0x0002, 2};
    probe.devices[1] = {0x0180, 5};
    // 0x0180 is the USB bit 0x0080 plus 0x0100, feature 1; keyboard type 7 is not enhanced.
    DetectKeyboardAndMouse(m_Store, 7, probe, registry, {10, 0});
    EXPECT_EQ(Text(0x13FF), "USB");
    EXPECT_EQ(Text(0x1400), "5");
    EXPECT_EQ(Text(0x13FE), "Microsoft");
    EXPECT_EQ(Text(0x1402), "Wheel");
    EXPECT_EQ(Text(0x13FB), "");  // not enhanced: the bitmap is stored empty
    EXPECT_EQ(m_Store.GetInstanceCount(0x13FB), 1);
}

TEST_F(MouseStore, NoPointerLeftStoresNoMouseValues) {
    CFakeDeviceRegistry registry;
    AddPointer(registry, 0, "vmmouse", "ROOT\\SYSTEM\\0001", "System", "VM");
    CFakeMouseProbe probe;
    probe.devices[0] = {0x0002, 2};
    DetectKeyboardAndMouse(m_Store, 4, probe, registry, {6, 1});
    // The only pointer is System class and 1 to 3 have no device, so exactly four numbers are
    // tried and no mouse value is written.
    EXPECT_EQ(probe.asked, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(m_Store.GetInstanceCount(0x13FF), 0);
    EXPECT_EQ(m_Store.GetInstanceCount(0x1400), 0);
    EXPECT_EQ(Text(0x13FB), "Enhanced");
}

TEST_F(MouseStore, MissingPointerMapStillGivesAMouseWithoutMaker) {
    CFakeDeviceRegistry registry;
    CFakeMouseProbe probe;
    // With no registry the probe alone decides: 0 and 1 fail, 2 answers with the serial bit
    // 0x0004, and the maker falls back to None.
    probe.devices[2] = {0x0004, 2};
    DetectKeyboardAndMouse(m_Store, 4, probe, registry, {6, 1});
    EXPECT_EQ(Text(0x13FF), "Serial");
    EXPECT_EQ(Text(0x13FE), "None");
}

}  // namespace
