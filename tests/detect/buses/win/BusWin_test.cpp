// The bus, ports and keyboard-and-mouse steps under Wine: registry keys this
// test seeds as volatile keys (gone when the server ends, and deleted here)
// are read like a real machine's; nothing that Wine aborts on is reached.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/ScanLogger.h"
#include "detect/buses/UsbTree.h"
#include "detect/buses/win/DeviceRegistryWin.h"
#include "detect/buses/win/UsbSystemWin.h"
#include "detect/detector/FakeDetectorHost.h"
#include "detect/detector/win/HWWin32.h"
#include "support/TestSupport.h"

namespace {

// Registry paths under HKEY_LOCAL_MACHINE: the PCI device enumeration, and the first multifunction
// adapter, whose Identifier names the bus.
const char kEnumPci[] = "System\\CurrentControlSet\\Enum\\PCI";
const char kFirstAdapter[] = "HARDWARE\\DESCRIPTION\\System\\MultifunctionAdapter\\0";

// Volatile keys below HKEY_LOCAL_MACHINE, removed again at the end.
class CSeededKeys {
public:
    // Tops are deleted in reverse order of creation. Each is the first level that one Set call
    // made, so deleting its tree also removes every level created below it.
    ~CSeededKeys() {
        for (auto it = m_Top.rbegin(); it != m_Top.rend(); ++it) RegDeleteTreeA(HKEY_LOCAL_MACHINE, it->c_str());
    }
    // Creates every missing level of path as a volatile key; remembers the topmost one it made.
    bool Set(const std::string& path, const char* name, const std::string& value) {
        HKEY key = nullptr;
        std::string made;
        size_t start = 0;
        HKEY parent = HKEY_LOCAL_MACHINE;
        bool ok = true;
        // Walks the path one component at a time, opening or creating each level relative to the
        // previous handle. Levels that already existed are never recorded, so they survive the
        // cleanup.
        while (ok) {
            const size_t slash = path.find('\\', start);
            const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            DWORD disposition = 0;
            ok = RegCreateKeyExA(parent, part.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                                 &disposition) == ERROR_SUCCESS;
            // The parent handle is closed once the child is open, except for the predefined root
            // key.
            if (parent != HKEY_LOCAL_MACHINE) RegCloseKey(parent);
            if (!ok) break;
            // Only the first newly created level is kept. Deeper new levels lie below it and go
            // with it.
            if (disposition == REG_CREATED_NEW_KEY && made.empty()) {
                made = path.substr(0, slash == std::string::npos ? path.size() : slash);
                m_Top.push_back(made);
            }
            parent = key;
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        if (!ok) return false;
        // A null name only creates the key. The size includes the terminating NUL, which REG_SZ
        // values carry.
        if (name)
            ok = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
        RegCloseKey(key);
        return ok;
    }

private:
    std::vector<std::string> m_Top;
};

// Seeds one instance key, "3&25", under the device's key. An ActiveService value is written only
// for present devices, and the test expects devices without one to become no card. A failed ASSERT
// here returns only from this helper.
void SeedPciDevice(CSeededKeys& keys, const std::string& device, const std::string& className, const std::string& mfg,
                   const std::string& desc, bool present) {
    std::string instance = kEnumPci;
    instance.append("\\").append(device).append("\\3&25");
    ASSERT_TRUE(keys.Set(instance, "Class", className));
    ASSERT_TRUE(keys.Set(instance, "Mfg", mfg));
    ASSERT_TRUE(keys.Set(instance, "DeviceDesc", desc));
    if (present) {
        ASSERT_TRUE(keys.Set(instance + "\\Control", "ActiveService", "tmsvc25"));
    }
}

// Definitions are read once per process, checked through the global count. Debug logging is
// buffered so failing expectations can print it.
class BusWin : public ::testing::Test {
protected:
    void SetUp() override {
        if (g_HwDefinitions.GetAll().GetCount() == 0) {
            std::string path = TM_SOURCE_DIR;
            path.append("/scanner/core/data/vscandef.txt");
            ASSERT_TRUE(CDataFile().ReadHwDefinitions(path));
        }
        SetLogLevel(kScanLogDebug);
        m_Logger = StartLogging(false);
    }
    void TearDown() override {
        StopLogging();
        SetLogLevel(kScanLogOff);
    }
    // Instance of the card named name, -1 when none.
    int32_t CardNamed(const std::string& name, CHwIndex& found) const {
        for (int32_t bus = 0; bus < m_Store.GetInstanceCount(0x13A1); ++bus)
            for (int32_t card = 0; card < 64; ++card) {
                CHwIndex index(2);
                index.SetAt(1, bus);
                index.SetAt(2, card);
                if (m_Store.GetValueText(0x13A7, &index) == name) {
                    found = index;
                    return card;
                }
            }
        return -1;
    }

