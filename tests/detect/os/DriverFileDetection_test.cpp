// The driver-file set on recorded devices: queue targets, the service
// fallback, path resolution and the case-blind look-up.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "detect/os/DriverFileDetection.h"

namespace {

// queueScanned is what ScanDeviceFileQueue returns, and targets are the files it lists. The
// service name and binary path are what GetDeviceService reports.
struct SRecordedDevice {
    bool queueScanned = false;
    std::vector<std::string> targets;
    std::string service;
    std::string binaryPath;
};

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Files exist whatever the letter case, as on Windows.
class CRecordedPlatform : public IDriverFilePlatform {
public:
    // Every path asked is logged, so a test can show that a path was never probed. Matching
    // ignores letter case.
    bool FileExists(const std::string& path) override {
        asked.push_back(path);
        for (const std::string& file : files)
            if (Upper(file) == Upper(path)) return true;
        return false;
    }
    std::string GetWindowsDirectory() override { return "C:\\WINDOWS"; }
    std::string GetSystemDirectory() override { return "C:\\WINDOWS\\system32"; }
    // opens decides whether Open succeeds; closed counts calls to Close.
    bool Open() override { return opens; }
    void Close() override { ++closed; }
    // Refuses any index past the recorded devices, and that is the only end signal this fake
    // gives.
    bool SelectDevice(uint32_t n) override {
        if (n >= devices.size()) return false;
        current = n;
        return true;
    }
    // Reads the device chosen by the last successful SelectDevice.
    bool ScanDeviceFileQueue(std::vector<std::string>& targets) override {
        targets = devices[current].targets;
        return devices[current].queueScanned;
    }
    void GetDeviceService(std::string& name, std::string& binaryPath) override {
        name = devices[current].service;
        binaryPath = devices[current].binaryPath;
    }

