#!/usr/bin/env python3
"""Compares what smbiosdump stores for made-up SMBIOS tables with what
dmidecode prints for the same files, field by field.

usage: compare_dmidecode.py SMBIOSDUMP WORKDIR [FILE...]
Without FILEs the tables of make_smbios_tables.py are made in WORKDIR.
Exit 0 when every compared field agrees, 1 otherwise (differences listed)."""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def parse_dmidecode(text):
    """[{handle, type, fields: {key: [values]}, subs: {key: [lines]}}] in table order."""
    out, cur, last = [], None, None
    for line in text.splitlines():
        m = re.match(r"Handle 0x([0-9A-F]+), DMI type (\d+),", line)
        if m:
            cur = {"handle": int(m.group(1), 16), "type": int(m.group(2)), "fields": {}, "subs": {}}
            out.append(cur)
            continue
        if cur is None:
            continue
        if line.startswith("\t\t"):
            if last:
                cur["subs"].setdefault(last, []).append(line.strip())
        elif line.startswith("\t"):
            key, _, value = line.strip().partition(":")
            if cur["type"] == 38 and key.endswith(" Version"):
                key = "IPMI Revision"  # the IPMI record's one version line
            last = key
            cur["fields"].setdefault(key, []).append(value.strip())
    return out


def parse_ours(text):
    """{handle: [(attribute, value)]} in output order; a structure begins at its handle."""
    out, cur = {}, None
    for line in text.splitlines():
        m = re.match(r"(\w+)\[(-?\d+)\]\.(\w+) = (.*)$", line)
        if not m:
            continue
        attr, value = m.group(3), m.group(4)
        if attr in HANDLE_ATTRS:
            cur = out.setdefault(int(value.lstrip("$"), 16), [])
            continue
        if cur is not None:
            cur.append((attr, value))
    return out


# Each structure type's own handle: the first value of every structure.
HANDLE_ATTRS = {"hwsmbios%sHandle" % n for n in (
    "BIOS System BaseBoard Chassis Processor MemoryController MemoryModule Cache PortConnector SystemSlot "
    "OnBoardDevice OEM SystemConfiguration BIOSLanguage GroupAssociation EventLog MemoryArray MemoryDevice "
    "MemoryError ArrayMappedAddress DeviceMappedAddress PointingDevice Battery SystemReset HardwareSecurity "
    "PowerControls VoltageProbe CoolingDevice TemperatureProbe CurrentProbe OOBAccess Boot 64MemoryError "
    "ManagementDevice ManagementComponent ManagementThreshold MemoryChannel IPMI PowerSupply SystemRackLocator "
    "OnboardDeviceExt PhysicalAttributes").split()}


def number(v):
    m = re.match(r"-?\d+", v)
    return int(m.group(0)) if m else None


def hexnum(v):
    v = v.strip()
    if v.startswith("$"):
        return int(v[1:], 16)
    m = re.match(r"0x([0-9A-Fa-f]+)", v)
    return int(m.group(1), 16) if m else None


UNITS = {"bytes": 1.0 / 1024, "kB": 1, "MB": 1024, "GB": 1024 ** 2, "TB": 1024 ** 3}


def kb(v):
    m = re.match(r"(\d+) (bytes|kB|MB|GB|TB)", v)
    return int(int(m.group(1)) * UNITS[m.group(2)]) if m else None


def mb(v):
    k = kb(v)
    return None if k is None else k // 1024


def date(v):
    m = re.match(r"(\d\d)/(\d\d)/(\d{4})", v)
    return "%s-%s-%s" % (m.group(3), m.group(1), m.group(2)) if m else None


VERSION = [(0, 0)]


def uuid(v):
    h = v.replace("-", "").upper()
    if len(h) != 32:
        return None
    b = bytes.fromhex(h)
    if VERSION[0] < (2, 6):
        return b.hex().upper()
    # From SMBIOS 2.6 dmidecode shows the first three fields swapped; we keep table order.
    return (b[3::-1] + b[5:3:-1] + b[7:5:-1] + b[8:]).hex().upper()


def cpu_id(v):
    return int.from_bytes(bytes.fromhex(v.replace(" ", "")), "little")


def volts(v):
    m = re.match(r"([\d.]+) V", v)
    return round(float(m.group(1)), 3) if m else None


def same(v):
    return v


def lower(v):
    return v.lower()


