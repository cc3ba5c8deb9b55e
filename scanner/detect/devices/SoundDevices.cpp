/*
 * Picks the sound device's display name, preferring a MIDI driver's description from the describe
 * callback over its friendly name, and falling back to the wave-out product only when there is no
 * MIDI name.
 */
#include "detect/devices/SoundDevices.h"

std::string ChooseMidiDeviceName(const std::string& friendlyName, const std::string& driver,
                                 const std::function<std::string(const std::string&)>& describe) {
    if (driver.empty() || driver == "MMDRV.DLL" || !describe) return friendlyName;
    const std::string description = describe(driver);
    return description.empty() ? friendlyName : description;
}

std::string ChooseSoundCardName(const std::string& midiName, uint32_t waveDevices, bool waveCapsRead,
                                const std::string& waveProduct) {
    if (!midiName.empty() || waveDevices == 0 || !waveCapsRead) return midiName;
    return waveProduct.empty() ? std::string("Installed") : waveProduct;
}
