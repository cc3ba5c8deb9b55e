#!/usr/bin/env python3
"""Appends the scanner's data items and the 55-byte trailer to a linked program.

Layout: after the image, records of a u32 length and the content, in this
order: the configuration document (gzip, no file name), items 1-3 (plain
placeholders), item 4 the driver (gzip, FNAME "MORVIK.SYS"), item 5 the
definitions file (gzip, FNAME "vscandef.txt"); then the trailer. A release
is signed after this step; the program finds the trailer ahead of the
certificate table.
"""
import argparse
import gzip
import io
import os
import shutil
import struct
import sys

MAGIC = 0x9F705075
PRODUCT_VERSION = (9, 3, 2)
PLACEHOLDER = b"** Dummy file **"
ITEM_SLOTS = 8
TRAILER_SIZE = 55


def gzip_member(content, fname):
    """One gzip member; mtime 0 keeps builds reproducible."""
    buf = io.BytesIO()
    with gzip.GzipFile(filename=fname, mode="wb", fileobj=buf, compresslevel=9, mtime=0) as gz:
        gz.write(content)
    return buf.getvalue()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def trailer(config_offset, item_offsets):
    offsets = list(item_offsets) + [0] * (ITEM_SLOTS - len(item_offsets))
    data = struct.pack("<3BIIII8II", *PRODUCT_VERSION, MAGIC, config_offset, 0,
                       len(item_offsets), *offsets, 0)
    assert len(data) == TRAILER_SIZE
    return data


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("program", help="the linked program file, extended in place")
    ap.add_argument("--config", required=True, help="configuration document (plain XML)")
    ap.add_argument("--definitions", required=True, help="definitions file vscandef.txt")
    ap.add_argument("--driver", help="driver file; a placeholder item when absent")
    args = ap.parse_args()

    image = read(args.program)
    if image[:2] != b"MZ":
        sys.exit("appenddata: %s is not a program file" % args.program)

    driver = read(args.driver) if args.driver else PLACEHOLDER
    contents = [
        gzip_member(read(args.config), ""),
        PLACEHOLDER,
        PLACEHOLDER,
        PLACEHOLDER,
        gzip_member(driver, "MORVIK.SYS"),
        gzip_member(read(args.definitions), "vscandef.txt"),
    ]
    out = bytearray()
    offsets = []
    position = len(image)
    for content in contents:
        offsets.append(position + len(out))
        out += struct.pack("<I", len(content)) + content
    if len(image) + len(out) + TRAILER_SIZE > 0xFFFFFFFF:
        sys.exit("appenddata: result too large for 32-bit offsets")
    out += trailer(offsets[0], offsets[1:])

    tmp = args.program + ".appending"
    with open(tmp, "wb") as f:
        f.write(image)
        f.write(out)
    shutil.copymode(args.program, tmp)
    os.replace(tmp, args.program)


if __name__ == "__main__":
    main()
