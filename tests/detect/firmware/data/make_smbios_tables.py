#!/usr/bin/env python3
"""Writes made-up SMBIOS tables in the form "dmidecode --dump-bin" writes
(a "_SM_" entry point at 0, the table at 0x20): one structure of every type
the scanner's decoder maps, with distinct values, and a few variants.

usage: make_smbios_tables.py OUTDIR   (writes all.bin, variants.bin)"""
import struct
import sys


def structure(stype, handle, body, strings=()):
    data = struct.pack("<BBH", stype, 4 + len(body), handle) + bytes(body)
    if strings:
        data += b"".join(s.encode("latin-1") + b"\0" for s in strings) + b"\0"
    else:
        data += b"\0\0"
    return data


def u8(*v): return bytes(v)
def u16(*v): return struct.pack("<" + "H" * len(v), *v)
def u32(*v): return struct.pack("<" + "I" * len(v), *v)
def u64(*v): return struct.pack("<" + "Q" * len(v), *v)


def dump_bin(structures, major=3, minor=2):
    table = b"".join(structures)
    dmi = bytearray(b"_DMI_" + b"\0" * 11)
    struct.pack_into("<HIH", dmi, 6, len(table), 0x20, len(structures))
    dmi[14] = (major << 4) | minor if major < 16 else 0
    dmi[5] = (-sum(dmi)) & 0xFF
    sm = bytearray(b"_SM_" + b"\0" * 12)
    sm[5] = 0x1F
    sm[6], sm[7] = major, minor
    struct.pack_into("<H", sm, 8, 0x100)
    entry = sm + dmi
    entry[4] = (-sum(entry[:0x1F])) & 0xFF
    return bytes(entry) + table


