// The sound device's name: the first MIDI entry's, or the first wave-out
// device's.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

// A driver other than the system's own MIDI mapper names the device in
// drivers.desc; describe(driver) reads that text.
std::string ChooseMidiDeviceName(const std::string& friendlyName, const std::string& driver,
                                 const std::function<std::string(const std::string&)>& describe);
// The MIDI name when known, else the wave-out product name, "Installed" for
// a wave device without one; empty when there is no sound device.
std::string ChooseSoundCardName(const std::string& midiName, uint32_t waveDevices, bool waveCapsRead,
                                const std::string& waveProduct);
