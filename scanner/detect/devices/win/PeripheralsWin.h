// Peripheral sources on Windows: the default printer, the MIDI entry and
// the modem class keys.
#pragma once
#include <cstdint>
#include <string>

// The spooler's default printer (winspool's ordinal 201); empty when unknown.
std::string GetDefaultPrinterName();
std::string GetMidiDeviceName();
// Modem n in the walk of the device-class keys; empty past the last.
std::string GetModemName(int32_t index);
