#!/usr/bin/env python3
"""Independent reader of "CCFS" compressed container files.

Usage: ccfs_read.py CONTAINER OUTPUT
Checks the header, the map, every chunk and the content id, and writes the
virtual file's bytes to OUTPUT. Exits 1 with a message on any fault.
"""
import struct
import sys
import zlib

CHUNK = 16384
BLOCK = 512
HEADER = 48


def crc16_table():
    table = []
    for i in range(256):
        reg = i << 8
        for _ in range(8):
            reg = ((reg << 1) ^ 0x1021) if reg & 0x8000 else (reg << 1)
        table.append(reg & 0xFFFF)
    return table


TABLE = crc16_table()


def crc16(data, crc=0):
    for b in data:
        crc = ((crc << 8) ^ TABLE[crc >> 8] ^ b) & 0xFFFF
    return crc


def fail(msg):
    sys.stderr.write("ccfs_read: " + msg + "\n")
    sys.exit(1)


def main():
    if crc16(b"123456789") != 0xBEEF:
        fail("CRC self-test")
    raw = open(sys.argv[1], "rb").read()
    if len(raw) < HEADER:
        fail("short header")
    header = raw[:HEADER]
    (magic, comp, chunk, block, map_blocks, map_off, size, hcrc, mcrc,
     content_id) = struct.unpack_from("<4sB3xIIIIIHHI", header)
    if magic != b"CCFS" or comp != 1 or chunk != CHUNK or block != BLOCK:
        fail("bad header fields")
    if header[36:] != bytes(12):
        fail("reserved bytes not zero")
    if crc16(header[:28] + b"\0\0" + header[30:]) != hcrc:
        fail("header CRC")
    data = raw[HEADER:]
    if map_off % BLOCK:
        fail("map offset not on a block")
    map_bytes = data[map_off:map_off + map_blocks * BLOCK]
    if len(map_bytes) != map_blocks * BLOCK:
        fail("map outside the file")
    if crc16(map_bytes) != mcrc:
        fail("map CRC")
    entries = [struct.unpack_from("<IHH", map_bytes, i * 8) for i in range(map_blocks * 64)]

    fwd = bwd = 0
    for b in range(map_blocks):
        block_entries = entries[b * 64:(b + 1) * 64]
        for _, _, c in block_entries:
            fwd = crc16(struct.pack("<H", c), fwd)
        for _, _, c in reversed(block_entries):
            bwd = crc16(struct.pack("<H", c), bwd)
    expected_id = (fwd << 16) | bwd or 1
    if content_id != expected_id:
        fail("content id %08x, expected %08x" % (content_id, expected_id))

    used = set(range(map_off // BLOCK, map_off // BLOCK + map_blocks))
    chunks = (size + CHUNK - 1) // CHUNK
    out = bytearray()
    for index, (first, length, crc) in enumerate(entries):
        if length == 0:
            if index < chunks:
                fail("chunk %d not stored" % index)
            continue
        blocks = range(first, first + (length + BLOCK - 1) // BLOCK)
        if used.intersection(blocks):
            fail("chunk %d shares blocks" % index)
        used.update(blocks)
        start = first * BLOCK
        stored = data[start:start + length]
        padding = data[start + length:start + len(blocks) * BLOCK]
        if len(stored) != length or padding != bytes(len(padding)):
            fail("chunk %d truncated or not zero-padded" % index)
        if index >= chunks:
            fail("chunk %d beyond the logical size" % index)
        if length == CHUNK:
            plain = stored
        else:
            if crc16(stored) != crc:
                fail("chunk %d CRC" % index)
            plain = zlib.decompress(stored)
            if len(plain) != CHUNK:
                fail("chunk %d expands to %d bytes" % (index, len(plain)))
        if index == chunks - 1 and any(plain[size - index * CHUNK:]):
            fail("bytes past the logical size are not zero")
        out += plain
    if len(out) < size:
        fail("map covers %d bytes of %d" % (len(out), size))
    with open(sys.argv[2], "wb") as f:
        f.write(out[:size])


main()
