#!/usr/bin/env python3
"""Writes the seeds of the core's fuzz harnesses: small containers and gzip
files, into seeds/<harness>/ beside this script (or OUTDIR).

usage: make_seeds.py [OUTDIR]"""
import gzip
import os
import random
import struct
import sys
import zlib

CHUNK, BLOCK = 16384, 512


def crc16(data, crc=0):
    for b in data:
        reg = (crc >> 8) << 8
        for _ in range(8):
            reg = ((reg << 1) ^ 0x1021) if reg & 0x8000 else (reg << 1)
        crc = ((crc << 8) ^ (reg & 0xFFFF) ^ b) & 0xFFFF
    return crc


def container(payload):
    chunks = [payload[i:i + CHUNK].ljust(CHUNK, b"\0") for i in range(0, len(payload), CHUNK)]
    area, entries = b"", []
    for c in chunks:
        z = zlib.compress(c)
        stored = z if len(z) < CHUNK else c
        entries.append((len(area) // BLOCK, len(stored), crc16(stored)))
        area += stored + bytes(-len(stored) % BLOCK)
    map_bytes = b""
    if entries:
        entries += [(0, 0, 0)] * (-len(entries) % 64)
        map_bytes = b"".join(struct.pack("<IHH", *e) for e in entries)
    fwd = bwd = 0
    for b in range(len(map_bytes) // BLOCK):
        blk = entries[b * 64:(b + 1) * 64]
        for e in blk:
            fwd = crc16(struct.pack("<H", e[2]), fwd)
        for e in reversed(blk):
            bwd = crc16(struct.pack("<H", e[2]), bwd)
    cid = (fwd << 16 | bwd) or 1
    map_off = len(area) if map_bytes else 0
    header = struct.pack("<4sB3xIIIIIHHI12x", b"CCFS", 1, CHUNK, BLOCK, len(map_bytes) // BLOCK,
                         map_off, len(payload), 0, crc16(map_bytes), cid)
    header = header[:28] + struct.pack("<H", crc16(header)) + header[30:]
    return header + area + map_bytes


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds")
    cont, gz = out + "/ContainerReaderFuzz", out + "/GZipInputFuzz"
    os.makedirs(cont, exist_ok=True)
    os.makedirs(gz, exist_ok=True)
    text = b"<file name=\"a.exe\" size=\"1\"/>\r\n" * 700
    noise = random.Random(32).randbytes(3000)
    for name, payload in [("empty", b""), ("one", b"x"), ("text", text), ("random", noise)]:
        open("%s/%s-even" % (cont, name), "wb").write(container(payload) + b"\0")
        open("%s/%s-odd" % (cont, name), "wb").write(container(payload) + b"\1")
        open("%s/%s.gz" % (gz, name), "wb").write(gzip.compress(payload, mtime=0))
        open("%s/%s.z" % (gz, name), "wb").write(zlib.compress(payload))


main()