def all_types():
    s = []
    # 0 BIOS
    s.append(structure(0, 0x0000, u8(1, 2) + u16(0xE800) + u8(3, 0x0F) + u64(0x0B07EB0099F1A0) +
                       u8(0x03, 0x0D, 2, 7, 1, 5) + u16(0), ["Corvane BIOS Co.", "V1.42", "03/14/2021"]))
    # 1 System
    s.append(structure(1, 0x0001, u8(1, 2, 3, 4) + bytes([0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                                        0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF]) +
                       u8(6, 5, 6), ["Sysmaker", "Model Z", "Rev A", "SYS-0042", "SKU-9", "Family F"]))
    # 2 Base board with two contained handles
    s.append(structure(2, 0x0002, u8(1, 2, 3, 4, 5, 0x09, 6) + u16(0x0003) + u8(0x0A, 2) + u16(0x0004, 0x0005),
                       ["Boardmaker", "B-100", "1.1", "BRD-77", "BTAG", "Slot 0"]))
    # 3 Chassis
    s.append(structure(3, 0x0003, u8(1, 0x83, 2, 3, 4, 3, 3, 3, 3) + u32(0x12345678) + u8(2, 1, 0) +
                       u8(0, 0), ["Casemaker", "C-1", "CH-55", "ASSET-9000"]))
    # 4 Processor (3.x layout, 48 bytes)
    s.append(structure(4, 0x0004, u8(1, 3, 0xB3, 2) + u64(0xBFEBFBFF000306A9) + u8(3, 0x8B) + u16(100, 4000, 3200) +
                       u8(0x41, 6) + u16(0x0007, 0x0008, 0x0009) + u8(4, 5, 6, 8, 6, 16) + u16(0x00FC, 0xB3) +
                       u16(8, 6, 16), ["CPU0", "Chipmaker", "Chip 3200", "CPU-SN", "CPU-AT", "CPU-PN"]))
    # 5 Memory controller (with one associated slot)
    s.append(structure(5, 0x0005, u8(3, 0x04, 3, 3, 10) + u16(0x0006, 0x0044) + u8(0x04, 1) + u16(0x0006) + u8(0x04)))
    # 6 Memory module
    s.append(structure(6, 0x0006, u8(1, 0x01, 60) + u16(0x0004) + u8(0x8A, 0x0A, 0), ["DIMM_A"]))
    # 7 Caches
    s.append(structure(7, 0x0007, u8(1) + u16(0x0180, 0x0100, 0x0100) + u16(0x0020, 0x0020) + u8(0, 5, 4, 7) +
                       u32(0x100, 0x100), ["L1 Cache"]))
    s.append(structure(7, 0x0008, u8(1) + u16(0x0281, 0x8010, 0x8008) + u16(0x0020, 0x0020) + u8(7, 6, 5, 8),
                       ["L2 Cache"]))
    # 8 Port connector
    s.append(structure(8, 0x0009, u8(1, 0x0B, 2, 0x0B, 0x10), ["J1", "USB1"]))
    # 9 Slot
    s.append(structure(9, 0x000A, u8(1, 0xA6, 0x0D, 3, 4) + u16(0x0001) + u8(0x04, 0x01) + u16(0x0000) +
                       u8(0x02, 0x18), ["PCIE1"]))
    # 10 On-board devices
    s.append(structure(10, 0x000B, u8(0x83, 1, 0x05, 2), ["Video", "Sound"]))
    # 11 OEM strings, 12 configuration options
    s.append(structure(11, 0x000C, u8(2), ["OEM one", "OEM two"]))
    s.append(structure(12, 0x000D, u8(2), ["Jumper 1", "Jumper 2"]))
    # 13 BIOS language
    s.append(structure(13, 0x000E, u8(2, 1) + bytes(15) + u8(2), ["en|US|iso8859-1", "fr|FR|iso8859-1"]))
    # 14 Group association
    s.append(structure(14, 0x000F, u8(1) + u8(4) + u16(0x0004) + u8(7) + u16(0x0007), ["CPU group"]))
    # 15 Event log
    s.append(structure(15, 0x0010, u16(0x1000, 0x0000, 0x0010) + u8(3, 1) + u32(0x1234, 0xFFE00000) + u8(1, 1) +
                       u8(2) + u8(1, 0, 2, 0)))
    # 16 Physical memory array; 17 two memory devices
    s.append(structure(16, 0x0011, u8(3, 3, 3) + u32(0x4000000) + u16(0xFFFE, 2) + u64(0)))
    s.append(structure(17, 0x0012, u16(0x0011, 0xFFFE, 64, 64, 8192) + u8(9, 0) + u8(1, 2) + u8(0x1A) + u16(0x0080) +
                       u16(2400) + u8(3, 4, 5, 6) + u8(2) + u32(0) + u16(2133), ["DIMM 0", "BANK 0", "Memmaker",
                                                                                "MEM-SN", "MEM-AT", "MEM-PN"]))
    s.append(structure(17, 0x0013, u16(0x0011, 0xFFFE, 72, 64, 0x7FFF) + u8(9, 0) + u8(1, 2) + u8(0x1A) + u16(0x0080) +
                       u16(3200) + u8(3, 0, 0, 0) + u8(1) + u32(65536) + u16(2933), ["DIMM 1", "BANK 1", "Memmaker"]))
    # 18 32-bit memory error
    s.append(structure(18, 0x0014, u8(3, 2, 2) + u32(0x11, 0x80000000, 0x80000000, 0x80000000)))
    # 19 Array mapped addresses (plain and extended)
    s.append(structure(19, 0x0015, u32(0, 0x3FFFFF) + u16(0x0011) + u8(2) + u64(0, 0)))
    s.append(structure(19, 0x0016, u32(0xFFFFFFFF, 0xFFFFFFFF) + u16(0x0011) + u8(2) +
                       u64(0x100000000, 0x2FFFFFFFF)))
    # 20 Device mapped address
    s.append(structure(20, 0x0017, u32(0, 0x1FFFFF) + u16(0x0012, 0x0015) + u8(1, 1, 2) + u64(0, 0)))
    # 21 Pointing device
    s.append(structure(21, 0x0018, u8(7, 4, 2)))
    # 22 Battery (SBDS fields)
    s.append(structure(22, 0x0019, u8(1, 2, 0, 0, 3, 2) + u16(4800, 11100) + u8(4, 5) + u16(0x1234) +
                       u16((40 << 9) | (6 << 5) | 15) + u8(5, 10) + u32(0xCAFE),
                       ["Front", "Batterymaker", "Battery One", "1.0", "LION"]))
    # 23 System reset
    s.append(structure(23, 0x001A, u8(0x2B) + u16(3, 5, 10, 20)))
    # 24 Hardware security
    s.append(structure(24, 0x001B, u8(0x1B)))
    # 25 Power controls
    s.append(structure(25, 0x001C, u8(0x12, 0x31, 0x23, 0x59, 0x30)))
    # 26 Voltage probe, 27 cooling device, 28 temperature probe, 29 current probe
    s.append(structure(26, 0x001D, u8(1, 0x63) + u16(12500, 11500, 10, 50, 100) + u32(0) + u16(12000), ["VCORE"]))
    s.append(structure(27, 0x001E, u8(0xFF, 0xFF)[:0] + u16(0x001F) + u8(0x63, 1) + u32(0) + u16(2400) + u8(1),
                       ["CPU Fan"]))
    s.append(structure(28, 0x001F, u8(1, 0x63) + u16(1000, 0, 10, 20, 30) + u32(0) + u16(400), ["CPU Temp"]))
    s.append(structure(29, 0x0020, u8(1, 0x63) + u16(5000, 100, 10, 20, 30) + u32(0) + u16(1500), ["Current"]))
    # 30 Out-of-band access
    s.append(structure(30, 0x0021, u8(1, 0x03), ["OOBmaker"]))
    # 32 Boot information
    s.append(structure(32, 0x0022, bytes(6) + u8(0)))
    # 33 64-bit memory error
    s.append(structure(33, 0x0023, u8(3, 2, 2) + u32(0x11) + u64(0x8000000000000000, 0x8000000000000000) + u32(0x2000)))
    # 34 Management device, 35 component, 36 threshold data
    s.append(structure(34, 0x0024, u8(1, 4) + u32(0x2E) + u8(3), ["LM78"]))
    s.append(structure(35, 0x0025, u8(1) + u16(0x0024, 0x001D, 0x0026), ["Component"]))
    s.append(structure(36, 0x0026, u16(1, 2, 3, 4, 5, 6)))
    # 37 Memory channel with two devices
    s.append(structure(37, 0x0027, u8(3, 8, 2) + u8(2) + u16(0x0012) + u8(3) + u16(0x0013)))
    # 38 IPMI
    s.append(structure(38, 0x0028, u8(1, 0x20, 0x20, 0xFF) + u64(0xCA3) + u8(0x00, 0)))
    # 39 Power supply
    s.append(structure(39, 0x0029, u8(1, 1, 2, 3, 4, 5, 6, 7) + u16(500) + u16(0x11A2) + u16(0x001D, 0x001E, 0x0020),
                       ["PSU slot", "PSU 1", "Powermaker", "PSU-SN", "PSU-AT", "PSU-PN", "PSU-REV"]))
    # 41 On-board device, extended
    s.append(structure(41, 0x002A, u8(1, 0x85, 1) + u16(0) + u8(3, 0x1A), ["Onboard LAN"]))
    s.append(structure(127, 0xFEFF, b""))
    return s


