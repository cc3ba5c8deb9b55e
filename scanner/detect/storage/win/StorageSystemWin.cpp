/*
 * Answers IStorageSystem with Win32, ntdll and registry calls, through one process-wide object
 * from GetWinStorageSystem. Each method opens what it needs and frees it through small scope-bound
 * helpers, a handle owner, an error-mode guard and a temporary DOS device, so no handle or
 * definition outlives the call. Devices known only by NT name are reached by defining a temporary
 * DOS name for them; symbolic links are read with ntdll entry points from the shared binding, and
 * the DVD search walks the SCSI device map key recursively. Failures come back as empty strings,
 * empty lists, false, 0 or -1 as each method states.
 */
#include "detect/storage/win/StorageSystemWin.h"

#include <windows.h>
#include <winioctl.h>
#include <winnetwk.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <set>

#include "core/OSFindData.h"
#include "core/ScanLogger.h"
#include "core/win/Registry.h"
#include "detect/detector/win/DllBindings.h"

namespace {

// The device name the bus-type query defines for a moment.
const char kTempDiskDevice[] = "VXNItempdisk";

// Unlike the handle class of the SCSI step, this one has no Reset: it holds one handle for its
// whole life and closes it in the destructor.
class CWinHandle {
public:
    explicit CWinHandle(HANDLE handle) : m_Handle(handle) {}
    ~CWinHandle() {
        if (IsValid()) CloseHandle(m_Handle);
    }
    CWinHandle(const CWinHandle&) = delete;
    CWinHandle& operator=(const CWinHandle&) = delete;
    bool IsValid() const { return m_Handle != INVALID_HANDLE_VALUE && m_Handle != nullptr; }
    HANDLE Get() const { return m_Handle; }

private:
    HANDLE m_Handle;
};

// Critical-error boxes off while a drive is asked.
class CQuietErrorMode {
public:
    // SetErrorMode returns the mode it replaces, which the destructor puts back.
    CQuietErrorMode() : m_Previous(SetErrorMode(SEM_FAILCRITICALERRORS)) {}
    ~CQuietErrorMode() { SetErrorMode(m_Previous); }

private:
    UINT m_Previous;
};

// Callers pass access 0 where they only query the device and need no read or write access.
HANDLE OpenDevice(const std::string& name, DWORD access, DWORD share) {
    return CreateFileA(name.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
}

std::string PhysicalDriveName(uint32_t n) { return "\\\\.\\PhysicalDrive" + std::to_string(n); }

// Removes the temporary device again whatever happens.
class CTempDosDevice {
public:
    // Any existing definition of the name is removed first, even one this object did not make; the
    // error is taken right away, before later calls can change it.
    explicit CTempDosDevice(const std::string& target) {
        DefineDosDeviceA(DDD_REMOVE_DEFINITION, kTempDiskDevice, nullptr);
        m_Defined = DefineDosDeviceA(DDD_RAW_TARGET_PATH, kTempDiskDevice, target.c_str()) != 0;
        m_Error = m_Defined ? 0 : GetLastError();
    }
    ~CTempDosDevice() {
        // A failed removal is only logged.
        if (m_Defined && !DefineDosDeviceA(DDD_REMOVE_DEFINITION, kTempDiskDevice, nullptr))
            LogDebug("%s: Error removing temporary device = %ld", "GetDiskInterfaceType",
                     static_cast<long>(GetLastError()));
    }
    CTempDosDevice(const CTempDosDevice&) = delete;
    CTempDosDevice& operator=(const CTempDosDevice&) = delete;
    bool IsDefined() const { return m_Defined; }
    DWORD GetError() const { return m_Error; }

private:
    bool m_Defined = false;
    DWORD m_Error = 0;
};

// Matches when this key's DeviceName is a case-insensitive tail of device, for example "CdRom0"
// against "\Device\CdRom0", and its upper-cased Identifier contains "DVD". Otherwise every subkey
// is searched the same way, and the first hit ends the search.
bool FindDvdIdentifier(HKEY key, const std::string& device, int32_t level) {
    char value[512];
    // One byte is kept back so the value can be terminated even when the registry stores it
    // without a terminator.
    DWORD size = sizeof value - 1, type = 0;
    if (RegQueryValueExA(key, "DeviceName", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
        value[size < sizeof value ? size : sizeof value - 1] = 0;
        const size_t n = std::strlen(value);
        if (n && n <= device.size() && _stricmp(value, device.c_str() + device.size() - n) == 0) {
            char identifier[512];
            DWORD idSize = sizeof identifier - 1;
            if (RegQueryValueExA(key, "Identifier", nullptr, &type, reinterpret_cast<BYTE*>(identifier), &idSize) ==
                    ERROR_SUCCESS &&
                type == REG_SZ) {
                identifier[idSize < sizeof identifier ? idSize : sizeof identifier - 1] = 0;
                std::string text(identifier);
                for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
                if (text.find("DVD") != std::string::npos) return true;
            }
        }
    }
    // The root is level 0, so keys down to four levels below it are examined and no deeper.
    if (level >= 4) return false;
    char name[256];
    // At most 1024 subkeys per key; a subkey that cannot be opened is skipped.
    for (DWORD i = 0; i < 1024; ++i) {
        DWORD nameSize = sizeof name;
        if (RegEnumKeyExA(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY sub = nullptr;
        if (RegOpenKeyExA(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
        const bool found = FindDvdIdentifier(sub, device, level + 1);
        RegCloseKey(sub);
        if (found) return true;
    }
    return false;
}

}  // namespace

CWinStorageSystem& GetWinStorageSystem() {
    // A function-local static: built on first call and shared by every caller after.
    static CWinStorageSystem system;
    return system;
}

uint32_t CWinStorageSystem::GetLogicalDrives() { return ::GetLogicalDrives(); }

uint32_t CWinStorageSystem::DriveTypeOf(const std::string& root) { return GetDriveTypeA(root.c_str()); }

// An empty name returns empty without calling the system. QueryDosDevice fills a list of targets
// separated by nulls; building from c_str keeps only the first.
std::string CWinStorageSystem::DosDeviceTarget(const std::string& name) {
    std::string buffer(4000, '\0');
    if (name.empty() || !QueryDosDeviceA(name.c_str(), buffer.data(), static_cast<DWORD>(buffer.size())))
        return std::string();
    return std::string(buffer.c_str());
}

bool CWinStorageSystem::VolumeInformation(const std::string& root, std::string& label, std::string& fileSystem,
                                             uint32_t& serial) {
    // On failure label and fileSystem are cleared but serial is left as the caller passed it.
    CQuietErrorMode quiet;
    char labelText[MAX_PATH + 1] = {}, fsText[MAX_PATH + 1] = {};
    DWORD serialNumber = 0, maxLength = 0, flags = 0;
    // Buffers hold MAX_PATH + 1 zeroed chars while MAX_PATH is passed, so the last char always
    // stays a terminator.
    if (!GetVolumeInformationA(root.c_str(), labelText, MAX_PATH, &serialNumber, &maxLength, &flags, fsText,
                               MAX_PATH)) {
        label.clear();
        fileSystem.clear();
        return false;
    }
    label = labelText;
    fileSystem = fsText;
    serial = serialNumber;
    return true;
}

bool CWinStorageSystem::GetDiskSpace(const std::string& root, uint64_t& total, uint64_t& free) {
    CQuietErrorMode quiet;
    ULARGE_INTEGER available{}, totalBytes{}, totalFree{};
    if (!GetDiskFreeSpaceExA(root.c_str(), &available, &totalBytes, &totalFree)) return false;
    total = totalBytes.QuadPart;
    // Free space is the space available to the calling user, not the volume's total free bytes.
    free = available.QuadPart;
    return true;
}

bool CWinStorageSystem::IsMediaPresent(char letter) {
    CQuietErrorMode quiet;
    COSFindData record;
    // A search of the drive's root counts as media present on result 0 or 2; any other result
    // counts as none.
    const int32_t result = OSFindFirstFile(std::string(1, letter) + ":\\*", 0, record);
    return result == 0 || result == 2;
}

std::string CWinStorageSystem::GetUniversalName(const std::string& path) {
    // The answer struct is laid over the buffer and its string lies inside the same buffer, so the
    // buffer is aligned for the struct. Any failure, such as a local path, returns path unchanged.
    alignas(UNIVERSAL_NAME_INFOA) char buffer[1024];
    DWORD size = sizeof buffer;
    if (WNetGetUniversalNameA(path.c_str(), UNIVERSAL_NAME_INFO_LEVEL, buffer, &size) != NO_ERROR) return path;
    const auto* info = reinterpret_cast<const UNIVERSAL_NAME_INFOA*>(buffer);
    return info->lpUniversalName ? std::string(info->lpUniversalName) : path;
}

std::string CWinStorageSystem::QuerySymbolicLink(const std::string& ntName) {
    // ntdll's own types, declared here as the ntdll entry points take them.
    struct SAnsiString { USHORT Length; USHORT MaximumLength; PCHAR Buffer; };
    struct SUnicodeString { USHORT Length; USHORT MaximumLength; PWSTR Buffer; };
    struct SObjectAttributes {
        ULONG Length; HANDLE RootDirectory; SUnicodeString* ObjectName; ULONG Attributes;
        PVOID SecurityDescriptor; PVOID SecurityQualityOfService;
    };
    using RtlInitAnsiStringFn = void(WINAPI*)(SAnsiString*, PCSTR);
    using RtlFreeAnsiStringFn = void(WINAPI*)(SAnsiString*);
    using RtlFreeUnicodeStringFn = void(WINAPI*)(SUnicodeString*);
    using RtlUnicodeToAnsiFn = LONG(WINAPI*)(SAnsiString*, const SUnicodeString*, BOOLEAN);
    using RtlAnsiToUnicodeFn = LONG(WINAPI*)(SUnicodeString*, const SAnsiString*, BOOLEAN);
    using NtOpenLinkFn = LONG(WINAPI*)(HANDLE*, ACCESS_MASK, SObjectAttributes*);
    using NtQueryLinkFn = LONG(WINAPI*)(HANDLE, SUnicodeString*, ULONG*);
    using NtCloseFn = LONG(WINAPI*)(HANDLE);

    // Every binding entry from kRtlInitAnsiString through kNtQuerySymbolicLinkObject must exist;
    // NtClose is looked up separately from the same module.
    CDllBinding* ntdll = GetNtDllBinding();
    if (!ntdll) return std::string();
    for (size_t i = kRtlInitAnsiString; i <= kNtQuerySymbolicLinkObject; ++i)
        if (!ntdll->Has(i)) return std::string();
    auto closeHandle = reinterpret_cast<NtCloseFn>(
        reinterpret_cast<void*>(GetProcAddress(ntdll->m_Module, "NtClose")));
    if (!closeHandle) return std::string();

    SAnsiString ansiName{};
    ntdll->Entry<RtlInitAnsiStringFn>(kRtlInitAnsiString)(&ansiName, ntName.c_str());
    SUnicodeString name{};
    // TRUE makes the call allocate the Unicode buffer, which the free at the end releases; a
    // negative status is a failure, and then nothing was allocated.
    if (ntdll->Entry<RtlAnsiToUnicodeFn>(kRtlAnsiStringToUnicodeString)(&name, &ansiName, TRUE) < 0)
        return std::string();
    SObjectAttributes attributes{static_cast<ULONG>(sizeof(SObjectAttributes)), nullptr, &name, 0x40 /* OBJ_CASE_INSENSITIVE */,
                                 nullptr, nullptr};
    HANDLE link = nullptr;
    std::string result;
    // Case-insensitive lookup of the link by its object name.
    if (ntdll->Entry<NtOpenLinkFn>(kNtOpenSymbolicLinkObject)(&link, 0x80020001, &attributes) >= 0) {
        WCHAR buffer[260] = {};
        // The target buffer holds 260 wide chars, and the returned Length is checked against that
        // size before conversion.
        SUnicodeString target{0, static_cast<USHORT>(sizeof buffer), buffer};
        ULONG length = 0;
        if (ntdll->Entry<NtQueryLinkFn>(kNtQuerySymbolicLinkObject)(link, &target, &length) >= 0 &&
            target.Length <= sizeof buffer) {
            SAnsiString ansi{};
            if (ntdll->Entry<RtlUnicodeToAnsiFn>(kRtlUnicodeStringToAnsiString)(&ansi, &target, TRUE) >= 0) {
                // Exactly Length bytes are copied, so no terminator in the converted string is
                // needed.
                result.assign(ansi.Buffer, ansi.Length);
                ntdll->Entry<RtlFreeAnsiStringFn>(kRtlFreeAnsiString)(&ansi);
            }
        }
        closeHandle(link);
    }
    ntdll->Entry<RtlFreeUnicodeStringFn>(kRtlFreeUnicodeString)(&name);
    return result;
}

// Defines a temporary DOS name for the NT device, opens it with access 0 and asks for its storage
// device property. device is declared after temp, so the handle is closed before the name is
// removed; every failure answers 0 after logging.
uint32_t CWinStorageSystem::GetStorageBusType(const std::string& ntDevice) {
    const char* method = "GetDiskInterfaceType";
    LogDebug("%s: Defining temporary DOS device for %s", method, ntDevice.c_str());
    CTempDosDevice temp(ntDevice);
    if (!temp.IsDefined()) {
        LogDebug("%s: Error defining device = %ld", method, static_cast<long>(temp.GetError()));
        return 0;
    }
    CWinHandle device(OpenDevice(std::string("\\\\.\\") + kTempDiskDevice, 0, FILE_SHARE_READ | FILE_SHARE_WRITE));
    if (!device.IsValid()) {
        LogDebug("%s: Error openning device via CreateFile() = %ld", method, static_cast<long>(GetLastError()));
        return 0;
    }
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    std::vector<uint8_t> buffer(16384, 0);
    DWORD returned = 0;
    if (!DeviceIoControl(device.Get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, buffer.data(),
                         static_cast<DWORD>(buffer.size()), &returned, nullptr)) {
        LogDebug("%s: DeviceIoControl() returned error = %ld", method, static_cast<long>(GetLastError()));
        return 0;
    }
    // The answer must reach at least to the end of BusType; shorter answers count as unknown.
    if (returned < offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType) + sizeof(STORAGE_BUS_TYPE)) return 0;
    // The whole descriptor is copied; fields past the returned bytes read as zero, since the
    // buffer starts zero-filled.
    STORAGE_DEVICE_DESCRIPTOR descriptor;
    std::memcpy(&descriptor, buffer.data(), sizeof descriptor);
    LogDebug("%s: Interface Type = %d", method, static_cast<int>(descriptor.BusType));
    return static_cast<uint32_t>(descriptor.BusType);
}

// Opening failure and a short answer both give -1, so callers can tell no answer from a non-DVD
// device.
int32_t CWinStorageSystem::IsDvdDevice(const std::string& device) {
    CWinHandle handle(OpenDevice(device, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE));
    if (!handle.IsValid()) return -1;
    std::vector<uint8_t> buffer(1024, 0);
    DWORD returned = 0;
    if (!DeviceIoControl(handle.Get(), IOCTL_STORAGE_GET_MEDIA_TYPES_EX, nullptr, 0, buffer.data(),
                         static_cast<DWORD>(buffer.size()), &returned, nullptr) ||
        returned < offsetof(GET_MEDIA_TYPES, DeviceType) + sizeof(DWORD))
        return -1;
    GET_MEDIA_TYPES types;
    std::memcpy(&types, buffer.data(), sizeof types);
    return types.DeviceType == FILE_DEVICE_DVD ? 1 : 0;
}

// The search starts at the SCSI device map key; a missing key answers false.
bool CWinStorageSystem::IsDvdInDeviceMap(const std::string& ntDevice) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\Scsi", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    const bool found = FindDvdIdentifier(key, ntDevice, 0);
    RegCloseKey(key);
    return found;
}

bool CWinStorageSystem::OpenPhysicalDrive(uint32_t n) {
    // Opened with access 0 and write sharing only, then closed at once; only whether the open
    // succeeds is reported.
    CWinHandle disk(OpenDevice(PhysicalDriveName(n), 0, FILE_SHARE_WRITE));
    return disk.IsValid();
}

bool CWinStorageSystem::GetDiskGeometry(uint32_t n, SDiskGeometry& geometry) {
    // Reset first, so every failure leaves zeros behind.
    geometry = SDiskGeometry();
    CWinHandle disk(OpenDevice(PhysicalDriveName(n), 0, FILE_SHARE_READ | FILE_SHARE_WRITE));
    if (!disk.IsValid()) return false;
    std::vector<uint8_t> buffer(1024, 0);
    DWORD returned = 0;
    // The extended answer also carries the disk's size.
    if (DeviceIoControl(disk.Get(), IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, buffer.data(),
                        static_cast<DWORD>(buffer.size()), &returned, nullptr) &&
        returned >= offsetof(DISK_GEOMETRY_EX, DiskSize) + sizeof(LARGE_INTEGER)) {
        DISK_GEOMETRY_EX ex;
        // Only the fixed geometry and DiskSize are copied; anything after DiskSize in the answer
        // is not used.
        std::memcpy(&ex, buffer.data(), offsetof(DISK_GEOMETRY_EX, DiskSize) + sizeof(LARGE_INTEGER));
        geometry.cylinders = static_cast<uint64_t>(ex.Geometry.Cylinders.QuadPart);
        geometry.tracksPerCylinder = ex.Geometry.TracksPerCylinder;
        geometry.sectorsPerTrack = ex.Geometry.SectorsPerTrack;
        geometry.bytesPerSector = ex.Geometry.BytesPerSector;
        geometry.diskSize = static_cast<uint64_t>(ex.DiskSize.QuadPart);
        return true;
    }
    // The plain query carries no size, so diskSize stays 0 and the size is worked out from the
    // geometry instead.
    returned = 0;
    if (!DeviceIoControl(disk.Get(), IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, buffer.data(),
                         static_cast<DWORD>(buffer.size()), &returned, nullptr) ||
        returned < sizeof(DISK_GEOMETRY))
        return false;
    DISK_GEOMETRY plain;
    std::memcpy(&plain, buffer.data(), sizeof plain);
    geometry.cylinders = static_cast<uint64_t>(plain.Cylinders.QuadPart);
    geometry.tracksPerCylinder = plain.TracksPerCylinder;
    geometry.sectorsPerTrack = plain.SectorsPerTrack;
    geometry.bytesPerSector = plain.BytesPerSector;
    return true;
}

bool CWinStorageSystem::GetFloppyMediaTypes(char letter, std::vector<uint32_t>& types) {
    types.clear();
    // The letter goes in lower case at index 4: 'A' gives "\\.\a:".
    std::string name = "\\\\.\\?:";
    name[4] = static_cast<char>(tolower(static_cast<unsigned char>(letter)));
    CWinHandle drive(OpenDevice(name, 0, FILE_SHARE_READ));
    if (!drive.IsValid()) return false;
    std::vector<uint8_t> buffer(20 * sizeof(DISK_GEOMETRY), 0);
    DWORD returned = 0;
    if (!DeviceIoControl(drive.Get(), IOCTL_DISK_GET_MEDIA_TYPES, nullptr, 0, buffer.data(),
                         static_cast<DWORD>(buffer.size()), &returned, nullptr))
        return false;
    // Room for 20 entries; a partial trailing entry is dropped by the integer division, and no
    // entries means false.
    const size_t count = std::min<size_t>(returned, buffer.size()) / sizeof(DISK_GEOMETRY);
    for (size_t i = 0; i < count; ++i) {
        DISK_GEOMETRY g;
        std::memcpy(&g, buffer.data() + i * sizeof g, sizeof g);
        types.push_back(static_cast<uint32_t>(g.MediaType));
    }
    return !types.empty();
}

std::vector<std::string> CWinStorageSystem::GetVolumes() {
    std::vector<std::string> volumes;
    char name[MAX_PATH + 1] = {};
    HANDLE search = FindFirstVolumeA(name, MAX_PATH);
    if (search == INVALID_HANDLE_VALUE) return volumes;
    std::set<std::string> listed;
    do {
        // Forces a terminator in case the system filled all MAX_PATH chars.
        name[MAX_PATH] = 0;
        // Names already listed are skipped, and the walk stops at 4096 volumes.
        if (listed.insert(name).second) volumes.emplace_back(name);
    } while (volumes.size() < 4096 && FindNextVolumeA(search, name, MAX_PATH));
    FindVolumeClose(search);
    return volumes;
}

std::vector<std::string> CWinStorageSystem::DriveRoots() {
    std::vector<std::string> roots;
    // A first call with no buffer returns the size needed; sizes over 65536 chars are refused.
    const DWORD size = GetLogicalDriveStringsA(0, nullptr);
    if (size == 0 || size > 65536) return roots;
    std::string buffer(size + 1, '\0');
    const DWORD n = GetLogicalDriveStringsA(size, buffer.data());
    if (n == 0 || n > size) return roots;
    // The answer is a list of roots separated by nulls and ended by an empty string: "C:\", null,
    // "D:\", null, null gives "C:\" and "D:\".
    for (size_t at = 0; at < n && buffer[at];) {
        const std::string root(buffer.c_str() + at);
        roots.push_back(root);
        at += root.size() + 1;
    }
    return roots;
}

std::string CWinStorageSystem::GetVolumeNameForMountPoint(const std::string& path) {
    char name[MAX_PATH + 1] = {};
    // An empty path returns empty without calling the system.
    if (path.empty() || !GetVolumeNameForVolumeMountPointA(path.c_str(), name, MAX_PATH)) return std::string();
    name[MAX_PATH] = 0;
    return name;
}

std::string CWinStorageSystem::VolumePathName(const std::string& path) {
    char root[MAX_PATH + 1] = {};
    // An empty path returns empty without calling the system; the answer is the root that holds
    // the path, a folder mount point's own root included.
    if (path.empty() || !GetVolumePathNameA(path.c_str(), root, MAX_PATH)) return std::string();
    root[MAX_PATH] = 0;
    return root;
}

std::vector<std::string> CWinStorageSystem::GetVolumeMountPoints(const std::string& volume) {
    std::vector<std::string> folders;
    char name[MAX_PATH + 1] = {};
    HANDLE search = FindFirstVolumeMountPointA(volume.c_str(), name, MAX_PATH);
    if (search == INVALID_HANDLE_VALUE) return folders;
    std::set<std::string> listed;
    do {
        name[MAX_PATH] = 0;
        // The same duplicate check and 4096 limit as GetVolumes.
        if (listed.insert(name).second) folders.emplace_back(name);
    } while (folders.size() < 4096 && FindNextVolumeMountPointA(search, name, MAX_PATH));
    FindVolumeMountPointClose(search);
    return folders;
}

std::string CWinStorageSystem::GetBootDir() {
    // Reads the BootDir value under the Setup key of HKEY_LOCAL_MACHINE.
    return WinRegGetValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup", "BootDir",
                          nullptr, true);
}
