/*
 * Detects physical disks, drive letters and volumes, writes them as rows of the hardware store,
 * and hands each present drive letter over to a software scan. DetectDisks sets the order: hard
 * and floppy disks unless volumesOnly, then, only on the first call, the 32 drive slots, CD/DVD
 * rows, the mount-point rows, folder exclusions, one row and hand-over per present letter, the
 * boot disk and the totals. Drive info per letter is cached in m_Cache under two bit masks, and
 * the mount-point list is built once and shared by GetMountPoints and ExcludeMountPoints.
 * CVolumeResolver turns a path into an NT device name, disk and partition numbers, bus type and
 * media, asking IStorageSystem each time.
 */
#include "detect/storage/DiskStep.h"

#include <cctype>
#include <cstdio>
#include <set>
#include <utility>

#include "core/HwIndex.h"
#include "core/HwItemEnumerator.h"
#include "core/HwRoot.h"
#include "core/OSUtils.h"
#include "core/Parameters.h"
#include "core/PathHelpers.h"
#include "core/ScanLogger.h"
#include "core/ScanThrottle.h"
#include "core/TextHelpers.h"
#include "detect/storage/StorageHandOver.h"

namespace {

// Attribute identifiers for the store: physical-disk rows go under one kIdPhysicalDiskData
// instance, volume rows under kIdMountPoints instances, and the boot disk and totals at the root
// (null index).
constexpr int32_t kIdPhysicalDiskData = 0x1404;
constexpr int32_t kIdPhysicalDiskSize = 0x1405;
constexpr int32_t kIdPhysicalDiskNumber = 0x1406;
constexpr int32_t kIdPhysicalDiskCylinders = 0x1407;
constexpr int32_t kIdPhysicalDiskHeads = 0x1408;
constexpr int32_t kIdPhysicalDiskSectors = 0x1409;
constexpr int32_t kIdPhysicalDiskType = 0x140A;
constexpr int32_t kIdMountPoints = 0x140B;
constexpr int32_t kIdVolumeName = 0x1057;
constexpr int32_t kIdVolumeDevice = 0x1058;
constexpr int32_t kIdVolumeLabel = 0x1059;
constexpr int32_t kIdVolumeType = 0x105A;
constexpr int32_t kIdVolumeMedia = 0x105B;
constexpr int32_t kIdVolumeTotalSize = 0x105C;
constexpr int32_t kIdVolumeFreeSpace = 0x105D;
constexpr int32_t kIdMountedTo = 0x105E;
constexpr int32_t kIdVolumeDiskNumber = 0x140D;
constexpr int32_t kIdVolumePartitionNumber = 0x140E;
constexpr int32_t kIdVolumeSerialNumber = 0x16B7;
constexpr int32_t kIdBootDisk = 0x141F;
constexpr int32_t kIdDiskTotalSizeMB = 0x1750;
constexpr int32_t kIdDiskTotalFreeMB = 0x1751;
constexpr int32_t kIdDiskTotalPhysicalSizeMB = 0x17A4;

// hwPhysicalDiskType values.
enum : int32_t { kPhysicalFloppy = 0, kPhysicalFixed = 1, kPhysicalCdRom = 2, kPhysicalDvdRom = 3 };

// A DosDeviceTarget answer that starts with kDosDevicesPrefix marks a subst drive, and the rest of
// it is the target; kVolumePrefix marks a volume GUID path.
const char kVolumePrefix[] = "\\\\?\\Volume";
const char kDosDevicesPrefix[] = "\\??\\";

// 'C' gives "C:\", the form used to look up slots, rows and drive types.
std::string LetterRoot(char letter) { return std::string(1, letter) + ":\\"; }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Drops one trailing separator only: "C:\" becomes "C:", the form DosDeviceTarget and the "\\.\X:"
// device names need.
std::string WithoutTrailingSeparator(std::string text) {
    if (EndsWithPathSeparator(text)) text.pop_back();
    return text;
}

// "C:": a name QueryDosDevice answers for.
bool IsDriveLetterName(const std::string& name) {
    return name.size() == 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
}

std::string WithTrailingSeparator(std::string text) {
    if (!EndsWithPathSeparator(text)) text += '\\';
    return text;
}

// "C:\" and "C:/" are drive roots; "C:\Mnt" is lettered but not a root, which is how
// ExcludeMountPoints tells folder mount points from letters.
bool IsDriveRoot(const std::string& place) { return place.size() == 3 && place[1] == ':' && IsSeparator(place[2]); }

bool IsLetteredPlace(const std::string& place) {
    return place.size() >= 2 && place[1] == ':' && std::isalpha(static_cast<unsigned char>(place[0]));
}

// The decimal number right after the first occurrence of word; false when
// the word is missing or no digit follows.
bool NumberAfter(const std::string& text, const char* word, uint32_t& number) {
    // Example: in "\Device\Harddisk3\Partition12", "Harddisk" yields 3 and "Partition" yields 12;
    // in "\Device\HarddiskVolume2" the first "Harddisk" is followed by 'V', so the result is
    // false.
    const size_t at = text.find(word);
    if (at == std::string::npos) return false;
    size_t i = at + std::char_traits<char>::length(word);
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    uint64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        // Checked after each digit, so the 64-bit accumulator cannot overflow and the cast below
        // cannot truncate; a longer run counts as no number.
        if (value > 0xFFFFFFF0u) return false;
    }
    number = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

// Bookkeeping kept at the same index as m_MountPoints: parent is an index into it, depth counts
// folder nesting from a top-level entry (0), and walk false means the entry's own folder mount
// points are not enumerated.
struct CDiskStep::SMountMeta {
    int32_t parent = -1;  // the element whose walk placed this one
    int32_t depth = 0;
    bool walk = true;
};

// Eight zero-padded hex digits split in two halves: 0x1A2B3C4D gives "1A2B-3C4D"; the 16-byte
// buffer holds the eight digits and the terminator.
std::string FormatVolumeSerial(uint32_t serial) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(serial));
    return std::string(text, 4) + "-" + std::string(text + 4, 4);
}