    CHwRoot m_Store;
    CFakeDetectorHost m_Host;
    CScanLogger* m_Logger = nullptr;
};

// The test expects the stored name to be the text after ';' in DeviceDesc, class "Net" to become
// "Network", and the VEN_ and DEV_ parts to become "$" plus eight hex digits. The third device has
// no ActiveService and must not appear. With bit 40 set, no USB counts are stored at all.
TEST_F(BusWin, SeededPciDevicesBecomeCardsWithTheirDescriptions) {
    CSeededKeys keys;
    SeedPciDevice(keys, "VEN_1AF4&DEV_1041&SUBSYS_11001AF4&REV_01", "Net", "Red Hat, Inc.",
                  "@netkvm.inf,%dev%;Virtio Network Adapter", true);
    SeedPciDevice(keys, "VEN_1234&DEV_1111&SUBSYS_11001AF4&REV_02", "Display", "QEMU", "Standard VGA", true);
    SeedPciDevice(keys, "VEN_8086&DEV_7010&SUBSYS_11001AF4", "hdc", "Intel", "Absent IDE controller", false);
    ASSERT_TRUE(keys.Set(kFirstAdapter, "Identifier", "PCI"));
    m_Host.m_CmdLine.SetBit(40);  // no USB here
    CHWWin32 detector(m_Store, nullptr, m_Host);
    ASSERT_EQ(detector.VDetectBus(), 0);

    const CHwIndex first = CHwIndex::Single(0);
    EXPECT_EQ(m_Store.GetValueText(0x13A1, &first), "PCI") << m_Logger->BufferedText();
    CHwIndex card;
    ASSERT_GE(CardNamed("Virtio Network Adapter", card), 0) << m_Logger->BufferedText();
    EXPECT_EQ(m_Store.GetValueText(0x13A6, &card), "Red Hat, Inc.");
    EXPECT_EQ(m_Store.GetValueText(0x13A5, &card), "Network");
    EXPECT_EQ(m_Store.GetValueText(0x13A4, &card), "PCI");
    EXPECT_EQ(m_Store.GetValueText(0x13A8, &card), "$00001AF4");
    EXPECT_EQ(m_Store.GetValueText(0x13A9, &card), "$00001041");
    ASSERT_GE(CardNamed("Standard VGA", card), 0);
    EXPECT_EQ(m_Store.GetValueText(0x13A5, &card), "Display");
    EXPECT_LT(CardNamed("Absent IDE controller", card), 0);
    EXPECT_EQ(m_Store.GetInstanceCount(0x15B0), 0);
}

// With no controller found, the USB step still stores zero hub and port counts but adds no
// per-node rows.
TEST_F(BusWin, UsbWalkFindsNoControllerAndStoresZeroCounts) {
    CHWWin32 detector(m_Store, nullptr, m_Host);
    detector.GetUSBDevices();
    EXPECT_EQ(m_Store.GetValueText(0x15B0, nullptr), "0");
    EXPECT_EQ(m_Store.GetValueText(0x15B1, nullptr), "0");
    EXPECT_EQ(m_Store.GetInstanceCount(0x15B4), 0);
    // The configuration manager locates no device node under Wine.
    EXPECT_EQ(CWinUsbSystem().GetDeviceDescFromDriverKey("{36FC9E60-C465-11CF-8056-444553540000}\\0000"), "");
}

// "Enhanced" is expected only for keyboard types 2 and 4; otherwise the value is empty, but one
// instance is stored either way.
TEST_F(BusWin, KeyboardValuesAndNoMouseDevice) {
    CHWWin32 detector(m_Store, nullptr, m_Host);
    ASSERT_EQ(detector.VDetectMouse(), 0);
    const int type = GetKeyboardType(0);
    EXPECT_EQ(m_Store.GetValueText(0x13FB, nullptr), type == 2 || type == 4 ? "Enhanced" : "") << type;
    EXPECT_EQ(m_Store.GetInstanceCount(0x13FB), 1);
    // No pointer-class device: no mouse values, the progress line fails.
    EXPECT_EQ(m_Store.GetInstanceCount(0x1400), 0);
    EXPECT_NE(m_Logger->BufferedText().find("msg_hwd_GetMouse"), std::string::npos);
    // The temporary DOS name is gone again.
    char target[256] = {};
    // QueryDosDevice returns 0 when the name is not defined.
    EXPECT_EQ(QueryDosDeviceA("MOUxxx", target, sizeof target), 0u);
}

// Under Wine the ports step still returns 0 and logs that the resource values were skipped.
TEST_F(BusWin, PortsStepRunsWithoutTheResourceCalls) {
    ASSERT_TRUE(WinIsWine());
    CHWWin32 detector(m_Store, nullptr, m_Host);
    EXPECT_EQ(detector.VDetectPorts(), 0);
    EXPECT_NE(m_Logger->BufferedText().find("not read under Wine"), std::string::npos) << m_Logger->BufferedText();
}

// Runs the whole scanner, which writes a gzip-compressed .xsf and a .log next to base. The seeded
// card's description, the keyboard features and the USB hub count must reach the XML, and the log
// must carry no detection error.
TEST(BusScanWin, ScanWithEveryTestOnListsTheSeededCard) {
    CSeededKeys keys;
    SeedPciDevice(keys, "VEN_1B36&DEV_000D&SUBSYS_11001AF4", "System", "Red Hat, Inc.",
                  "QEMU XHCI Host Controller (seeded)", true);
    tmtest::TempDir dir;
    const std::string base = dir.File("scan");
    ASSERT_EQ(tmtest::RunScanner("-log:debug \"-l:" + base + "\""), 0u);
    const std::string xml = tmtest::ReadGzipText(base + ".xsf");
    ASSERT_FALSE(xml.empty());
    EXPECT_NE(xml.find("QEMU XHCI Host Controller (seeded)"), std::string::npos);
    EXPECT_NE(xml.find("<hwKeyboardFeatures"), std::string::npos);
    EXPECT_NE(xml.find("<hwUSBHubCount"), std::string::npos);
    const std::string log = tmtest::ReadFileText(base + ".log");
    EXPECT_EQ(log.find("Error in hardware detection"), std::string::npos) << log;
}

}  // namespace
