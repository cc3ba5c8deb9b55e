#!/usr/bin/env python3
"""Independent decoder of the data store's record runs.

Input lines: "<id hex> <depth> <type> <run bytes as hex>". Output, one line per
record: "<id hex> [n,n,...] <value>", where integers are signed 64-bit decimal,
floats repr(), dates whole seconds or "none", texts quoted.
"""
import struct
import sys

INT_CONSTANTS = {8: 0, 9: 1, 10: 2, 11: 3, 12: 255, 13: 65535, 14: 0xFFFFFFFF, 15: 0xFFFFFFFFFFFFFFFF}
WIDTHS = {0: 0, 1: 1, 2: 2, 3: 4}


def family(value_type):
    if value_type == 1:
        return "string"
    if value_type in (2, 3, 6, 7, 8):
        return "int"
    if value_type == 4:
        return "float"
    if value_type in (5, 9):
        return "date"
    raise ValueError("no record format for type %d" % value_type)


def decode_run(data, depth, value_type):
    pos = 0
    kind = family(value_type)
    while pos < len(data):
        header = data[pos]
        pos += 1
        code = header & 0x0F
        inline = (header >> 4) & 0x03
        width = WIDTHS[header >> 6]
        if width == 0:
            index = [inline] if depth == 1 else [0] * depth
        else:
            index = []
            for _ in range(depth):
                index.append(int.from_bytes(data[pos:pos + width], "little"))
                pos += width
            index = [n - (1 << 32) if width == 4 and n >= 1 << 31 else n for n in index]
        if kind == "int":
            if code >= 8:
                raw = INT_CONSTANTS[code]
            else:
                raw = int.from_bytes(data[pos:pos + code + 1], "little")
                pos += code + 1
            value = str(raw - (1 << 64) if raw >= 1 << 63 else raw)
        elif kind == "float":
            (number,) = struct.unpack("<d", bytes(data[pos:pos + 8]))
            pos += 8
            value = repr(number)
        elif kind == "date":
            raw = int.from_bytes(data[pos:pos + 8], "little")
            pos += 8
            value = "none" if raw == 0xFFFFFFFFFFFFFFFF else str(raw)
        else:
            count = code + 1
            length = int.from_bytes(data[pos:pos + count], "little")
            pos += count
            text = bytes(data[pos:pos + length])
            pos += length
            if data[pos] != 0:
                raise ValueError("text not followed by NUL")
            pos += 1
            value = '"' + text.split(b"\0")[0].decode("latin-1") + '"'
        yield index, value
    if pos != len(data):
        raise ValueError("run overrun")


def main():
    for line in sys.stdin.read().splitlines():
        if not line.strip():
            continue
        ident, depth, value_type, hexdata = line.split()
        for index, value in decode_run(bytes.fromhex(hexdata), int(depth), int(value_type)):
            print("%s [%s] %s" % (ident, ",".join(str(n) for n in index), value))


if __name__ == "__main__":
    main()