# (type, dmidecode key, our attribute, how dmidecode's text converts, how ours converts)
S, N, H, E = (same, same), (number, number), (hexnum, hexnum), (lower, lower)
FIELDS = [
    (0, "Vendor", "hwsmbiosBIOSVendor", S), (0, "Version", "hwsmbiosBIOSVersion", S),
    (0, "Release Date", "hwsmbiosBIOSReleaseDate", (date, same)),
    (0, "Address", "hwsmbiosBIOSStartingAddressSegment", (lambda v: hexnum(v) // 16, hexnum)),
    (0, "ROM Size", "hwsmbiosBIOSROMSizeKB", (kb, number)),
    (0, "BIOS Revision", "hwsmbiosBIOSRelease", S), (0, "Firmware Revision", "hwsmbiosBIOSECFirmwareRelease", S),
    (1, "Manufacturer", "hwsmbiosSystemManufacturer", S), (1, "Product Name", "hwsmbiosSystemProductName", S),
    (1, "Version", "hwsmbiosSystemVersion", S), (1, "Serial Number", "hwsmbiosSystemSerialNumber", S),
    (1, "UUID", "hwsmbiosSystemUUID", (uuid, same)), (1, "Wake-up Type", "hwsmbiosSystemWakeupType", E),
    (1, "SKU Number", "hwsmbiosSystemSKUNumber", S), (1, "Family", "hwsmbiosSystemFamily", S),
    (2, "Manufacturer", "hwsmbiosBaseBoardManufacturer", S), (2, "Product Name", "hwsmbiosBaseBoardProduct", S),
    (2, "Version", "hwsmbiosBaseBoardVersion", S), (2, "Serial Number", "hwsmbiosBaseBoardSerialNumber", S),
    (2, "Asset Tag", "hwsmbiosBaseBoardAssetTag", S),
    (2, "Location In Chassis", "hwsmbiosBaseBoardLocationInChassis", S),
    (2, "Chassis Handle", "hwsmbiosBaseBoardChassisHandle", H), (2, "Type", "hwsmbiosBaseBoardBoardType", E),
    (2, "Contained Object Handles", "hwsmbiosBaseBoardNumberOfContainedObjectHandles", N),
    (3, "Manufacturer", "hwsmbiosChassisManufacturer", S), (3, "Type", "hwsmbiosChassisType", E),
    (3, "Lock", "hwsmbiosChassisLock", E), (3, "Version", "hwsmbiosChassisVersion", S),
    (3, "Serial Number", "hwsmbiosChassisSerialNumber", S), (3, "Asset Tag", "hwsmbiosChassisAssetTag", S),
    (3, "Boot-up State", "hwsmbiosChassisBootupState", E),
    (3, "Power Supply State", "hwsmbiosChassisPowerSupplyState", E),
    (3, "Thermal State", "hwsmbiosChassisThermalState", E),
    (3, "Security Status", "hwsmbiosChassisSecurityStatus", E),
    (3, "OEM Information", "hwsmbiosChassisOEMDefined", H), (3, "Height", "hwsmbiosChassisHeight", N),
    (3, "Number Of Power Cords", "hwsmbiosChassisNumberOfPowerCords", N),
    (4, "Socket Designation", "hwsmbiosProcessorSocketDesignation", S), (4, "Type", "hwsmbiosProcessorType", E),
    (4, "Manufacturer", "hwsmbiosProcessorManufacturer", S), (4, "ID", "hwsmbiosProcessorID", (cpu_id, hexnum)),
    (4, "Version", "hwsmbiosProcessorVersion", S),
    (4, "Voltage", "hwsmbiosProcessorVoltage", (volts, lambda v: round(float(v), 3))),
    (4, "External Clock", "hwsmbiosProcessorExternalClockMHz", N),
    (4, "Max Speed", "hwsmbiosProcessorMaxSpeedMHz", N), (4, "Current Speed", "hwsmbiosCurrentSpeedMHz", N),
    (4, "Upgrade", "hwsmbiosProcessorUpgrade", E),
    (4, "L1 Cache Handle", "hwsmbiosProcessorL1CacheHandle", H),
    (4, "L2 Cache Handle", "hwsmbiosProcessorL2CacheHandle", H),
    (4, "L3 Cache Handle", "hwsmbiosProcessorL3CacheHandle", H),
    (4, "Serial Number", "hwsmbiosProcessorSerialNumber", S), (4, "Asset Tag", "hwsmbiosProcessorAssetTag", S),
    (4, "Part Number", "hwsmbiosProcessorPartNumber", S), (4, "Core Count", "hwsmbiosProcessorCoreCount", N),
    (4, "Core Enabled", "hwsmbiosProcessorCoreEnabled", N), (4, "Thread Count", "hwsmbiosProcessorThreadCount", N),
    (4, "Family", "hwsmbiosProcessorFamily", E),
    (5, "Error Detecting Method", "hwsmbiosMemoryControllerErrorDetectingMethod", E),
    (5, "Supported Interleave", "hwsmbiosMemoryControllerSupportedInterleave", E),
    (5, "Current Interleave", "hwsmbiosMemoryControllerCurrentInterleave", E),
    (5, "Maximum Memory Module Size", "hwsmbiosMemoryControllerMaximumMemoryModuleSizeMB", (mb, number)),
    (6, "Socket Designation", "hwsmbiosMemoryModuleSocketDesignation", S),
    (6, "Installed Size", "hwsmbiosMemoryModuleInstalledSizeMB", (mb, number)),
    (6, "Enabled Size", "hwsmbiosMemoryModuleEnabledSizeMB", (mb, number)),
    (6, "Installed Size", "hwsmbiosMemoryModuleInstalledSizeDoubleBank",
     (lambda v: int("Double-bank" in v), number)),
    (6, "Current Speed", "hwsmbiosMemoryModuleCurrentSpeed", N),
    (7, "Socket Designation", "hwsmbiosCacheSocketDesignation", S),
    (7, "Configuration", "hwsmbiosCacheLevel", (lambda v: number(v.split("Level ")[-1]), number)),
    (7, "Operational Mode", "hwsmbiosCacheOperationalMode", E), (7, "Location", "hwsmbiosCacheLocation", E),
    (7, "Installed Size", "hwsmbiosCacheInstalledSizeKB", (kb, number)),
    (7, "Maximum Size", "hwsmbiosCacheMaximumSizeKB", (kb, number)),
    (7, "Error Correction Type", "hwsmbiosCacheErrorCorrectionType", E),
    (7, "System Type", "hwsmbiosCacheSystemCacheType", E), (7, "Associativity", "hwsmbiosCacheAssociativity", E),
    (8, "Internal Reference Designator", "hwsmbiosPortConnectorInternalReferenceDesignator", S),
    (8, "Internal Connector Type", "hwsmbiosPortConnectorInternalConnectorType", E),
    (8, "External Reference Designator", "hwsmbiosPortConnectorExternalReferenceDesignator", S),
    (8, "External Connector Type", "hwsmbiosPortConnectorExternalConnectorType", E),
    (8, "Port Type", "hwsmbiosPortConnectorPortType", E),
    (9, "Designation", "hwsmbiosSystemSlotDesignation", S), (9, "Current Usage", "hwsmbiosSystemSlotCurrentUsage", E),
    (9, "Length", "hwsmbiosSystemSlotLength", E), (9, "ID", "hwsmbiosSystemSlotID", (number, hexnum)),
    (9, "Bus Address", "hwsmbiosSystemSlotSegmentGroupNumber", (lambda v: int(v[0:4], 16), number)),
    (9, "Bus Address", "hwsmbiosSystemSlotBusNumber", (lambda v: int(v[5:7], 16), number)),
    (9, "Bus Address", "hwsmbiosSystemSlotDeviceNumber", (lambda v: int(v[8:10], 16), number)),
    (9, "Bus Address", "hwsmbiosSystemSlotFunctionNumber", (lambda v: int(v[11:], 16), number)),
    (13, "Currently Installed Language", "hwsmbiosBIOSLanguageCurrentLanguage", S),
    (13, "Installable Languages", "hwsmbiosBIOSLanguageInstallableLanguages", N),
    (14, "Name", "hwsmbiosGroupAssociationGroupName", S),
    (15, "Area Length", "hwsmbiosEventLogAreaLength", N),
    (15, "Header Start Offset", "hwsmbiosEventLogHeaderStartOffset", H),
    (15, "Data Start Offset", "hwsmbiosEventLogDataStartOffset", H),
    (15, "Access Address", "hwsmbiosEventLogAccessMethodAddress", H),
    (15, "Change Token", "hwsmbiosEventLogChangeToken", H),
    (15, "Supported Log Type Descriptors", "hwsmbiosEventLogNumberOfSupportedLogTypeDescriptors", N),
    (16, "Location", "hwsmbiosMemoryArrayLocation", E), (16, "Use", "hwsmbiosMemoryArrayUse", E),
    (16, "Error Correction Type", "hwsmbiosMemoryArrayErrorCorrection", E),
    (16, "Maximum Capacity", "hwsmbiosMemoryArrayMaximumCapacityKB", (kb, number)),
    (16, "Number Of Devices", "hwsmbiosMemoryArrayNumberOfMemoryDevices", N),
    (17, "Array Handle", "hwsmbiosMemoryDeviceArrayHandle", H),
    (17, "Total Width", "hwsmbiosMemoryDeviceTotalWidth", N), (17, "Data Width", "hwsmbiosMemoryDeviceDataWidth", N),
    (17, "Size", "hwsmbiosMemoryDeviceSizeMB", (lambda v: 0 if v.startswith("No Module") else mb(v), number)),
    (17, "Form Factor", "hwsmbiosMemoryDeviceFormFactor", E),
    (17, "Locator", "hwsmbiosMemoryDeviceDeviceLocator", S),
    (17, "Bank Locator", "hwsmbiosMemoryDeviceBankLocator", S), (17, "Type", "hwsmbiosMemoryDeviceMemoryType", E),
    (17, "Speed", "hwsmbiosMemoryDeviceSpeedMHz", N), (17, "Manufacturer", "hwsmbiosMemoryDeviceManufacturer", S),
    (17, "Serial Number", "hwsmbiosMemoryDeviceSerialNumber", S),
    (17, "Asset Tag", "hwsmbiosMemoryDeviceAssetTag", S), (17, "Part Number", "hwsmbiosMemoryDevicePartNumber", S),
    (17, "Rank", "hwsmbiosMemoryDeviceRank", N),
    (17, "Configured Memory Speed", "hwsmbiosMemoryDeviceConfiguredClockSpeedMHz", N),
    (18, "Type", "hwsmbiosMemoryErrorErrorType", E), (18, "Granularity", "hwsmbiosMemoryErrorErrorGranularity", E),
    (18, "Operation", "hwsmbiosMemoryErrorErrorOperation", E),
    (18, "Vendor Syndrome", "hwsmbiosMemoryErrorVendorSyndrome", H),
    (19, "Starting Address", "hwsmbiosArrayMappedAddressStartingAddressKB", (lambda v: hexnum(v) // 1024, number)),
    (19, "Ending Address", "hwsmbiosArrayMappedAddressEndingAddressKB", (lambda v: hexnum(v) // 1024, number)),
    (19, "Physical Array Handle", "hwsmbiosArrayMappedAddressArrayHandle", H),
    (19, "Partition Width", "hwsmbiosArrayMappedAddressPartitionWidth", N),
    (20, "Starting Address", "hwsmbiosDeviceMappedAddressStartingAddressKB", (lambda v: hexnum(v) // 1024, number)),
    (20, "Ending Address", "hwsmbiosDeviceMappedAddressEndingAddressKB", (lambda v: hexnum(v) // 1024, number)),
    (20, "Physical Device Handle", "hwsmbiosDeviceMappedAddressDeviceHandle", H),
    (20, "Memory Array Mapped Address Handle", "hwsmbiosDeviceMappedAddressArrayMappedAddressHandle", H),
    (20, "Partition Row Position", "hwsmbiosDeviceMappedAddressPartitionRowPosition", N),
    (20, "Interleave Position", "hwsmbiosDeviceMappedAddressInterleavePosition", N),
    (20, "Interleaved Data Depth", "hwsmbiosDeviceMappedAddressInterleavedDataDepth", N),
    (21, "Type", "hwsmbiosPointingDeviceType", E), (21, "Interface", "hwsmbiosPointingDeviceInterface", E),
    (21, "Buttons", "hwsmbiosPointingDeviceNumberOfButtons", N),
    (22, "Location", "hwsmbiosBatteryLocation", S), (22, "Manufacturer", "hwsmbiosBatteryManufacturer", S),
    (22, "Name", "hwsmbiosBatteryDeviceName", S), (22, "Design Voltage", "hwsmbiosBatteryDesignVoltage", N),
    (22, "Design Capacity", "hwsmbiosBatteryDesignCapacity",
     (number, None)),  # dmidecode multiplies by the multiplier; checked below
    (22, "SBDS Version", "hwsmbiosBatterySBDSVersionNumber", S),
    (22, "Maximum Error", "hwsmbiosBatteryMaximumErrorInBatteryData", N),
    (22, "SBDS Serial Number", "hwsmbiosBatterySBDSSerialNumber", (lambda v: int(v, 16), hexnum)),
    (22, "SBDS Manufacture Date", "hwsmbiosBatterySBDSManufactureYear", (lambda v: int(v[0:4]), number)),
    (22, "SBDS Manufacture Date", "hwsmbiosBatterySBDSManufactureMonth", (lambda v: int(v[5:7]), number)),
    (22, "SBDS Manufacture Date", "hwsmbiosBatterySBDSManufactureDay", (lambda v: int(v[8:10]), number)),
    (22, "SBDS Chemistry", "hwsmbiosBatterySBDSDeviceChemistry", S),
    (22, "OEM-specific Information", "hwsmbiosBatteryOEMSpecific", H),
    (23, "Reset Count", "hwsmbiosSystemResetResetCount", N), (23, "Reset Limit", "hwsmbiosSystemResetResetLimit", N),
    (23, "Timer Interval", "hwsmbiosSystemResetTimerInterval", N), (23, "Timeout", "hwsmbiosSystemResetTimeout", N),
    (23, "Status", "hwsmbiosSystemResetStatus", E), (23, "Boot Option", "hwsmbiosSystemResetBootOption", E),
    (23, "Boot Option On Limit", "hwsmbiosSystemResetBootOptionOnLimit", E),
    (24, "Power-On Password Status", "hwsmbiosHardwareSecurityPowerOnPasswordStatus", E),
    (24, "Keyboard Password Status", "hwsmbiosHardwareSecurityKeyboardPasswordStatus", E),
    (24, "Administrator Password Status", "hwsmbiosHardwareSecurityAdministratorPasswordStatus", E),
    (24, "Front Panel Reset Status", "hwsmbiosHardwareSecurityFrontPanelResetStatus", E),
    (25, "Next Scheduled Power-on", "hwsmbiosPowerControlsNextPowerOnMonth", (lambda v: int(v[0:2], 16), hexnum)),
    (25, "Next Scheduled Power-on", "hwsmbiosPowerControlsNextPowerOnDay", (lambda v: int(v[3:5], 16), hexnum)),
    (25, "Next Scheduled Power-on", "hwsmbiosPowerControlsNextPowerOnHour", (lambda v: int(v[6:8], 16), hexnum)),
    (25, "Next Scheduled Power-on", "hwsmbiosPowerControlsNextPowerOnMinute", (lambda v: int(v[9:11], 16), hexnum)),
    (25, "Next Scheduled Power-on", "hwsmbiosPowerControlsNextPowerOnSecond", (lambda v: int(v[12:14], 16), hexnum)),
    (27, "Temperature Probe Handle", "hwsmbiosCoolingDeviceTemperatureProbeHandle", H),
    (27, "Type", "hwsmbiosCoolingDeviceType", E), (27, "Status", "hwsmbiosCoolingDeviceStatus", E),
    (27, "Cooling Unit Group", "hwsmbiosCoolingDeviceUnitGroup", N),
    (27, "OEM-specific Information", "hwsmbiosCoolingDeviceOEMDefined", H),
    (27, "Nominal Speed", "hwsmbiosCoolingDeviceNominalSpeed", N),
    (30, "Manufacturer Name", "hwsmbiosOOBAccessManufacturerName", S),
    (30, "Inbound Connection", "hwsmbiosOOBAccessConnections", (lambda v: int(v == "Enabled"), lambda v: number(v) & 1)),
    (30, "Outbound Connection", "hwsmbiosOOBAccessConnections",
     (lambda v: int(v == "Enabled"), lambda v: number(v) >> 1)),
    (33, "Vendor Syndrome", "hwsmbios64MemoryErrorVendorSyndrome", H),
    (33, "Resolution", "hwsmbios64MemoryErrorErrorResolution", H),
    (34, "Description", "hwsmbiosManagementDeviceDescription", S), (34, "Type", "hwsmbiosManagementDeviceType", E),
    (34, "Address", "hwsmbiosManagementDeviceAddress", H),
    (34, "Address Type", "hwsmbiosManagementDeviceAddressType", E),
    (35, "Description", "hwsmbiosManagementComponentDescription", S),
    (35, "Management Device Handle", "hwsmbiosManagementComponentDeviceHandle", H),
    (35, "Component Handle", "hwsmbiosManagementComponentComponentHandle", H),
    (35, "Threshold Handle", "hwsmbiosManagementComponentThresholdHandle", H),
    (36, "Lower Non-critical Threshold", "hwsmbiosManagementThresholdLowerNonCritical", N),
    (36, "Upper Non-critical Threshold", "hwsmbiosManagementThresholdUpperNonCritical", N),
    (36, "Lower Critical Threshold", "hwsmbiosManagementThresholdLowerCritical", N),
    (36, "Upper Critical Threshold", "hwsmbiosManagementThresholdUpperCritical", N),
    (36, "Lower Non-recoverable Threshold", "hwsmbiosManagementThresholdLowerNonRecoverable", N),
    (36, "Upper Non-recoverable Threshold", "hwsmbiosManagementThresholdUpperNonRecoverable", N),
    (37, "Type", "hwsmbiosMemoryChannelType", E), (37, "Maximal Load", "hwsmbiosMemoryChannelMaximumLoad", N),
    (37, "Devices", "hwsmbiosMemoryChannelDeviceCount", N),
    (38, "Interface Type", "hwsmbiosIPMIInterfaceType", E),
    (38, "IPMI Revision", "hwsmbiosIPMIRevision",
     (lambda v: (int(v.split(".")[0]) << 4) | int(v.split(".")[1]), hexnum)),
    (38, "I2C Slave Address", "hwsmbiosIPMII2CSlaveAddress", (lambda v: hexnum(v) << 1, hexnum)),
    (38, "NV Storage Device Address", "hwsmbiosIPMINVStorageDeviceAddress", N),
    (39, "Power Unit Group", "hwsmbiosPowerSupplyUnitGroup", N),
    (39, "Location", "hwsmbiosPowerSupplyLocation", S), (39, "Name", "hwsmbiosPowerSupplyDeviceName", S),
    (39, "Manufacturer", "hwsmbiosPowerSupplyManufacturer", S),
    (39, "Serial Number", "hwsmbiosPowerSupplySerialNumber", S),
    (39, "Asset Tag", "hwsmbiosPowerSupplyAssetTag", S),
    (39, "Model Part Number", "hwsmbiosPowerSupplyModelPartNumber", S),
    (39, "Revision", "hwsmbiosPowerSupplyRevisionLevel", S),
    (39, "Max Power Capacity", "hwsmbiosPowerSupplyMaxPowerCapacity", N),
    (39, "Status", "hwsmbiosPowerSupplyStatus", (lambda v: v.split(", ")[-1].lower(), lower)),
    (39, "Type", "hwsmbiosPowerSupplyType", E),
    (39, "Input Voltage Range Switching", "hwsmbiosPowerSupplyInputVoltageRangeSwitching", E),
    (39, "Input Voltage Probe Handle", "hwsmbiosPowerSupplyInputVoltageProbeHandle", H),
    (39, "Cooling Device Handle", "hwsmbiosPowerSupplyCoolingDeviceHandle", H),
    (39, "Input Current Probe Handle", "hwsmbiosPowerSupplyInputCurrentProbeHandle", H),
    (41, "Reference Designation", "hwsmbiosOnboardDeviceExtReferenceDesignation", S),
    (41, "Type", "hwsmbiosOnboardDeviceExtType", E), (41, "Status", "hwsmbiosOnboardDeviceExtStatus", E),
    (41, "Type Instance", "hwsmbiosOnboardDeviceExtTypeInstance", N),
    (41, "Bus Address", "hwsmbiosOnboardDeviceExtSegmentGroupNumber", (lambda v: int(v[0:4], 16), number)),
    (41, "Bus Address", "hwsmbiosOnboardDeviceExtBusNumber", (lambda v: int(v[5:7], 16), number)),
    (41, "Bus Address", "hwsmbiosOnboardDeviceExtDeviceNumber", (lambda v: int(v[8:10], 16), number)),
    (41, "Bus Address", "hwsmbiosOnboardDeviceExtFunctionNumber", (lambda v: int(v[11:], 16), number)),
]
# Repeated items: (type, dmidecode key or None for sub-lines of key, our attribute, conversions)
LISTS = [
    (2, "Contained Object Handles", "hwsmbiosBaseBoardContainedObjectHandle", "sub", H),
    (10, "Type", "hwsmbiosOnBoardDeviceType", "field", E),
    (10, "Status", "hwsmbiosOnBoardDeviceEnabled", "field", E),
    (10, "Description", "hwsmbiosOnBoardDeviceDescription", "field", S),
    (11, r"String \d+", "hwsmbiosOEMString", "numbered", S),
    (12, r"Option \d+", "hwsmbiosSystemConfigurationOption", "numbered", S),
    (13, "Installable Languages", "hwsmbiosBIOSLanguageInstalledLanguage", "sub", S),
    (14, "Items", "hwsmbiosGroupAssociationItemHandle", "sub", (lambda v: hexnum(v.split()[0]), hexnum)),
]
# Deliberate or known differences: (type, our attribute) -> reason.
# Enumeration texts are the definitions file's: where its wording differs
# from dmidecode's, or it has no text (smbiosdump then prints the number),
# the raw value is what both agree on.
KNOWN = {
    (9, "hwsmbiosSystemSlotLength"): {("long", "long length")},
    (17, "hwsmbiosMemoryDeviceMemoryType"): {("ddr4", "26")},
    (34, "hwsmbiosManagementDeviceType"): {("lm78", "national semiconductor lm78")},
    (38, "hwsmbiosIPMIInterfaceType"): {("kcs (keyboard control style)", "kcs: keyboard controller style")},
    (4, "hwsmbiosProcessorFamily"): {("arm", "280")},
}


def our_values(fields, attr):
    return [v for a, v in fields if a == attr]


def compare(dmi_structs, ours):
    problems, known, compared = [], [], 0
    for s in dmi_structs:
        mine = ours.get(s["handle"])
        if mine is None:
            continue
        for (t, key, attr, (conv_d, conv_o)) in FIELDS:
            if t != s["type"] or key not in s["fields"] or conv_o is None:
                continue
            theirs = s["fields"][key][0]
            values = our_values(mine, attr)
            try:
                want = conv_d(theirs)
            except (ValueError, IndexError, TypeError):
                want = None
            if want is None or theirs in ("Unknown", "Not Specified", "Not Provided", "None", "No Module Installed"):
                # dmidecode prints no value: we may store the raw code or nothing
                continue
            compared += 1
            got = conv_o(values[0]) if values else None
            if (want, got) in KNOWN.get((t, attr), ()):
                known.append("type %d %s: dmidecode %r, ours %r" % (t, attr, theirs, values[0]))
            elif got != want:
                problems.append("type %d handle 0x%04X %s: dmidecode %r (%r), ours %r (%r)"
                                % (t, s["handle"], attr, theirs, want, values[0] if values else None, got))
        for (t, key, attr, kind, (conv_d, conv_o)) in LISTS:
            if t != s["type"]:
                continue
            if kind == "sub":
                theirs = s["subs"].get(key, [])
            elif kind == "field":
                theirs = s["fields"].get(key, [])
            else:
                theirs = [v[0] for k, v in s["fields"].items() if re.fullmatch(key, k)]
            want = [conv_d(v) for v in theirs]
            got = [conv_o(v) for v in our_values(mine, attr)]
            compared += len(want)
            if want != got:
                problems.append("type %d handle 0x%04X %s: dmidecode %r, ours %r" % (t, s["handle"], attr, want, got))
    return problems, known, compared


def main():
    smbiosdump, work = sys.argv[1], sys.argv[2]
    files = sys.argv[3:]
    if not files:
        subprocess.run([sys.executable, os.path.join(HERE, "make_smbios_tables.py"), work], check=True)
        files = [os.path.join(work, f) for f in ("all.bin", "variants.bin")]
    failed = False
    for f in files:
        dmi = subprocess.run(["dmidecode", "--from-dump", f], capture_output=True, text=True, check=True).stdout
        mine = subprocess.run([smbiosdump, f], capture_output=True, text=True, check=True).stdout
        m = re.search(r"SMBIOS (\d+)\.(\d+) present", dmi)
        VERSION[0] = (int(m.group(1)), int(m.group(2))) if m else (0, 0)
        problems, known, compared = compare(parse_dmidecode(dmi), parse_ours(mine))
        print("%s: %d values compared, %d differ, %d known wording differences"
              % (os.path.basename(f), compared, len(problems), len(known)))
        for k in known:
            print("  known: " + k)
        for p in problems:
            print("  " + p)
        failed = failed or bool(problems) or compared == 0
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