    bool opens = true;
    int closed = 0;
    std::set<std::string> files;
    std::vector<SRecordedDevice> devices;
    std::vector<std::string> asked;
    uint32_t current = 0;
};

struct DriverFiles : ::testing::Test {
    // The collected set lives for the whole process, so each test forgets it before and after it
    // runs.
    void SetUp() override { ForgetDeviceDriverFiles(); }
    void TearDown() override { ForgetDeviceDriverFiles(); }
    void Collect() {
        // The callback counts progress through the void pointer it is given.
        CollectDeviceDriverFilesFrom(platform, [](void* c) { ++*static_cast<int*>(c); }, &progressCalls);
    }
    CRecordedPlatform platform;
    int progressCalls = 0;
};

TEST_F(DriverFiles, NothingIsADriverFileBeforeTheSetIsCollected) {
    EXPECT_EQ(GetDeviceDriverFileDetection(), nullptr);
    EXPECT_FALSE(IsDeviceDriverFile("C:\\WINDOWS\\system32\\drivers\\a.sys"));
}

// Device a contributes its two queue files that exist, while the missing x.dll is dropped. Device
// b's queue names nothing that exists, so its \SystemRoot binary path is used. Device c has
// neither, so system32 plus "c.sys" is used. That makes four files and four progress calls.
TEST_F(DriverFiles, QueueTargetsAndServiceFallbackPerDevice) {
    platform.files = {"C:\\WINDOWS\\system32\\drivers\\a.sys", "C:\\WINDOWS\\inf\\a.inf",
                      "C:\\WINDOWS\\system32\\drivers\\b.sys", "C:\\WINDOWS\\system32\\c.sys"};
    platform.devices = {
        {true, {"C:\\WINDOWS\\system32\\drivers\\a.sys", "C:\\WINDOWS\\inf\\a.inf", "C:\\gone\\x.dll"}, "a", ""},
        // Its queue was scanned but named nothing that exists: the service's binary stands in.
        {true, {"C:\\gone\\y.sys"}, "b", "\\SystemRoot\\system32\\DRIVERS\\b.sys"},
        // No queue and no binary path: the system folder + service + ".sys".
        {false, {}, "c", ""},
    };
    Collect();
    const CDeviceDriverFileDetection* detection = GetDeviceDriverFileDetection();
    ASSERT_NE(detection, nullptr);
    EXPECT_EQ(detection->GetSetSize(), 4u);
    EXPECT_EQ(progressCalls, 4);
    for (const std::string& file : platform.files) EXPECT_TRUE(IsDeviceDriverFile(file)) << file;
    EXPECT_FALSE(IsDeviceDriverFile("C:\\gone\\x.dll"));
    EXPECT_FALSE(IsDeviceDriverFile(""));
    // Close runs once, after the walk over every device.
    EXPECT_EQ(platform.closed, 1);
}

// The count is the device's own: with the count carried over from device 0,
// device 1 (no queue) would never reach its service.
TEST_F(DriverFiles, TheFileCountStartsAgainForEveryDevice) {
    platform.files = {"C:\\WINDOWS\\system32\\drivers\\a.sys", "C:\\WINDOWS\\system32\\drivers\\b.sys"};
    platform.devices = {{true, {"C:\\WINDOWS\\system32\\drivers\\a.sys"}, "a", ""},
                        {false, {}, "b", "system32\\drivers\\b.sys"}};
    Collect();
    EXPECT_TRUE(IsDeviceDriverFile("C:\\WINDOWS\\system32\\drivers\\b.sys"));
}

TEST_F(DriverFiles, PathsResolveAgainstTheWindowsAndSystemFolders) {
    struct SCase {
        const char* binaryPath;
        const char* existing;  // the file that exists; empty: none
        bool added;
    };
    const SCase cases[] = {
        {"C:\\WINDOWS\\system32\\drivers\\abs.sys", "C:\\WINDOWS\\system32\\drivers\\abs.sys", true},
        {"\\\\server\\share\\net.sys", "\\\\server\\share\\net.sys", true},
        {"system32\\drivers\\rel.sys", "C:\\WINDOWS\\system32\\drivers\\rel.sys", true},
        {"drivers\\sys.sys", "C:\\WINDOWS\\system32\\drivers\\sys.sys", true},
        {"\\SystemRoot\\System32\\drivers\\root.sys", "C:\\WINDOWS\\System32\\drivers\\root.sys", true},
        {"\\systemroot\\x.sys", "C:\\WINDOWS\\x.sys", true},
        // The object manager's prefix that drivers' image paths often carry.
        {"\\??\\C:\\WINDOWS\\system32\\drivers\\nt.sys", "C:\\WINDOWS\\system32\\drivers\\nt.sys", true},
        {"\\??\\", "", false},
        // Exists only relative to wherever the scanner runs: not a driver file.
        {"cwd.sys", "cwd.sys", false},
        {"\\SystemRoot\\", "C:\\WINDOWS\\", false},
        {"C:\\WINDOWS\\missing.sys", "", false},
    };
    for (const SCase& c : cases) {
        ForgetDeviceDriverFiles();
        CRecordedPlatform p;
        // An empty existing entry means no file exists at all.
        if (*c.existing) p.files.insert(c.existing);
        p.devices = {{false, {}, "svc", c.binaryPath}};
        CollectDeviceDriverFilesFrom(p, nullptr, nullptr);
        EXPECT_EQ(GetDeviceDriverFileDetection()->GetSetSize(), c.added ? 1u : 0u) << c.binaryPath;
        if (c.added) {
            EXPECT_TRUE(IsDeviceDriverFile(c.existing)) << c.binaryPath;
        }
        // A plain relative name must never be probed as it stands, since that would test the
        // current folder.
        for (const std::string& asked : p.asked) EXPECT_NE(asked, "cwd.sys");
    }
}

// The service manager writes "system32\DRIVERS", the walk meets the folder
// as the file system spells it.
TEST_F(DriverFiles, TheLookUpIgnoresLetterCase) {
    platform.files = {"C:\\WINDOWS\\system32\\DRIVERS\\Null.sys"};
    platform.devices = {{false, {}, "Null", "\\SystemRoot\\system32\\DRIVERS\\Null.sys"}};
    Collect();
    EXPECT_TRUE(IsDeviceDriverFile("C:\\Windows\\System32\\drivers\\null.sys"));
    // A shortened name does not match, so the look-up compares whole names, not prefixes.
    EXPECT_FALSE(IsDeviceDriverFile("C:\\Windows\\System32\\drivers\\null.sy"));
}

// A second collect is ignored: the same object stays, and the other platform's file is not in it.
TEST_F(DriverFiles, TheSetIsCollectedOncePerProcess) {
    platform.files = {"C:\\WINDOWS\\system32\\drivers\\a.sys"};
    platform.devices = {{false, {}, "a", ""}};
    platform.files.insert("C:\\WINDOWS\\system32\\a.sys");
    Collect();
    const CDeviceDriverFileDetection* first = GetDeviceDriverFileDetection();
    CRecordedPlatform other;
    other.files = {"C:\\WINDOWS\\system32\\b.sys"};
    other.devices = {{false, {}, "b", ""}};
    CollectDeviceDriverFilesFrom(other, nullptr, nullptr);
    EXPECT_EQ(GetDeviceDriverFileDetection(), first);
    EXPECT_FALSE(IsDeviceDriverFile("C:\\WINDOWS\\system32\\b.sys"));
}

// Two spellings of one file from two devices still answer the look-up, and each device still
// counts one progress call.
TEST_F(DriverFiles, ASameFileFromTwoDevicesIsFoundEitherWay) {
    platform.files = {"C:\\WINDOWS\\system32\\drivers\\usb.sys"};
    platform.devices = {{true, {"C:\\WINDOWS\\system32\\drivers\\usb.sys"}, "", ""},
                        {true, {"C:\\WINDOWS\\system32\\DRIVERS\\USB.SYS"}, "", ""}};
    Collect();
    EXPECT_EQ(progressCalls, 2);
    EXPECT_TRUE(IsDeviceDriverFile("C:\\WINDOWS\\system32\\drivers\\usb.sys"));
}

// If the service manager fails to open, an empty set is still created so later look-ups answer
// false, and Close is never called.
TEST_F(DriverFiles, NoServiceManagerCollectsAnEmptySet) {
    platform.opens = false;
    platform.files = {"C:\\WINDOWS\\system32\\a.sys"};
    platform.devices = {{false, {}, "a", ""}};
    Collect();
    ASSERT_NE(GetDeviceDriverFileDetection(), nullptr);
    EXPECT_EQ(GetDeviceDriverFileDetection()->GetSetSize(), 0u);
    EXPECT_EQ(platform.closed, 0);
}

}  // namespace
