// What the CPU step stores for one logical processor, and the rated speed
// it takes over from the SMBIOS processor table.
#pragma once

#include "detect/cpu/CpuRecord.h"

class CHwIndex;
class CHwRoot;

// The per-CPU values of a record at the instance cpu of hwCPUs; the
// coprocessor values only for the first processor (instance 0).
void StoreCpuValues(CHwRoot& store, const CHwIndex& cpu, const SCpuRecord& record);
// hwsmbiosCurrentSpeedMHz of the SMBIOS processor at smbios as the rated
// speed of cpu; false when there is none or the machine is a Virtual PC
// guest (whose SMBIOS speed is the host's, not its own).
bool CopySmbiosRatedSpeed(CHwRoot& store, const CHwIndex& smbios, const CHwIndex& cpu);
