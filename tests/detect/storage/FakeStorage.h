// A machine's drives, volumes and devices as tables, for the disk step's
// decisions; and a hand-over that records what reaches the software scan.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "detect/storage/StorageHandOver.h"
#include "detect/storage/StorageSystem.h"

// Defaults describe a fixed NTFS drive with media present and no DVD answer; volume stays empty
// unless a GUID path is mounted at the root.
struct SFakeDrive {
    uint32_t osType = kOSDriveFixed;
    std::string dosDevice;  // what DosDeviceTarget("X:") answers
    std::string label;
    std::string fileSystem = "NTFS";
    uint32_t serial = 0;
    uint64_t total = 0;
    uint64_t free = 0;
    bool mediaPresent = true;
    std::string universalName;
    int32_t dvd = -1;
    std::string volume;  // the volume GUID path mounted at the letter's root
};

class CFakeStorage : public IStorageSystem {
public:
    // Bit n stands for letter 'A' + n, so C: sets bit 2.
    uint32_t GetLogicalDrives() override {
        uint32_t bits = 0;
        for (const auto& [letter, drive] : drives) bits |= 1u << (letter - 'A');
        return bits;
    }
    const SFakeDrive* Drive(const std::string& root) const {
        if (root.size() < 2 || root[1] != ':') return nullptr;
        auto it = drives.find(root[0]);
        return it == drives.end() ? nullptr : &it->second;
    }
    static bool IsVolumePath(const std::string& path) { return path.compare(0, 10, "\\\\?\\Volume") == 0; }
    // GUID volume paths always report a fixed drive; a letter not in drives reports
    // kOSDriveNoRootDir.
    uint32_t DriveTypeOf(const std::string& root) override {
        if (IsVolumePath(root)) return kOSDriveFixed;
        const SFakeDrive* d = Drive(root);
        return d ? d->osType : kOSDriveNoRootDir;
    }
    std::string DosDeviceTarget(const std::string& name) override {
        const SFakeDrive* d = Drive(name);
        return d && name.size() == 2 ? d->dosDevice : std::string();
    }
    bool VolumeInformation(const std::string& root, std::string& label, std::string& fs, uint32_t& serial) override {
        // Any GUID volume path answers an unlabeled NTFS volume with serial 0.
        if (IsVolumePath(root)) {
            label.clear();
            fs = "NTFS";
            serial = 0;
            return true;
        }
        const SFakeDrive* d = Drive(root);
        // A drive whose fileSystem is empty makes the query fail.
        if (!d || d->fileSystem.empty()) return false;
        label = d->label;
        fs = d->fileSystem;
        serial = d->serial;
        return true;
    }
    bool GetDiskSpace(const std::string& root, uint64_t& total, uint64_t& free) override {
        const SFakeDrive* d = Drive(root);
        if (!d) return false;
        total = d->total;
        free = d->free;
        return true;
    }
    // operator[] adds a default drive for an unknown letter, and that drive reports media present.
    bool IsMediaPresent(char letter) override { return drives[letter].mediaPresent; }
    std::string GetUniversalName(const std::string& path) override {
        const SFakeDrive* d = Drive(path);
        // Only a drive with a universalName maps; any other path comes back unchanged.
        return d && !d->universalName.empty() ? d->universalName : path;
    }
    std::string QuerySymbolicLink(const std::string& name) override {
        auto it = links.find(name);
        return it == links.end() ? std::string() : it->second;
    }
    uint32_t GetStorageBusType(const std::string& device) override {
        auto it = busTypes.find(device);
        return it == busTypes.end() ? 0 : it->second;
    }
    int32_t IsDvdDevice(const std::string& device) override {
        // The first four characters are dropped, so a name such as \\.\D: finds drive D; shorter
        // names or unknown drives answer -1.
        const SFakeDrive* d = device.size() >= 6 ? Drive(device.substr(4)) : nullptr;
        return d ? d->dvd : -1;
    }
    bool IsDvdInDeviceMap(const std::string&) override { return false; }
    // Disks below the larger of the geometry count and openOnly open, but only those with geometry
    // answer it: one disk and openOnly 2 leave disk 1 open without geometry.
    bool OpenPhysicalDrive(uint32_t n) override { return n < disks.size() || n < openOnly; }
    bool GetDiskGeometry(uint32_t n, SDiskGeometry& g) override {
        if (n >= disks.size()) return false;
        g = disks[n];
        return true;
    }
    bool GetFloppyMediaTypes(char letter, std::vector<uint32_t>& types) override {
        auto it = floppyTypes.find(letter);
        if (it == floppyTypes.end()) return false;
        types = it->second;
        return true;
    }
    std::vector<std::string> GetVolumes() override { return volumes; }
    std::vector<std::string> DriveRoots() override {
        std::vector<std::string> roots;
        for (const auto& [letter, drive] : drives) roots.push_back(std::string(1, letter) + ":\\");
        return roots;
    }
    std::string GetVolumeNameForMountPoint(const std::string& path) override {
        if (const SFakeDrive* d = Drive(path); d && path.size() == 3) return d->volume;
        auto it = mounts.find(path);
        return it == mounts.end() ? std::string() : it->second;
    }
    // The longest mount folder that holds path, else its drive's root.
    std::string VolumePathName(const std::string& path) override {
        std::string root;
        for (const auto& [folder, volume] : mounts)
            if (path.compare(0, folder.size(), folder) == 0 && folder.size() > root.size()) root = folder;
        if (root.empty() && Drive(path)) root = path.substr(0, 2) + "\\";
        return root;
    }
    std::vector<std::string> GetVolumeMountPoints(const std::string& volume) override {
        auto it = folders.find(volume);
        return it == folders.end() ? std::vector<std::string>() : it->second;
    }
    std::string GetBootDir() override { return bootDir; }

    std::map<char, SFakeDrive> drives;
    std::map<std::string, std::string> links;
    std::map<std::string, uint32_t> busTypes;
    std::vector<SDiskGeometry> disks;
    uint32_t openOnly = 0;  // disks that open but answer no geometry
    std::map<char, std::vector<uint32_t>> floppyTypes;
    std::vector<std::string> volumes;
    std::map<std::string, std::string> mounts;                 // volume + folder -> volume mounted there
    std::map<std::string, std::vector<std::string>> folders;   // volume -> its folder mount points
    std::string bootDir = "C:\\";
};

class CRecordingHandOver : public IStorageHandOver {
public:
    bool CollectsSoftware() const override { return software; }
    bool CollectsHardware() const override { return hardware; }
    // One bit per media value; 0 selects nothing, and SelectMedia only adds bits.
    bool IsMediaSelected(int32_t media) const override { return (selected >> media) & 1; }
    void SelectMedia(int32_t media) override { selected |= 1u << media; }
    void ExcludeDirectory(const std::string& folder) override { excluded.push_back(folder); }
    // Every drive is recorded and accepted; the index argument is ignored.
    bool AddScanVolume(const SScanDrive& drive, const CHwIndex*) override {
        handed.push_back(drive);
        return true;
    }

    bool software = true;
    bool hardware = true;
    uint32_t selected = 1u << 1;  // local hard disks
    std::vector<std::string> excluded;
    std::vector<SScanDrive> handed;
};
