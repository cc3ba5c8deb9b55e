#!/usr/bin/env python3
"""Checks a delta scan file against the two scans it was made from.

usage: dsf_check.py DELTA.dsf OLD.xsf NEW.xsf
Verifies the header (magic, format bytes, CRC-32s and sizes of the two XML
documents, reserved bytes, header CRC-16) and every block (length, CRC-16),
and that the joined blocks start with the stream header 0x75 0x95.
Prints "ok" and exits 0, or prints the first problem and exits 1.
"""
import gzip
import struct
import sys
import zlib


def _step(high):
    reg = high << 8
    for _ in range(8):
        reg = ((reg << 1) ^ 0x1021) if reg & 0x8000 else (reg << 1)
    return reg & 0xFFFF


_TABLE = [_step(i) for i in range(256)]


def crc16(data, crc=0):
    # Polynomial 0x1021, MSB first; the byte enters at the low end after the
    # register's high byte has gone through the polynomial (not XMODEM).
    for byte in data:
        crc = ((crc << 8) ^ _TABLE[crc >> 8] ^ byte) & 0xFFFF
    return crc


def fail(message):
    print(message)
    sys.exit(1)


def main():
    if crc16(b"123456789") != 0xBEEF:
        fail("crc16 check value")
    delta_path, old_path, new_path = sys.argv[1:4]
    data = open(delta_path, "rb").read()
    old_xml = gzip.open(old_path, "rb").read()
    new_xml = gzip.open(new_path, "rb").read()
    if len(data) < 48:
        fail("short header")
    (magic, major, minor, hcrc, old_crc, new_crc, old_size, new_size) = struct.unpack_from("<4sBBHIIII", data, 0)
    if magic != b"CDSF" or major != 1 or minor != 1:
        fail("magic or format bytes")
    if data[24:48] != bytes(24):
        fail("reserved bytes not zero")
    header = bytearray(data[:48])
    header[6:8] = b"\0\0"
    if crc16(header) != hcrc:
        fail("header CRC-16 %04X, computed %04X" % (hcrc, crc16(header)))
    if old_crc != zlib.crc32(old_xml) or new_crc != zlib.crc32(new_xml):
        fail("CRC-32 fields")
    if old_size != len(old_xml) or new_size != len(new_xml):
        fail("size fields")
    at = 48
    stream = bytearray()
    lengths = []
    while at < len(data):
        if len(data) - at < 4:
            fail("short block header at %d" % at)
        bcrc, blen = struct.unpack_from("<HH", data, at)
        if blen == 0 or blen > 16384 or len(data) - at - 4 < blen:
            fail("bad block length %d at %d" % (blen, at))
        block = data[at + 4:at + 4 + blen]
        if crc16(block) != bcrc:
            fail("block CRC-16 at %d" % at)
        lengths.append(blen)
        stream += block
        at += 4 + blen
    if any(n != 16384 for n in lengths[:-1]):
        fail("a block before the last is not full")
    if stream[:2] != b"\x75\x95":
        fail("stream header")
    print("ok %d blocks" % len(lengths))


main()
