#!/usr/bin/env python3
"""Prints the version strings that pefile reads from each PE file named on
standard input, one "path<TAB>index<TAB>value" line each, and "path<TAB>-"
for a file with none. The version resource is chosen as the scanner chooses
it (type 16, name 1, English else the first language; the first string table
of the StringFileInfo), and each value goes through the scanner's text rules
(low byte of every UTF-16 unit, Windows-1252 in the native build's code
page 1252, control bytes "?", blanks stripped) so that the two can be
compared byte for byte."""
import sys

import pefile

KEYS = ["companyname", "filedescription", "fileversion", "internalname",
        "legalcopyright", "originalfilename", "productname", "productversion"]


def low_bytes(text):
    out = bytearray()
    for ch in text:
        b = ord(ch) & 0xFF
        if b == 0:
            break
        out.append(b)
    return bytes(out)


def to_ansi(raw):
    """Windows-1252 bytes in the native build's active code page (1252):
    control bytes "?", unassigned positions "_", blanks stripped."""
    out = bytearray()
    for b in raw:
        if b < 32:
            out += b"?"
        elif 0x80 <= b <= 0x9F:
            try:
                bytes([b]).decode("cp1252")
                out.append(b)
            except UnicodeDecodeError:
                out += b"_"
        else:
            out.append(b)
    return bytes(out).strip(b" \t\r\n\v\f")


def pick_entry(pe):
    for t in getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None).entries if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE") else []:
        if t.id != 16 or not hasattr(t, "directory"):
            continue
        for n in t.directory.entries:
            if n.id != 1 or not hasattr(n, "directory"):
                continue
            langs = n.directory.entries
            for l in langs:
                if l.id is not None and (l.id & 0x3FF) == 9:
                    return l
            return langs[0] if langs else None
        return None
    return None


def strings_of(path):
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    entry = pick_entry(pe)
    if entry is None or not hasattr(entry, "data"):
        return {}
    pe.FileInfo = []
    pe.parse_version_information(entry.data.struct)
    result = {}
    for info in (pe.FileInfo[0] if pe.FileInfo else []):
        key = info.Key.decode("utf-8", "replace") if isinstance(info.Key, bytes) else info.Key
        if key != "StringFileInfo":
            continue
        tables = getattr(info, "StringTable", [])
        if tables:
            for k, v in tables[0].entries.items():
                name = low_bytes(k.decode("utf-8", "surrogatepass")).decode("latin-1").lower()
                if name in KEYS:
                    raw = low_bytes(v.decode("utf-8", "surrogatepass"))
                    if raw:
                        result[KEYS.index(name)] = to_ansi(raw)
        break
    return result


for line in sys.stdin:
    path = line.rstrip("\n")
    try:
        found = strings_of(path)
    except Exception:
        found = {}
    out = sys.stdout.buffer
    if not found:
        out.write(path.encode() + b"\t-\n")
    for index in sorted(found):
        out.write(path.encode() + b"\t" + str(index).encode() + b"\t" + found[index] + b"\n")
