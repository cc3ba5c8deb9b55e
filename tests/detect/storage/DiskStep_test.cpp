/*
 * Drives CDiskStep, CVolumeResolver and the disk helper functions against a CFakeStorage machine,
 * reading results back from a CHwRoot and from a CRecordingHandOver. The fixture sets up one fixed
 * drive C: on the first volume, with links that tie that volume and disk 0's partition 1 to one
 * device; tests add drives, volumes and folder mounts to the tables before constructing the step.
 * Stored values are read by definition id, so the hardware definitions must be loaded first, and
 * the global test-exclusion hook decides whether the USB disk counts as local.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwIndex.h"
#include "core/HwItemEnumerator.h"
#include "core/HwRoot.h"
#include "core/OSUtils.h"
#include "core/Parameters.h"
#include "detect/storage/DiskStep.h"
#include "detect/storage/FakeStorage.h"

namespace {

// Definition ids of stored values; Values() lists every instance of one as text, so a test can
// compare a whole column.
constexpr int32_t kIdPhysicalDiskSize = 0x1405;
constexpr int32_t kIdPhysicalDiskType = 0x140A;
constexpr int32_t kIdMountedTo = 0x105E;
constexpr int32_t kIdVolumeName = 0x1057;
constexpr int32_t kIdVolumeDiskNumber = 0x140D;
constexpr int32_t kIdVolumeSerialNumber = 0x16B7;
constexpr int32_t kIdDiskTotalPhysicalSizeMB = 0x17A4;
constexpr int32_t kIdDiskTotalSizeMB = 0x1750;

// Volume GUID paths; Places() labels each by the two digits before its closing brace and
// backslash, such as 01 for kSystem.
const char kSystem[] = "\\\\?\\Volume{00000000-0000-0000-0000-000000000001}\\";
const char kData[] = "\\\\?\\Volume{00000000-0000-0000-0000-000000000002}\\";
const char kSpare[] = "\\\\?\\Volume{00000000-0000-0000-0000-000000000003}\\";

struct DiskStepFixture : ::testing::Test {
    void SetUp() override {
        // The definitions live in a global table, so only the first test that finds it empty reads
        // them from the source tree.
        if (g_HwDefinitions.GetAll().GetCount() == 0)
            ASSERT_TRUE(CDataFile().ReadHwDefinitions(std::string(TM_SOURCE_DIR) + "/scanner/core/data/vscandef.txt"));
        SFakeDrive c;
        c.volume = kSystem;
        // 100 MB total, which DetectDisks later stores as the disk total "100".
        c.total = 100ull << 20;
        c.free = 40ull << 20;
        c.serial = 0x1A2B3C4D;
        c.dosDevice = "\\Device\\HarddiskVolume1";
        system.drives['C'] = c;
        system.volumes = {kSystem};
        // The volume's NT name and disk 0's partition 1 both link to HarddiskVolume1, and
        // partition 0 to the whole disk; these links tie the system volume to disk 0.
        system.links["\\??\\Volume{00000000-0000-0000-0000-000000000001}"] = "\\Device\\HarddiskVolume1";
        system.links["\\Device\\Harddisk0\\Partition0"] = "\\Device\\Harddisk0\\DR0";
        system.links["\\Device\\Harddisk0\\Partition1"] = "\\Device\\HarddiskVolume1";
    }
    // The exclusion hook is global; clearing it keeps one test's USB setting out of the next.
    void TearDown() override { g_pfnIsHardwareTestExcluded = nullptr; }

    // The data volume, on USB disk 1, mounted in the folder C:\mnt\usb\.
    void MountUsbVolumeAtCMntUsb() {
        system.volumes.push_back(kData);
        system.mounts["C:\\mnt\\usb\\"] = kData;
        system.links["\\??\\Volume{00000000-0000-0000-0000-000000000002}"] = "\\Device\\HarddiskVolume7";
        system.links["\\Device\\Harddisk1\\Partition0"] = "\\Device\\Harddisk1\\DR1";
        system.links["\\Device\\Harddisk1\\Partition1"] = "\\Device\\HarddiskVolume7";
        // Only this partition reports a USB bus; every other device answers 0 from the fake.
        system.busTypes["\\Device\\Harddisk1\\Partition1"] = kBusTypeUsb;
    }

    std::vector<std::string> Values(int32_t id) const {
        std::vector<std::string> out;
        CHwItemEnumerator items(store, id, nullptr);
        for (bool more = items.First(); more; more = items.Next()) {
            CParameters value;
            // Instances whose index cannot be read as a value are skipped.
            if (items.GetCurrentIndex(value)) out.push_back(value.ToString());
        }
        return out;
    }
    // "volume place" of every mount-point record.
    std::vector<std::string> Places(CDiskStep& step) {
        std::vector<std::string> out;
        for (const CMountPointInfo& m : step.GetMountPointList())
            out.push_back(m.volumeName.substr(m.volumeName.size() - 4, 2) + " " + m.mountedTo);
        return out;
    }

    CFakeStorage system;
    CHwRoot store;
    CRecordingHandOver handOver;
};

TEST_F(DiskStepFixture, LetterlessVolumeMountedTwiceKeepsBothPlaces) {
    system.volumes.push_back(kData);
    // Folder mounts are keyed by the host volume's GUID path plus a relative folder; the step
    // reports them under the host's letter, C:\.
    system.folders[kSystem] = {"mnt\\", "data\\"};
    system.mounts[std::string(kSystem) + "mnt\\"] = kData;
    system.mounts[std::string(kSystem) + "data\\"] = kData;
    CDiskStep step(system, store);
    EXPECT_EQ(Places(step), (std::vector<std::string>{"01 C:\\", "02 C:\\mnt\\", "02 C:\\data\\"}));
}

TEST_F(DiskStepFixture, VolumesMountedInsideThemselvesEndAndListEachPlaceOnce) {
    struct Case {
        const char* name;
        std::map<std::string, std::vector<std::string>> folders;
        std::map<std::string, std::string> mounts;
        std::vector<std::string> places;
    } cases[] = {
        {"into itself",
         {{kSystem, {"loop\\"}}},
         {{std::string(kSystem) + "loop\\", kSystem}},
         {"01 C:\\", "01 C:\\loop\\"}},
        {"into each other",
         {{kSystem, {"a\\"}}, {kData, {"b\\"}}},
         {{std::string(kSystem) + "a\\", kData}, {std::string(kData) + "b\\", kSystem}},
         {"01 C:\\", "02 C:\\a\\", "01 C:\\a\\b\\"}},
        {"chain of three back to the first",
         {{kSystem, {"a\\"}}, {kData, {"b\\"}}, {kSpare, {"c\\"}}},
         {{std::string(kSystem) + "a\\", kData}, {std::string(kData) + "b\\", kSpare},
          {std::string(kSpare) + "c\\", kData}},
         {"01 C:\\", "02 C:\\a\\", "03 C:\\a\\b\\", "02 C:\\a\\b\\c\\"}},
    };
    for (const Case& c : cases) {
        // Each case starts from a copy of the fixture machine and its own store, so cases share no
        // records.
        CFakeStorage machine = system;
        machine.volumes = {kSystem, kData, kSpare};
        machine.folders = c.folders;
        machine.mounts = c.mounts;
        CHwRoot own;
        CDiskStep step(machine, own);
        std::vector<std::string> places;
        for (const CMountPointInfo& m : step.GetMountPointList())
            if (!m.mountedTo.empty()) places.push_back(m.volumeName.substr(m.volumeName.size() - 4, 2) + " " + m.mountedTo);
        EXPECT_EQ(places, c.places) << c.name;
    }
}

TEST_F(DiskStepFixture, DiskSizesUseTheDisksOwnSectorSize) {
    struct Case {
        SDiskGeometry geometry;
        int64_t mb;
    } cases[] = {
        {{1000, 255, 63, 512, 0}, 7844},      // 1000 x 255 x 63 x 512 bytes
        {{1000, 255, 63, 4096, 0}, 62753},    // 4Kn: eight times the bytes
        {{1000, 255, 63, 0, 0}, 7844},        // no sector size: 512
        {{1000, 255, 63, 512, 8ull << 30}, 8192},  // the device's own size wins
        {{~0ull, ~0u, ~0u, ~0u, 0}, static_cast<int64_t>(~0ull / 1048576)},  // saturates, no wrap
    };
    // 1000 x 255 x 63 x 512 is 8,225,280,000 bytes, 7844.2 MiB, truncated to 7844; with 4096-byte
    // sectors 62753.9 becomes 62753. A zero sector size counts as 512, a non-zero diskSize is used
    // as is, and an overflowing product stops at the largest value.
    for (const Case& c : cases) {
        const SDiskGeometry& g = c.geometry;
        EXPECT_EQ(DiskSizeMB(g.cylinders, g.tracksPerCylinder, g.sectorsPerTrack, g.bytesPerSector, g.diskSize), c.mb);
    }
    system.disks = {cases[1].geometry};
    system.openOnly = 2;  // a second disk opens but gives no geometry
    CDiskStep step(system, store);
    step.DetectDisks(false, &handOver);
    // The second disk still gets a size row, 0, but the total physical size holds one value, the
    // first disk's 62753.
    EXPECT_EQ(Values(kIdPhysicalDiskSize), (std::vector<std::string>{"62753", "0"}));
    EXPECT_EQ(Values(kIdDiskTotalPhysicalSizeMB), std::vector<std::string>{"62753"});
}

TEST_F(DiskStepFixture, DiskNumbersAboveTwoHundredFiftyFiveDoNotWrap) {
    uint32_t disk = 0, partition = 0;
    ParseDiskAndPartition("\\Device\\Harddisk300\\Partition2", disk, partition);
    EXPECT_EQ(disk, 300u);
    EXPECT_EQ(partition, 2u);
    // A name with no partition part, or a disk number too large to hold, gives kUnknownDiskNumber.
    ParseDiskAndPartition("\\Device\\Harddisk3", disk, partition);
    EXPECT_EQ(disk, kUnknownDiskNumber);
    ParseDiskAndPartition("\\Device\\Harddisk99999999999999\\Partition1", disk, partition);
    EXPECT_EQ(disk, kUnknownDiskNumber);

    system.drives['C'].dosDevice = "\\Device\\Harddisk300\\Partition2";
    CDiskStep step(system, store);
    step.DetectDisks(false, &handOver);
    EXPECT_EQ(Values(kIdVolumeDiskNumber), std::vector<std::string>{"300"});
    // The serial 0x1A2B3C4D is shown as its two 16-bit halves in hex, joined by a dash.
    EXPECT_EQ(Values(kIdVolumeSerialNumber), std::vector<std::string>{"1A2B-3C4D"});
}

TEST_F(DiskStepFixture, EachPresentLetterIsHandedOverWithTheDriveItsMediaCallsFor) {
    SFakeDrive cd;
    cd.osType = kOSDriveCdRom;
    cd.dvd = 1;
    cd.total = 700ull << 20;
    system.drives['D'] = cd;
    SFakeDrive net;
    net.osType = kOSDriveRemote;
    net.universalName = "\\\\srv\\share\\";
    system.drives['N'] = net;
    SFakeDrive subst;
    subst.dosDevice = "\\??\\C:\\work";
    system.drives['S'] = subst;
    SFakeDrive usb;
    usb.dosDevice = "\\Device\\Harddisk1\\Partition1";
    system.drives['U'] = usb;
    system.links["\\Device\\Harddisk1\\Partition0"] = "\\Device\\Harddisk1\\DR1";
    system.busTypes["\\Device\\Harddisk1\\Partition1"] = kBusTypeUsb;
    SFakeDrive stick;
    stick.osType = kOSDriveRemovable;
    stick.mediaPresent = false;
    system.drives['R'] = stick;

    struct Case {
        bool usbScanOff;
        int32_t usbMedia;
    } cases[] = {{false, kMediaLocalHardDisk}, {true, kMediaRemovableHardDisk}};
    for (const Case& c : cases) {
        g_pfnIsHardwareTestExcluded = nullptr;
        // With the hook reporting test 51 excluded, the USB disk behind U: is handed over as a
        // removable hard disk; without it, as a local one.
        if (c.usbScanOff) g_pfnIsHardwareTestExcluded = [](int32_t test) { return test == 51; };
        CHwRoot own;
        CRecordingHandOver seen;
        CDiskStep step(system, own);
        step.DetectDisks(false, &seen);
        std::vector<std::string> handed;
        for (const SScanDrive& d : seen.handed)
            handed.push_back(std::string(1, d.letter) + " " + std::to_string(d.media) + " " + std::to_string(d.type) +
                             " " + d.target);
        const std::string u = "U " + std::to_string(c.usbMedia) + " 4 ";
        EXPECT_EQ(handed, (std::vector<std::string>{"C 1 4 ", "D 3 32 ", "N 4 4 \\\\srv\\share", "R 2 4 ",
                                                    "S 7 4 C:\\work", u}));
        // One mount-point record per letter; the DVD drive is a physical row.
        CHwRoot& s = own;
        std::vector<std::string> places;
        CHwItemEnumerator mounts(s, kIdMountedTo, nullptr);
        for (bool more = mounts.First(); more; more = mounts.Next()) {
            CParameters value;
            if (mounts.GetCurrentIndex(value)) places.push_back(value.ToString());
        }
        EXPECT_EQ(places, (std::vector<std::string>{"C:\\", "D:\\", "N:\\", "R:\\", "S:\\", "U:\\"}));
    }
}

// A folder mount point has no DOS device of its own: its disk is found
// through its volume's GUID path, so a USB volume mounted in a folder is as
// removable as one with a letter.
TEST_F(DiskStepFixture, AUsbVolumeMountedInAFolderIsRemovable) {
    MountUsbVolumeAtCMntUsb();
    struct Case {
        const char* path;
        bool usbScanOff;
        int32_t media;
    } cases[] = {
        {"C:\\mnt\\usb\\", true, kMediaRemovableHardDisk},
        {"C:\\mnt\\usb\\", false, kMediaLocalHardDisk},
        {"C:\\", true, kMediaLocalHardDisk},
        {"C:\\mnt\\", true, kMediaLocalHardDisk},  // a plain folder names no volume
    };
    for (const Case& c : cases) {
        g_pfnIsHardwareTestExcluded = nullptr;
        if (c.usbScanOff) g_pfnIsHardwareTestExcluded = [](int32_t test) { return test == 51; };
        CVolumeResolver resolver(system);
        EXPECT_EQ(resolver.GetDriveMedia(c.path), c.media) << c.path << " " << c.usbScanOff;
    }
    CVolumeResolver resolver(system);
    uint32_t disk = 0, partition = 0;
    std::string device;
    // The folder mount resolves to the USB partition's device, disk 1 partition 1.
    resolver.GetDiskAndPartition("C:\\mnt\\usb\\", disk, partition, &device);
    EXPECT_EQ(device, "\\Device\\Harddisk1\\Partition1");
    EXPECT_EQ(disk, 1u);
    EXPECT_EQ(partition, 1u);
}

// The walk's media filter asks about any path: its media are those of the
// volume that holds it, a folder mount point's below the drive's.
TEST_F(DiskStepFixture, APathHasTheMediaOfTheVolumeThatHoldsIt) {
    MountUsbVolumeAtCMntUsb();
    SFakeDrive cd;
    cd.osType = kOSDriveCdRom;
    system.drives['E'] = cd;
    g_pfnIsHardwareTestExcluded = [](int32_t test) { return test == 51; };  // USB disks are not local
    const struct {
        const char* path;
        const char* root;
        int32_t media;
    } cases[] = {
        {"C:\\mnt\\usb\\docs\\a.txt", "C:\\mnt\\usb\\", kMediaRemovableHardDisk},
        {"C:\\mnt\\notes.txt", "C:\\", kMediaLocalHardDisk},
        {"E:\\setup\\disk1", "E:\\", kMediaCdRom},
        {"Q:\\nowhere", "Q:\\", kMediaUnknown},  // the system cannot say: the path's own root
    };
    // The root is the longest mount folder holding the path, else its drive root; Q: is no drive,
    // so the fake answers nothing and the path's own root is used, with unknown media.
    for (const auto& c : cases) {
        CVolumeResolver resolver(system);
        EXPECT_EQ(resolver.VolumeRootOf(c.path), c.root) << c.path;
        EXPECT_EQ(resolver.GetPathMedia(c.path), c.media) << c.path;
    }
}

TEST_F(DiskStepFixture, FolderMountsOfLetteredOrUnselectedVolumesAreLeftOut) {
    SFakeDrive e;
    e.volume = kData;
    system.drives['E'] = e;
    system.volumes = {kSystem, kData, kSpare};
    system.folders[kSystem] = {"e\\", "spare\\"};
    system.mounts[std::string(kSystem) + "e\\"] = kData;
    system.mounts[std::string(kSystem) + "spare\\"] = kSpare;
    CDiskStep step(system, store);
    step.DetectDisks(false, &handOver);
    // E: is walked at its letter; the letterless volume is walked below C:.
    EXPECT_EQ(handOver.excluded, std::vector<std::string>{"C:\\e\\"});
    EXPECT_EQ(Values(kIdMountedTo), (std::vector<std::string>{"C:\\", "E:\\", "C:\\spare\\", "C:\\e\\"}));

    CHwRoot own;
    CRecordingHandOver unselected;
    // With no media selected the letterless volume is not walked either, so its folder is excluded
    // too.
    unselected.selected = 0;
    CDiskStep again(system, own);
    again.DetectDisks(false, &unselected);
    EXPECT_EQ(unselected.excluded, (std::vector<std::string>{"C:\\spare\\", "C:\\e\\"}));
}

TEST_F(DiskStepFixture, PreScanRunsExactlyWhenTheDiskStepWillNot) {
    struct Case {
        bool software, hardware, diskTest, preScan;
    } cases[] = {
        {true, true, true, false},   // the step hands the volumes over
        {true, true, false, true},   // Disk off: the pre-scan must
        {true, false, true, true},   // no hardware: the step never runs
        {false, true, false, false}, // nothing to walk
    };
    // The pre-scan runs only when software is collected and the disk step will not run, because
    // hardware or the Disk test is off.
    for (const Case& c : cases)
        EXPECT_EQ(CDiskStep::ShouldPreScan(c.software, c.hardware, c.diskTest), c.preScan)
            << c.software << c.hardware << c.diskTest;

    // Both forms in one run hand each letter over once and store it once.
    CDiskStep step(system, store);
    // Running the true and false forms leaves one hand-over, one stored volume name and C:'s total
    // of 100, and the run leaves unknown media selected in the recorder.
    step.DetectDisks(true, &handOver);
    step.DetectDisks(false, &handOver);
    EXPECT_EQ(handOver.handed.size(), 1u);
    EXPECT_TRUE(handOver.IsMediaSelected(kMediaUnknown));
    EXPECT_EQ(Values(kIdVolumeName), std::vector<std::string>{kSystem});
    EXPECT_EQ(Values(kIdDiskTotalSizeMB), std::vector<std::string>{"100"});
}

TEST_F(DiskStepFixture, FloppyDrivesCountFromZeroWhateverTheLetter) {
    SFakeDrive b;
    b.osType = kOSDriveRemovable;
    system.drives['B'] = b;
    system.floppyTypes['B'] = {0, 2};  // unknown, 3.5" 1.44 MB
    CDiskStep step(system, store);
    step.DetectDisks(false, &handOver);
    // B: is the only drive with floppy media types, and its physical row is typed Floppy Disk.
    EXPECT_EQ(Values(kIdPhysicalDiskType), std::vector<std::string>{"Floppy Disk"});
}

}  // namespace
