// The SMBIOS sources that Windows itself offers: the firmware table 'RSMB'
// and the WMI raw SMBIOS data block. Both fill the driver copy of
// FirmwareSources.h.
#pragma once

// The check after the driver pass: when no source answers yet, the 64-bit
// build reads 'RSMB' (WMI only where that function is missing), the 32-bit
// build reads WMI.
void CheckSmbiosSource();
// True when the firmware table was read and installed.
bool ReadSmbiosFromFirmwareTable();
void ReadSmbiosViaWmi();
