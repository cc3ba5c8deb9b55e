/*
 * Names the sound card on Windows and stores it as one instance. GetMidiDeviceName reads the first
 * MIDI media-resource key and lets ChooseMidiDeviceName consult drivers.desc through a callback.
 * GetSoundCard asks wave-out device 0 only when that yields no name, and stores nothing when
 * ChooseSoundCardName returns empty.
 */
#include <windows.h>
#include <mmsystem.h>

#include <cstring>
#include <memory>

#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/ScanLogger.h"
#include "core/ScanThrottle.h"
#include "core/win/Registry.h"
#include "detect/detector/win/HWWin32.h"
#include "detect/devices/SoundDevices.h"
#include "detect/devices/win/PeripheralsWin.h"

namespace {

constexpr int32_t kIdSoundCards = 0x190B;
constexpr int32_t kIdSoundCardName = 0x1447;
const char kMidiKey[] = "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\MediaResources\\MIDI";
const char kDriversDescKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\drivers.desc";

struct SMidiEntry {
    std::string friendlyName;
    std::string driver;
};

void ReadFirstMidiEntry(wxRegKey& key, const std::string&, const std::string&, SRegWalkContext& context) {
    auto& entry = *static_cast<SMidiEntry*>(context.m_Data);
    entry.friendlyName = WinRegGetKeyValue(key, "FriendlyName", nullptr, false);
    entry.driver = WinRegGetKeyValue(key, "Driver", nullptr, false);
    // Stopping after the first key visited means only one MIDI entry is ever read; if the walk
    // visits none, both fields stay empty.
    context.m_Stop = 1;
}

}  // namespace

std::string GetMidiDeviceName() {
    SMidiEntry entry;
    SRegWalkContext context;
    context.m_Data = &entry;
    WinRegWalkKeys(kMidiKey, 1, ReadFirstMidiEntry, context, false);
    return ChooseMidiDeviceName(entry.friendlyName, entry.driver, [](const std::string& driver) {
        // The driver's file name is used as the value name under drivers.desc.
        return WinRegGetValue(kDriversDescKey, driver, nullptr, false);
    });
}

void CHWWin32::GetSoundCard() {
    LogMsg("msg_hwd_GetSoundcard");
    const std::string midi = GetMidiDeviceName();
    CScanThrottle::Pause(kThrottleDetectionItem);
    uint32_t waveDevices = 0;
    bool capsRead = false;
    std::string product;
    if (midi.empty()) {
        waveDevices = waveOutGetNumDevs();
        WAVEOUTCAPSA caps{};
        // Only device 0's capabilities are read, and only when at least one wave-out device
        // exists.
        if (waveDevices > 0 && waveOutGetDevCapsA(0, &caps, sizeof caps) == MMSYSERR_NOERROR) {
            capsRead = true;
            // szPname is bounded by its array size in case it lacks a NUL.
            product.assign(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname));
        }
    }
    const std::string name = ChooseSoundCardName(midi, waveDevices, capsRead, product);
    if (name.empty()) return;
    std::unique_ptr<CHwIndex> card = GetStore().NewInstance(kIdSoundCards, nullptr);
    if (card) GetStore().AddString(kIdSoundCardName, card.get(), name);
}