// A reported diskSize wins; otherwise cylinders × heads × sectors × bytes per sector, with 512
// when bytesPerSector is 0. Example: 1000 × 255 × 63 × 512 = 8,225,280,000 bytes, then converted
// by BytesToMB.
int64_t DiskSizeMB(uint64_t cylinders, uint32_t heads, uint32_t sectors, uint32_t bytesPerSector,
                   uint64_t diskSize) {
    if (diskSize) return BytesToMB(diskSize);
    const uint64_t sectorBytes = bytesPerSector ? bytesPerSector : 512;
    // Hostile geometries must not wrap: the product saturates.
    uint64_t bytes = cylinders;
    for (uint64_t factor : {uint64_t{heads}, uint64_t{sectors}, sectorBytes})
        if (__builtin_mul_overflow(bytes, factor, &bytes)) return BytesToMB(UINT64_MAX);
    return BytesToMB(bytes);
}

// Both outputs stay kUnknownDiskNumber unless both numbers are found:
// "\Device\Harddisk0\Partition1" gives 0 and 1, "\Device\Harddisk0\DR0" gives neither.
void ParseDiskAndPartition(const std::string& device, uint32_t& disk, uint32_t& partition) {
    disk = partition = kUnknownDiskNumber;
    uint32_t d = 0, p = 0;
    if (!NumberAfter(device, "Harddisk", d)) return;
    if (!NumberAfter(device, "Partition", p)) return;
    disk = d;
    partition = p;
}

// The resolver asks the same IStorageSystem as the step.
CDiskStep::CDiskStep(IStorageSystem& system, CHwRoot& store) : m_System(system), m_Resolver(system), m_Store(store) {}

CDiskStep::~CDiskStep() = default;

void CDiskStep::DetectDisks(bool volumesOnly, IStorageHandOver* handOver) {
    // Slots are local, so each call starts with every slot absent; only the drive-info cache
    // carries over between calls.
    CDriveSlot slots[kSlotCount];
    // All physical rows share this one instance; each row ends with IncrementLast, so hard disks,
    // floppies and CD/DVD rows follow one another in it. Without it nothing, volumes included, is
    // stored.
    std::unique_ptr<CHwIndex> disk = m_Store.NewInstance(kIdPhysicalDiskData, nullptr);
    if (!disk) return;
    if (!volumesOnly) {
        GetHardDisks(*disk);
        GetFloppyDisks(*disk);
    } else if (handOver) {
        // The pre-scan form selects the unknown media so that ExcludeMountPoints and the hand-over
        // treat such volumes as selected.
        handOver->SelectMedia(kMediaUnknown);
    }
    // The volumes, CD rows included, are stored and handed over only once.
    if (m_VolumesDone) return;
    // Set before the work, so a later call of either form returns here even if part of the volume
    // work stored nothing.
    m_VolumesDone = true;
    GetOtherDrives(slots);
    // CD and DVD slots only get a type row, no number, size or geometry.
    for (const CDriveSlot& slot : slots) {
        if (slot.type != kDriveCdRom && slot.type != kDriveDvdRom) continue;
        m_Store.AddEnum(kIdPhysicalDiskType, disk.get(), slot.type == kDriveCdRom ? kPhysicalCdRom : kPhysicalDvdRom);
        disk->IncrementLast();
    }
    // GetMountPoints must come before OrganiseVolumes, which looks up kIdMountedTo rows by "X:\"
    // and reuses them instead of making a second row for the same letter.
    GetMountPoints();
    if (handOver) ExcludeMountPoints(*handOver);
    OrganiseVolumes(slots, handOver);
    const std::string bootDir = m_System.GetBootDir();
    // First character of the boot directory plus ":"; an empty boot directory gives " :".
    m_Store.AddString(kIdBootDisk, nullptr, std::string(1, bootDir.empty() ? ' ' : bootDir[0]) + ":");
    // Last, because it sums the volume rows written by GetMountPoints and OrganiseVolumes.
    AddDiskTotals();
}

