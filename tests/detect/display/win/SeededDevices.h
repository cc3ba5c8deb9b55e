// Registry entries a test adds under Wine and removes again: an EDID in
// every monitor device's key, a MIDI entry with its driver description, a
// modem class key.
#pragma once
#include <windows.h>

#include <setupapi.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tmtest {

// The constructor writes the entries into HKEY_LOCAL_MACHINE, and the destructor removes them.
// Copying is deleted so the cleanup runs only once.
class CSeededDevices {
public:
    CSeededDevices();
    ~CSeededDevices();
    CSeededDevices(const CSeededDevices&) = delete;
    CSeededDevices& operator=(const CSeededDevices&) = delete;

    // Monitor devices whose key got the EDID.
    const std::vector<std::string>& Monitors() const { return m_Monitors; }

private:
    // Holds the instance ids of the monitors the EDID was written for. An id is added whether or
    // not the write succeeded, and the destructor deletes the EDID value under each of these keys.
    std::vector<std::string> m_Monitors;
};

namespace seeded {

// The SetupAPI class GUID used to list present devices of this class.
inline const GUID kMonitorClass = {0x4D36E96E, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
// Joined with a device instance id to reach that device's key under HKEY_LOCAL_MACHINE.
inline const char kEnumKey[] = "System\\CurrentControlSet\\Enum\\";
inline const char kMidiKey[] = "System\\CurrentControlSet\\Control\\MediaResources\\MIDI\\00 tallymond test";
inline const char kDriversDescKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\drivers.desc";
inline const char kModemKey[] =
    "System\\CurrentControlSet\\Control\\Class\\{4D36E96D-E325-11CE-BFC1-08002BE10318}\\9926";
inline const char kMidiDriver[] = "tmsynth26.drv";

// Creates the key if it is missing, with write access. If creation fails, the call does nothing,
// and the result of the value write is not checked.
inline void SetValue(const std::string& key, const char* name, DWORD type, const void* data, DWORD size) {
    HKEY h = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr) !=
        ERROR_SUCCESS)
        return;
    RegSetValueExA(h, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(h);
}

inline void SetText(const std::string& key, const char* name, const char* text) {
    // The size counts the terminating null along with the characters.
    SetValue(key, name, REG_SZ, text, static_cast<DWORD>(std::strlen(text) + 1));
}

inline void DeleteValue(const std::string& key, const char* name) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_WRITE, &h) != ERROR_SUCCESS) return;
    RegDeleteValueA(h, name);
    RegCloseKey(h);
}

// Returns the instance ids of present devices of the monitor class. The list is empty if the
// device list cannot be opened, and an id that does not fit 512 bytes fails the call and is
// skipped.
inline std::vector<std::string> MonitorInstanceIds() {
    std::vector<std::string> ids;
    HDEVINFO list = SetupDiGetClassDevsA(&kMonitorClass, nullptr, nullptr, DIGCF_PRESENT);
    if (list == INVALID_HANDLE_VALUE) return ids;
    SP_DEVINFO_DATA device{};
    // cbSize must be set before enumeration. The loop ends when SetupDiEnumDeviceInfo returns
    // false after the last device.
    device.cbSize = sizeof device;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(list, i, &device); ++i) {
        char id[512] = {};
        if (SetupDiGetDeviceInstanceIdA(list, &device, id, sizeof id, nullptr)) ids.push_back(id);
    }
    SetupDiDestroyDeviceInfoList(list);
    return ids;
}

}  // namespace seeded

