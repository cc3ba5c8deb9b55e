// Connects what the driver pass and the 16-bit helper read (their store) to
// the sources the detection steps read: the BIOS image, the SMBIOS and OEM
// asset-string sources, and the bus step's PCI and EISA records.
#pragma once
#include <cstdint>
#include <vector>

class CDriverPassStore;

// Copies the image, the SMBIOS copy and the Keston strings into the firmware
// sources and installs the store as the bus step's record source; store must
// live for the rest of the run.
void HandOverDriverPassStore(const CDriverPassStore& store);
// Whether an SMBIOS copy (32-byte entry record, then the table) carries a
// real asset tag.
bool SmbiosCopyHasAssetTag(const std::vector<uint8_t>& copy);