void CDiskStep::GetHardDisks(CHwIndex& disk) {
    LogMsg("msg_hwHardDisks");
    uint32_t count = 0;
    while (count < kMaxPhysicalDisks && m_System.OpenPhysicalDrive(count)) ++count;
    int64_t total = 0;
    for (uint32_t n = 0; n < count; ++n) {
        SDiskGeometry geometry;
        const bool known = m_System.GetDiskGeometry(n, geometry);
        // A disk whose geometry cannot be read still gets a row, with size 0.
        AddPhysicalDisk(n, kPhysicalFixed, known ? &geometry : nullptr, disk);
        if (known)
            total += DiskSizeMB(geometry.cylinders, geometry.tracksPerCylinder, geometry.sectorsPerTrack,
                                geometry.bytesPerSector, geometry.diskSize);
        CScanThrottle::Pause(kThrottleDetectionItem);
    }
    // The physical total is written only when some size was known.
    if (total != 0) m_Store.AddInt(kIdDiskTotalPhysicalSizeMB, nullptr, total);
}

void CDiskStep::AddPhysicalDisk(uint32_t number, int32_t type, const SDiskGeometry* geometry, CHwIndex& disk) {
    m_Store.AddEnum(kIdPhysicalDiskType, &disk, type);
    m_Store.AddInt(kIdPhysicalDiskNumber, &disk, number);
    if (type == kPhysicalFixed) {
        int64_t size = 0;
        // Geometry rows only when all three counts are non-zero; cylinders and heads are stored as
        // highest index and sectors as a count: 1024, 255, 63 are stored as 1023, 254, 63.
        if (geometry && geometry->cylinders && geometry->tracksPerCylinder && geometry->sectorsPerTrack) {
            m_Store.AddInt(kIdPhysicalDiskCylinders, &disk, static_cast<int64_t>(geometry->cylinders - 1));
            m_Store.AddInt(kIdPhysicalDiskHeads, &disk, geometry->tracksPerCylinder - 1);
            m_Store.AddInt(kIdPhysicalDiskSectors, &disk, geometry->sectorsPerTrack);
        }
        // The size is still computed when a count is zero, since a reported diskSize alone is
        // enough.
        if (geometry)
            size = DiskSizeMB(geometry->cylinders, geometry->tracksPerCylinder, geometry->sectorsPerTrack,
                              geometry->bytesPerSector, geometry->diskSize);
        m_Store.AddInt(kIdPhysicalDiskSize, &disk, size);
    }
    disk.IncrementLast();
}

// True when any media type code the system reports for the letter is one of the listed values; a
// failed query or an empty list gives false.
bool CDiskStep::IsFloppyDrive(char letter) {
    std::vector<uint32_t> types;
    if (!m_System.GetFloppyMediaTypes(letter, types)) return false;
    for (uint32_t type : types)
        if (type == 1 || type == 2 || type == 3 || type == 5 || type == 6) return true;
    return false;
}

void CDiskStep::GetFloppyDisks(CHwIndex& disk) {
    LogMsg("msg_hwd_GetFloppyDisks");
    const uint32_t drives = m_System.GetLogicalDrives();
    uint32_t count = 0;
    // Only A and B (bits 0 and 1 of the logical-drive mask) are checked; rows are numbered 0 up to
    // count, so a floppy at B alone gets number 0.
    for (uint32_t i = 0; i < 2; ++i)
        if ((drives & (1u << i)) && IsFloppyDrive(static_cast<char>('A' + i))) ++count;
    for (uint32_t n = 0; n < count; ++n) AddPhysicalDisk(n, kPhysicalFloppy, nullptr, disk);
}

void CDiskStep::GetOtherDrives(CDriveSlot slots[kSlotCount]) {
    LogMsg("msg_hwOtherDrives");
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        CDriveSlot& slot = slots[i];
        CDriveInfo info;
        // Slot i is letter 'A'+i; cached answers are used, so the mount-point list and the slots
        // see the same drive data.
        if (slot.present || !GetDriveInfo(i, info, true)) continue;
        slot.present = true;
        // Slots keep no kDriveOther: it becomes device-driven here, while mount-point rows refine
        // it to NTFS or FAT in GetMountPoints.
        slot.type = info.type == kDriveOther ? kDriveDeviceDriven : info.type;
        slot.media = info.media;
        slot.label = info.label;
        slot.target = info.target;
        slot.letter = static_cast<char>('A' + i);
        slot.totalBytes = info.totalBytes;
        slot.freeBytes = info.freeBytes;
    }
}

