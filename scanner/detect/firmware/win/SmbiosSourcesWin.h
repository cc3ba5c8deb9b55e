// The SMBIOS sources that Windows itself offers: the firmware table 'RSMB'
// and the WMI raw SMBIOS data block. Both fill the driver copy of
// FirmwareSources.h. Each reader takes the system functions it calls, so
// that tests can answer in their place.
#pragma once
#include <windows.h>

using GetSystemFirmwareTableFn = UINT(WINAPI*)(DWORD provider, DWORD id, PVOID buffer, DWORD size);
using WmiOpenBlockFn = ULONG(WINAPI*)(GUID* guid, ULONG access, HANDLE* block);
using WmiQueryAllDataAFn = ULONG(WINAPI*)(HANDLE block, ULONG* size, PVOID buffer);
using WmiCloseBlockFn = ULONG(WINAPI*)(HANDLE block);

struct SWmiBlockFunctions {
    WmiOpenBlockFn open = nullptr;
    WmiQueryAllDataAFn query = nullptr;
    WmiCloseBlockFn close = nullptr;
};

// The first WMI buffer, and the most an answer may ask for.
constexpr ULONG kWmiInitialBuffer = 16 * 1024;
constexpr ULONG kWmiMaxBuffer = 16 * 1024 * 1024;
// Queries after the first while the answer asks for a larger buffer.
constexpr int kWmiRetries = 4;

// True only when the firmware table was read and installed as the driver copy.
bool ReadSmbiosFromFirmwareTable(GetSystemFirmwareTableFn get);
bool ReadSmbiosFromFirmwareTable();  // through the kernel32 binding
// True only when the WMI block was read and installed as the driver copy.
bool ReadSmbiosViaWmi(const SWmiBlockFunctions& wmi);
bool ReadSmbiosViaWmi();  // through the wmi.dll binding

struct SSmbiosReaders {
    bool (*firmwareTable)() = ReadSmbiosFromFirmwareTable;
    bool (*wmi)() = ReadSmbiosViaWmi;
};
// The check after the driver pass: when no source answers yet, reads 'RSMB'
// (firmwareTable: where no driver is loaded, a 64-bit Windows or WOW64) and
// then, when that installed nothing, WMI.
void CheckSmbiosSource(bool firmwareTable, const SSmbiosReaders& readers = SSmbiosReaders());