// A 128-byte EDID 1.4 block: vendor "TMD", product 0x2601, name "Seeded LCD",
// serial text "TM-26-0001", 1920x1080 and 1280x1024 at 60 Hz among its modes.
inline std::string SeededEdid() {
    uint8_t b[128] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    // Packs the three letters into 5-bit fields, with 'A' as 1. 'T', 'M' and 'D' give 20, 13 and
    // 4, so (20<<10)|(13<<5)|4 is 0x51A4. It is stored high byte first at offset 8.
    const int v = (('T' - 0x40) << 10) | (('M' - 0x40) << 5) | ('D' - 0x40);
    const uint8_t id[] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v), 0x01, 0x26, 0x53, 0x8F, 0x00, 0x85,
                          10, 30, 1, 4, 0xA5, 60, 34, 120, 0x2A};
    std::memcpy(b + 8, id, sizeof id);
    b[35] = 0x21, b[36] = 0x08;  // 640x480@60, 800x600@60, 1024x768@60
    for (int i = 38; i < 54; ++i) b[i] = 1;
    b[38] = 0xD1, b[39] = 0xC0, b[40] = 0x81, b[41] = 0x80, b[42] = 0x00, b[43] = 0x40;
    const uint8_t timing[] = {0x02, 0x3A, 0x80, 0x18, 0x71, 0x38, 0x2D, 0x40, 0x58, 0x2C, 0x45, 0x00, 0x0F, 0x28, 0x21,
                              0x00, 0x00, 0x1E};
    std::memcpy(b + 54, timing, sizeof timing);
    const uint8_t range[] = {0, 0, 0, 0xFD, 0x0A, 48, 0x2D, 30, 0x0F, 60, 1, 0x0A, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
    std::memcpy(b + 72, range, sizeof range);
    // The literal is exactly 18 bytes before its terminator: a five-byte tag, ten characters, a
    // newline and two spaces. A fixed-size memcpy copies it, since it holds zero bytes. The serial
    // literal below has the same layout.
    const char name[] = "\0\0\0\xFC\0Seeded LCD\n  ";
    std::memcpy(b + 90, name, 18);
    const char serial[] = "\0\0\0\xFF\0TM-26-0001\n  ";
    std::memcpy(b + 108, serial, 18);
    // The last byte makes the 128 bytes sum to zero modulo 256.
    uint8_t sum = 0;
    for (int i = 0; i < 127; ++i) sum = static_cast<uint8_t>(sum + b[i]);
    b[127] = static_cast<uint8_t>(-sum);
    // The explicit size keeps the zero bytes, which a conversion from a char pointer would stop
    // at.
    return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

inline CSeededDevices::CSeededDevices() {
    const std::string edid = SeededEdid();
    // Every present monitor gets the same EDID under its "Device Parameters" key.
    for (const std::string& id : seeded::MonitorInstanceIds()) {
        seeded::SetValue(seeded::kEnumKey + id + "\\Device Parameters", "EDID", REG_BINARY, edid.data(),
                 static_cast<DWORD>(edid.size()));
        m_Monitors.push_back(id);
    }
    // Each MIDI and modem value is written through SetText, which creates its key if needed.
    seeded::SetText(seeded::kMidiKey, "FriendlyName", "Test MIDI Out");
    seeded::SetText(seeded::kMidiKey, "Driver", seeded::kMidiDriver);
    seeded::SetText(seeded::kDriversDescKey, seeded::kMidiDriver, "Tallymond Test Synth");
    seeded::SetText(seeded::kModemKey, "FriendlyName", "Tallymond Test Modem");
    seeded::SetText(seeded::kModemKey, "AttachedTo", "COM3");
    seeded::SetText(std::string(seeded::kModemKey) + "\\Settings", "Pulse", "P");
}

inline CSeededDevices::~CSeededDevices() {
    // Only the EDID value is removed from each monitor's key, so the device key itself stays.
    for (const std::string& id : m_Monitors) seeded::DeleteValue(seeded::kEnumKey + id + "\\Device Parameters", "EDID");
    // The results of the deletions are ignored, so a missing entry does not stop the rest of the
    // cleanup.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, seeded::kMidiKey);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, seeded::kMidiKey);
    // Only the value named after the driver is deleted, and the shared drivers.desc key is left in
    // place.
    seeded::DeleteValue(seeded::kDriversDescKey, seeded::kMidiDriver);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, seeded::kModemKey);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, seeded::kModemKey);
}

}  // namespace tmtest