// m_LookedUp marks letters asked once and m_Valid those that existed; with useCache a repeated
// call answers from m_Cache without asking the system, without it the letter is asked again and
// the cache overwritten.
bool CDiskStep::GetDriveInfo(uint32_t index, CDriveInfo& info, bool useCache) {
    if (index >= kSlotCount) return false;
    const uint32_t bit = 1u << index;
    if (useCache && (m_LookedUp & bit)) {
        if (m_Valid & bit) info = m_Cache[index];
        return (m_Valid & bit) != 0;
    }
    m_LookedUp |= bit;
    // A letter missing from the logical-drive mask returns false and leaves info untouched.
    if (!(m_System.GetLogicalDrives() & bit)) return false;
    FillDriveInfo(LetterRoot(static_cast<char>('A' + index)), info);
    m_Cache[index] = info;
    m_Valid |= bit;
    return true;
}

void CDiskStep::FillDriveInfo(const std::string& root, CDriveInfo& info) {
    // Reset first; fsInitial 'I' means no file system was read, and volume GUID paths leave letter
    // at 0.
    info = CDriveInfo();
    if (root.size() >= 2 && root[1] == ':') info.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(root[0])));
    info.fsInitial = 'I';
    info.media = kMediaUnknown;
    info.type = kDriveUnsupported;
    info.diskNumber = info.partitionNumber = kUnknownDiskNumber;
    const uint32_t osType = m_System.DriveTypeOf(root);
    switch (osType) {
        case kOSDriveRemovable:
            // Removable A and B count as FAT floppies, any other removable letter as a removable
            // hard disk.
            if (info.letter == 'A' || info.letter == 'B') {
                info.media = kMediaFloppy;
                info.type = kDriveFat;
            } else {
                info.media = kMediaRemovableHardDisk;
                info.type = kDriveOther;
            }
            // Every removable root but A, letterless ones included, is resolved; a found disk
            // number makes even B a removable hard disk.
            if (info.letter != 'A') {
                m_Resolver.GetDiskAndPartition(root, info.diskNumber, info.partitionNumber, nullptr);
                if (info.diskNumber != kUnknownDiskNumber) {
                    info.media = kMediaRemovableHardDisk;
                    info.type = kDriveOther;
                }
            }
            break;
        case kOSDriveFixed:
            info.media = kMediaLocalHardDisk;
            // A fixed disk on a USB bus counts as removable unless the local USB disk scan
            // parameter is on.
            if (!IsLocalUsbDiskScanEnabled() && m_Resolver.GetDiskInterfaceType(root) == kBusTypeUsb)
                info.media = kMediaRemovableHardDisk;
            info.type = kDriveOther;
            m_Resolver.GetDiskAndPartition(root, info.diskNumber, info.partitionNumber, nullptr);
            break;
        case kOSDriveRemote:
            info.media = kMediaNetwork;
            info.type = kDriveDeviceDriven;
            // Network drives keep their universal path without a trailing separator as target.
            info.target = WithoutTrailingSeparator(GetUniversalPath(root));
            break;
        case kOSDriveCdRom:
            info.media = kMediaCdRom;
            info.type = kDriveCdRom;
            CheckDvdDrive(root, info);
            break;
        case kOSDriveRamDisk:
            info.media = kMediaMemory;
            info.type = kDriveDeviceDriven;
            break;
        default: break;
    }
    std::string target;
    // A subst drive overrides whatever media, type and target the drive type gave.
    if (IsSubstDrive(info.letter, target)) {
        info.media = kMediaSubst;
        info.type = kDriveDeviceDriven;
        info.target = target;
    }
    // A removable letter with no media stops here: no label, file system, serial or sizes, and
    // fsInitial stays 'I'.
    if (osType == kOSDriveRemovable && info.letter && !m_System.IsMediaPresent(info.letter)) return;
    uint32_t serial = 0;
    // A successful query with an empty file-system name counts as failure, so fsInitial never
    // comes from an empty string.
    if (m_System.VolumeInformation(root, info.label, info.fileSystem, serial) && !info.fileSystem.empty()) {
        info.fsInitial = info.fileSystem[0];
        info.serialNumber = serial;
    } else {
        info.label.clear();
        info.fileSystem.clear();
        info.fsInitial = 'I';
    }
    // Sizes are asked only when a file system was read; otherwise both stay at their reset value.
    if (info.fsInitial != 'I') m_System.GetDiskSpace(root, info.totalBytes, info.freeBytes);
}