def variants():
    s = []
    # 2.0-sized system: no UUID; processor asking for family 2; memory device of size 0.
    s.append(structure(1, 0x0100, u8(1, 2, 0, 3), ["Old maker", "Old model", "OLD-1"]))
    s.append(structure(4, 0x0101, u8(1, 3, 0xFE, 2) + u64(0) + u8(0, 0x22) + u16(0, 0, 0) + u8(0x01, 1) +
                       u16(0xFFFF, 0xFFFF, 0xFFFF) + u8(0, 0, 0, 0, 0, 0) + u16(0x0004, 0x0118) + u16(0, 0, 0),
                       ["CPU1", "Armmaker"]))
    s.append(structure(17, 0x0102, u16(0x0011, 0xFFFE, 0xFFFF, 0xFFFF, 0) + u8(2, 0) + u8(1, 0) + u8(2) + u16(0) +
                       u16(0) + u8(0, 0, 0, 0), ["EMPTY"]))
    s.append(structure(3, 0x0103, u8(1, 0x17, 0, 2, 3) + u8(3, 3, 3, 3), ["Maker", "Default string", "N/A"]))
    s.append(structure(127, 0xFEFF, b""))
    return s


def main():
    out = sys.argv[1]
    with open(out + "/all.bin", "wb") as f:
        f.write(dump_bin(all_types(), 3, 2))
    with open(out + "/variants.bin", "wb") as f:
        f.write(dump_bin(variants(), 2, 4))


if __name__ == "__main__":
    main()