bool CDiskStep::IsSubstDrive(char letter, std::string& target) {
    target.clear();
    if (letter == 0) return false;
    const std::string device = m_System.DosDeviceTarget(std::string(1, letter) + ":");
    if (device.compare(0, 4, kDosDevicesPrefix) != 0) return false;
    target = device.substr(4);
    return true;
}

void CDiskStep::CheckDvdDrive(const std::string& root, CDriveInfo& info) {
    if (info.type != kDriveCdRom) return;
    const std::string device =
        info.letter ? std::string("\\\\.\\") + info.letter + ":" : WithoutTrailingSeparator(root);
    const int32_t dvd = m_System.IsDvdDevice(device);
    if (dvd == 1) info.type = kDriveDvdRom;
    // 1 means DVD; any other non-negative answer is final, while a negative one falls back to the
    // device map for a lettered drive.
    if (dvd >= 0 || !info.letter) return;
    const std::string ntDevice = m_System.DosDeviceTarget(std::string(1, info.letter) + ":");
    if (!ntDevice.empty() && m_System.IsDvdInDeviceMap(ntDevice)) info.type = kDriveDvdRom;
}

std::string CDiskStep::GetUniversalPath(const std::string& path) {
    // Only "X:" followed by at least one character is converted; other paths, UNC ones included,
    // come back unchanged.
    if (path.size() >= 3 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
        return m_System.GetUniversalName(path);
    return path;
}

// Same mapping as FillDriveInfo, except that every removable volume, A and B included, counts as a
// removable hard disk.
int32_t CVolumeResolver::GetDriveMedia(const std::string& volumeRoot) {
    switch (m_System.DriveTypeOf(volumeRoot)) {
        case kOSDriveRemovable: return kMediaRemovableHardDisk;
        case kOSDriveFixed:
            if (!IsLocalUsbDiskScanEnabled() && GetDiskInterfaceType(volumeRoot) == kBusTypeUsb)
                return kMediaRemovableHardDisk;
            return kMediaLocalHardDisk;
        case kOSDriveRemote: return kMediaNetwork;
        case kOSDriveCdRom: return kMediaCdRom;
        case kOSDriveRamDisk: return kMediaMemory;
        default: return kMediaUnknown;
    }
}

int32_t CVolumeResolver::GetPathMedia(const std::string& path) { return GetDriveMedia(VolumeRootOf(path)); }

std::string CVolumeResolver::VolumeRootOf(const std::string& path) {
    // The system's answer first, then the path's own root, then the path itself; WithPathSeparator
    // appends the separator in each case.
    const std::string root = m_System.VolumePathName(path);
    if (!root.empty()) return WithPathSeparator(root);
    const std::string given = GetPathRoot(path);
    return WithPathSeparator(given.empty() ? path : given);
}

uint32_t CVolumeResolver::GetDiskInterfaceType(const std::string& path) {
    LogDebug("%s: Getting Disk Interface type for %s", "GetDiskInterfaceType", path.c_str());
    uint32_t disk = 0, partition = 0;
    std::string device;
    GetDiskAndPartition(path, disk, partition, &device);
    // Returns 0 when the path resolves to no device.
    if (device.empty()) return 0;
    return m_System.GetStorageBusType(device);
}

void CVolumeResolver::GetDiskAndPartition(const std::string& path, uint32_t& disk, uint32_t& partition,
                                    std::string* ntDevice) {
    const std::string p = WithoutTrailingSeparator(path);
    std::string device;
    // Three forms: a volume GUID path goes through its symbolic link, "C:" through
    // DosDeviceTarget, and anything else through the volume mounted at that folder.
    if (p.compare(0, sizeof kVolumePrefix - 1, kVolumePrefix) == 0) {
        device = GetVolumeDevice(p);
    } else if (IsDriveLetterName(p)) {
        device = m_System.DosDeviceTarget(p);
    } else {
        // A folder mount point has no DOS device: its volume's GUID path names the device.
        const std::string volume = m_System.GetVolumeNameForMountPoint(WithTrailingSeparator(p));
        if (volume.compare(0, sizeof kVolumePrefix - 1, kVolumePrefix) == 0) device = GetVolumeDevice(volume);
    }
    // Without this step a device such as "\Device\HarddiskVolume2" would leave both numbers
    // unknown, because "Harddisk" is followed by 'V'.
    MapVolumeToPartition(device);
    if (ntDevice) *ntDevice = device;
    ParseDiskAndPartition(device, disk, partition);
}

std::string CVolumeResolver::GetVolumeDevice(const std::string& volume) {
    if (volume.size() < 4) return std::string();
    return m_System.QuerySymbolicLink("\\??" + WithoutTrailingSeparator(volume).substr(3));
}

void CVolumeResolver::MapVolumeToPartition(std::string& device) {
    // Only volume-style devices are rewritten; a device with no match among the partition links
    // stays as it was.
    if (device.find("Volume") == std::string::npos) return;
    for (uint32_t d = 0; d < kMaxPhysicalDisks; ++d) {
        bool firstEmpty = false;
        for (uint32_t p = 0; p < kMaxPartitions; ++p) {
            const std::string name = "\\Device\\Harddisk" + std::to_string(d) + "\\Partition" + std::to_string(p);
            const std::string target = m_System.QuerySymbolicLink(name);
            if (target.empty()) {
                // A disk's probing stops at its first missing partition link; a disk whose
                // partition 0 link is missing ends the whole search.
                firstEmpty = p == 0;
                break;
            }
            if (target == device) {
                device = name;
                return;
            }
        }
        if (firstEmpty) return;
    }
}

const std::vector<CMountPointInfo>& CDiskStep::GetMountPointList() {
    // The flag is set before building, so the list is built once per object and later calls return
    // it as it stands, even empty.
    if (!m_ListBuilt) {
        m_ListBuilt = true;
        BuildMountPointList();
    }
    return m_MountPoints;
}

void CDiskStep::BuildMountPointList() {
    const std::vector<std::string> volumes = m_System.GetVolumes();
    if (volumes.empty()) return;
    for (const std::string& volume : volumes) {
        // The cap is checked before each volume, not before each entry, so a volume with several
        // roots is added whole.
        if (m_MountPoints.size() >= kMaxMountPoints) break;
        AddVolumeMountPoints(volume);
    }
    AddNestedMountPoints();
}

void CDiskStep::AddVolumeMountPoints(const std::string& volume) {
    std::vector<std::string> roots;
    // Drive roots mapped to this volume, each listed once; the first one decides which slot's
    // cached drive info is used.
    for (const std::string& root : m_System.DriveRoots()) {
        if (m_System.GetVolumeNameForMountPoint(root) != volume) continue;
        bool listed = false;
        for (const std::string& r : roots) listed = listed || r == root;
        if (!listed) roots.push_back(root);
    }
    CDriveInfo record;
    const bool lettered = !roots.empty() && std::isalpha(static_cast<unsigned char>(roots[0][0]));
    const uint32_t index = lettered ? static_cast<uint32_t>(std::toupper(static_cast<unsigned char>(roots[0][0])) - 'A') : 0;
    // A letterless volume, or a letter with no cached info, is filled from its first root or its
    // volume GUID path; all entries of the volume share this record and device.
    if (!lettered || !GetDriveInfo(index, record, true)) FillDriveInfo(roots.empty() ? volume : roots[0], record);
    std::string device = m_Resolver.GetVolumeDevice(volume);
    m_Resolver.MapVolumeToPartition(device);
    // A volume with no letter gets one entry with an empty place, which AddNestedMountPoints may
    // later fill in.
    if (roots.empty()) roots.push_back(std::string());
    for (const std::string& root : roots) {
        CMountPointInfo info;
        info.drive = record;
        info.mountedTo = root;
        info.volumeName = volume;
        info.volumeDevice = device;
        m_MountPoints.push_back(std::move(info));
        // Meta is pushed with each entry to keep both vectors at the same indexes.
        m_MountMeta.push_back(SMountMeta());
    }
}

int32_t CDiskStep::FindMountPointByVolumeName(const std::string& volume) {
    std::string name = volume;
    // Up to four lookups, each following GetVolumeNameForMountPoint to another name; an empty or
    // unchanged answer ends the search, and -1 means no entry matched.
    for (int32_t attempt = 0; attempt < 4 && !name.empty(); ++attempt) {
        for (size_t i = 0; i < m_MountPoints.size(); ++i)
            if (m_MountPoints[i].volumeName == name) return static_cast<int32_t>(i);
        const std::string next = m_System.GetVolumeNameForMountPoint(name);
        if (next.empty() || next == name) break;
        name = next;
    }
    return -1;
}

bool CDiskStep::IsAncestorVolume(int32_t element, const std::string& volume) const {
    // Follows parents from element itself upward; the step bound ends the walk even if parents
    // form a cycle.
    for (int32_t i = element, steps = 0; i >= 0 && steps <= kMaxMountDepth + 1; i = m_MountMeta[i].parent, ++steps)
        if (m_MountPoints[i].volumeName == volume) return true;
    return false;
}

// Folder mount points, each (volume, place) once: a volume met again inside
// itself is listed at that place but not walked again, and the depth is bounded.
void CDiskStep::AddNestedMountPoints() {
    // Seeded with every top-level (volume, place) pair, so a folder that only restates a known
    // place adds nothing.
    std::set<std::pair<std::string, std::string>> seen;
    for (const CMountPointInfo& info : m_MountPoints) seen.emplace(info.volumeName, info.mountedTo);
    // The size is read on each pass, so entries appended below are walked in turn.
    for (size_t i = 0; i < m_MountPoints.size(); ++i) {
        // A volume with several roots appears in consecutive entries and is walked only at the
        // first of them.
        if (i > 0 && m_MountPoints[i].volumeName == m_MountPoints[i - 1].volumeName) continue;
        if (!m_MountMeta[i].walk || m_MountMeta[i].depth >= kMaxMountDepth) continue;
        const std::string walkedVolume = m_MountPoints[i].volumeName;
        for (const std::string& folder : m_System.GetVolumeMountPoints(walkedVolume)) {
            if (m_MountPoints.size() >= kMaxMountPoints) return;
            const std::string full = walkedVolume + folder;
            const int32_t e = FindMountPointByVolumeName(m_System.GetVolumeNameForMountPoint(full));
            if (e < 0) continue;
            const std::string& base = m_MountPoints[i].mountedTo;
            // The folder is relative to the walked volume: base "C:\" and folder "Mnt\Data\" give
            // "C:\Mnt\Data\"; an entry with no place uses the volume GUID path instead.
            const std::string place = base.empty() ? full : base + folder;
            const std::string volume = m_MountPoints[e].volumeName;
            if (!seen.emplace(volume, place).second) continue;
            SMountMeta meta;
            meta.parent = static_cast<int32_t>(i);
            meta.depth = m_MountMeta[i].depth + 1;
            meta.walk = !IsAncestorVolume(static_cast<int32_t>(i), volume);
            // A letterless entry with no place is moved to this place instead of copied; its
            // (volume, "") pair leaves seen, and an entry the loop has already passed (e ≤ i) is
            // not marked for walking.
            if (m_MountPoints[e].drive.letter == 0 && m_MountPoints[e].mountedTo.empty()) {
                seen.erase({volume, std::string()});
                m_MountPoints[e].mountedTo = place;
                m_MountMeta[e].parent = meta.parent;
                m_MountMeta[e].depth = meta.depth;
                m_MountMeta[e].walk = meta.walk && static_cast<size_t>(e) > i;
                continue;
            }
            // Otherwise the target volume's entry is copied with the new place and the new parent
            // and depth.
            CMountPointInfo copy = m_MountPoints[e];
            copy.mountedTo = place;
            m_MountPoints.push_back(std::move(copy));
            m_MountMeta.push_back(meta);
        }
    }
}

void CDiskStep::GetMountPoints() {
    LogMsg("msg_hwd_GetMountPoints");
    GetMountPointList();
    for (size_t i = 0; i < m_MountPoints.size(); ++i) {
        CMountPointInfo& info = m_MountPoints[i];
        CDriveInfo& d = info.drive;
        std::unique_ptr<CHwIndex> item = m_Store.NewInstance(kIdMountPoints, nullptr);
        // A failed instance stops the remaining rows; those already written stay.
        if (!item) return;
        const CHwIndex& index = *item;
        m_Store.AddString(kIdVolumeName, &index, info.volumeName);
        m_Store.AddString(kIdVolumeDevice, &index, info.volumeDevice);
        m_Store.AddString(kIdVolumeLabel, &index, d.label);
        // d is a reference into the list, so the NTFS or FAT refinement also shows to later
        // readers of GetMountPointList.
        if (d.type == kDriveOther && d.fileSystem == "NTFS") d.type = kDriveNtfs;
        if (d.type == kDriveOther && d.fileSystem == "FAT") d.type = kDriveFat;
        m_Store.AddEnum(kIdVolumeType, &index, d.type);
        m_Store.AddEnum(kIdVolumeMedia, &index, d.media);
        m_Store.AddInt(kIdVolumeTotalSize, &index, BytesToMB(d.totalBytes));
        m_Store.AddInt(kIdVolumeFreeSpace, &index, BytesToMB(d.freeBytes));
        m_Store.AddString(kIdMountedTo, &index, info.mountedTo);
        m_Store.AddInt(kIdVolumeDiskNumber, &index, d.diskNumber);
        m_Store.AddInt(kIdVolumePartitionNumber, &index, d.partitionNumber);
        // A serial of 0 writes no serial row.
        if (d.serialNumber != 0) m_Store.AddString(kIdVolumeSerialNumber, &index, FormatVolumeSerial(d.serialNumber));
    }
}

void CDiskStep::ExcludeMountPoints(IStorageHandOver& handOver) {
    const std::vector<CMountPointInfo>& list = GetMountPointList();
    std::vector<bool> considered(list.size(), false);
    for (size_t k = 0; k < list.size(); ++k) {
        const std::string& place = list[k].mountedTo;
        // Only folder places on lettered volumes, such as "C:\Mnt", are judged; roots and
        // letterless places are skipped.
        if (!IsLetteredPlace(place) || IsDriveRoot(place)) continue;
        considered[k] = true;
        bool decided = false, excluded = false;
        for (size_t j = 0; j < list.size() && !decided; ++j) {
            if (j == k || !EqualNoCase(list[j].volumeName, list[k].volumeName)) continue;
            // A volume also reachable at a drive root, or at a folder judged earlier, is excluded
            // here. Example: a volume at "D:\" and "C:\Mnt\V" has "C:\Mnt\V" excluded.
            if (considered[j] || IsDriveRoot(list[j].mountedTo)) decided = excluded = true;
        }
        // Otherwise the place is excluded only when its media is not selected in the hand-over.
        if (!decided) excluded = !handOver.IsMediaSelected(list[k].drive.media);
        if (excluded) handOver.ExcludeDirectory(place);
    }
}

void CDiskStep::RefineDriveSlot(CDriveSlot& slot) {
    if (slot.media == kMediaNetwork)
        slot.target = WithoutTrailingSeparator(GetUniversalPath(slot.letter ? LetterRoot(slot.letter) : slot.target));
    CDriveInfo info;
    // The label comes from the cached drive info, so it matches what GetMountPoints wrote for the
    // same letter.
    if (slot.letter && GetDriveInfo(static_cast<uint32_t>(slot.letter - 'A'), info, true)) slot.label = info.label;
    CScanThrottle::Pause(kThrottleDetectionItem);
}

void CDiskStep::OrganiseVolumes(CDriveSlot slots[kSlotCount], IStorageHandOver* handOver) {
    LogMsg("msg_hwd_OrganiseVolumes");
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        CDriveSlot& slot = slots[i];
        if (!slot.present) continue;
        RefineDriveSlot(slot);
        const std::string root = LetterRoot(slot.letter);
        std::unique_ptr<CHwIndex> item;
        CHwItemEnumerator mounts(m_Store, kIdMountedTo, nullptr);
        // Reuses a row GetMountPoints wrote for "X:\"; only when none exists is a new row made
        // from the slot.
        for (bool more = mounts.First(); more && !item; more = mounts.Next()) {
            CParameters value;
            std::unique_ptr<CHwIndex> index = mounts.GetCurrentIndex(value);
            if (index && value.ToString() == root) item = std::move(index);
        }
        if (!item) {
            item = m_Store.NewInstance(kIdMountPoints, nullptr);
            if (!item) continue;
            m_Store.AddString(kIdMountedTo, item.get(), root);
            m_Store.AddString(kIdVolumeLabel, item.get(), slot.label);
            m_Store.AddInt(kIdVolumeTotalSize, item.get(), BytesToMB(slot.totalBytes));
            m_Store.AddInt(kIdVolumeFreeSpace, item.get(), BytesToMB(slot.freeBytes));
            m_Store.AddEnum(kIdVolumeMedia, item.get(), slot.media);
            m_Store.AddEnum(kIdVolumeType, item.get(), slot.type);
            m_Store.AddString(kIdVolumeDevice, item.get(), slot.target);
            // Such a row has no volume GUID path, so the root doubles as its volume name.
            m_Store.AddString(kIdVolumeName, item.get(), root);
        }
        if (!handOver) continue;
        SScanDrive drive;
        drive.letter = slot.letter;
        drive.media = slot.media;
        drive.type = slot.type;
        drive.totalBytes = slot.totalBytes;
        drive.freeBytes = slot.freeBytes;
        drive.target = slot.target;
        // A drive the hand-over declines is marked absent in the slot.
        if (!handOver->AddScanVolume(drive, item.get())) slot.present = false;
    }
}

void CDiskStep::AddDiskTotals() {
    int64_t total = 0, free = 0;
    CHwItemEnumerator media(m_Store, kIdVolumeMedia, nullptr);
    for (bool more = media.First(); more; more = media.Next()) {
        CParameters value;
        std::unique_ptr<CHwIndex> index = media.GetCurrentIndex(value);
        // Only rows whose media is local hard disk are summed; a row missing either size
        // contributes nothing to that total.
        if (!index || value.GetEnum() != kMediaLocalHardDisk) continue;
        CParameters size;
        if (m_Store.GetValue(kIdVolumeTotalSize, index.get(), size)) total += size.GetInt64();
        if (m_Store.GetValue(kIdVolumeFreeSpace, index.get(), size)) free += size.GetInt64();
    }
    // Both totals are written even when zero.
    m_Store.AddInt(kIdDiskTotalSizeMB, nullptr, total);
    m_Store.AddInt(kIdDiskTotalFreeMB, nullptr, free);
}
