#!/usr/bin/env python3
"""Writes the seeds of the detection decoders' fuzz harnesses into
seeds/<harness>/ beside this script (or OUTDIR), from our own generators of
EDID blocks and SMBIOS tables, our recorded CPUID dumps, INQUIRY and
IDENTIFY answers made here, and XML documents for the tree readers (one of
them nested far deeper than the readers' bound). A harness without a folder
starts from nothing.

usage: make_seeds.py [OUTDIR]"""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DETECT = os.path.join(HERE, "..")


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def generated(script, names):
    """Runs one of our generators into a scratch folder; returns {name: bytes}."""
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([sys.executable, script, tmp], check=True, stdout=subprocess.DEVNULL)
        files = sorted(os.listdir(tmp))
        return {n: open(os.path.join(tmp, n), "rb").read() for n in files if not names or n in names}


def inquiry(vendor, product, revision, device_type=0):
    return (bytes([device_type, 0x80, 5, 2, 31, 0, 0, 0]) + vendor.ljust(8).encode()
            + product.ljust(16).encode() + revision.ljust(4).encode())


def ata_text(text, words):
    raw = text.ljust(words * 2).encode()
    return b"".join(bytes([raw[i + 1], raw[i]]) for i in range(0, len(raw), 2))


def identify(model, serial, firmware):
    words = bytearray(512)
    words[20:40] = ata_text(serial, 10)
    words[46:54] = ata_text(firmware, 4)
    words[54:94] = ata_text(model, 20)
    return bytes(words)


def adapter(units):
    """One bus whose units follow each other, as the port driver lays them out."""
    data = struct.pack("<I", 1) + struct.pack("<B3xI", len(units), 12)
    at = 12
    for i, (target, answer) in enumerate(units):
        nxt = at + 12 + len(answer) if i + 1 < len(units) else 0
        data += struct.pack("<BBBxII", 0, target, 0, len(answer), nxt) + answer
        at = nxt
    return data


def wmi_answer(table, major, minor):
    """The WMI "all data" answer (WNODE_ALL_DATA, 72 bytes) around the raw SMBIOS block."""
    block = bytes([0, major, minor, 0]) + struct.pack("<I", len(table)) + table
    size = 72 + len(block)
    # WNODE_HEADER: size, provider, context, time stamp, GUID, client context, flags.
    head = struct.pack("<IIQQ16sII", size, 0, 0, 0, bytes(16), 0, 0x10)
    # Data-block offset, instance count, name offsets, fixed instance size, padding.
    return head + struct.pack("<IIIII", 72, 1, 0, len(block), 0) + block


# Deeper than any stack holds when a reader recurses per level; left open,
# as a planted file need not be well-formed to be read that far.
DEEP = b"<a>" * 40000

TAG = (b'<?xml version="1.0" encoding="UTF-8"?>\n<swid:software_identification_tag '
       b'xmlns:swid="http://standards.iso.org/iso/19770/-2/2009/schema.xsd" '
       b'xsi:schemaLocation="http://standards.iso.org/iso/19770/-2/2009/schema.xsd">'
       b'<swid:product_title>Ledger</swid:product_title><swid:product_version><swid:name>4</swid:name>'
       b'<swid:numeric><swid:major>4</swid:major><swid:minor>2</swid:minor></swid:numeric></swid:product_version>'
       b'<swid:software_creator><swid:name>Hollin</swid:name><swid:regid>regid.x</swid:regid>'
       b'</swid:software_creator></swid:software_identification_tag>\n')

COMPS = (b'<?xml version="1.0"?>\n<PRD_LIST><TL_LIST><COMP NAME="s" VER="1"><EXT_NAME>DB</EXT_NAME>'
         b'<INST_TYPE_LIST><INST_TYPE NAME_ID="EE"/></INST_TYPE_LIST></COMP></TL_LIST><COMP_LIST>'
         b'<COMP NAME="p" XML_INV_LOC="" INST_LOC="C:/db"><EXT_NAME>DB Patch</EXT_NAME></COMP></COMP_LIST>'
         b'<F><D>%ORACLE_HOME%//bin/x.exe</D></F></PRD_LIST>\n')


def with_dtd(document, root):
    """The document behind an internal DTD subset of attribute defaults, which the readers refuse."""
    subset = b"".join(b'<!ATTLIST %s a%d CDATA "v">' % (root, i) for i in range(4))
    head, sep, rest = document.partition(b"?>\n") if document.startswith(b"<?xml") else (b"", b"", document)
    return head + sep + b"<!DOCTYPE " + root + b" [" + subset + b"]>\n" + rest


def trees(out):
    """The tree readers: an ordinary document each, one nested too deeply and
    one with an internal DTD subset."""
    write(os.path.join(out, "XmlTreeFuzz"), "comps.xml", COMPS)
    write(os.path.join(out, "XmlTreeFuzz"), "deep.xml", DEEP)
    # The harness wraps the rest in a tag's root when the first byte is odd.
    write(os.path.join(out, "SoftwareIdTagFuzz"), "tag.swidtag", b"\0" + TAG)
    write(os.path.join(out, "SoftwareIdTagFuzz"), "deep-in-tag", b"\1" + DEEP)
    write(os.path.join(out, "OraInventoryFuzz"), "comps.xml", COMPS)
    write(os.path.join(out, "OraInventoryFuzz"), "deep.xml", DEEP)
    write(os.path.join(out, "SoftwareIdTagFuzz"), "dtd.swidtag", b"\0" + with_dtd(TAG, b"swid:software_identification_tag"))
    write(os.path.join(out, "OraInventoryFuzz"), "dtd.xml", with_dtd(COMPS, b"PRD_LIST"))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "seeds")
    edids = generated(os.path.join(DETECT, "display", "data", "make_edid.py"), None)
    for name, data in list(edids.items())[:6]:
        write(os.path.join(out, "EdidDecodeFuzz"), name, data)
        write(os.path.join(out, "EdidDecodeFuzz"), name[:-4] + ".hex",
              " ".join("%02x" % b for b in data).encode())
    tables = generated(os.path.join(DETECT, "firmware", "data", "make_smbios_tables.py"), None)
    for name, dump in tables.items():
        # The dump holds the entry point at 0 and the table at 0x20.
        write(os.path.join(out, "SmbiosDecodeFuzz"), name, dump[0x20:])
        write(os.path.join(out, "MorvikChecksFuzz"), name, dump)
        # The top of a F000h segment: anchors in its body, a date before its end.
        top = dump.ljust(0x400, b"\0") + b"(C) Tally Works BIOS v1.0".ljust(0x1F0, b"\0")
        write(os.path.join(out, "BiosImageFuzz"), name, top + b"\xEA\x5B\xE0\x00\xF0" + b"01/02/03\0\xFC\0")
        write(os.path.join(out, "WmiSmbiosAnswerFuzz"), name, wmi_answer(dump[0x20:], dump[6], dump[7]))
    for name in ("intel-core2-quad.txt", "intel-pentium4.txt", "intel-pentium3-serial.txt"):
        with open(os.path.join(DETECT, "cpu", "data", name), "rb") as f:
            write(os.path.join(out, "CpuidDecodeFuzz"), name, f.read())
    disk, cdrom = inquiry("TALLY", "DISK 1000", "1.0"), inquiry("TALLY", "OPTICAL 2", "2.1", 5)
    write(os.path.join(out, "StorageInquiryFuzz"), "disk", disk)
    write(os.path.join(out, "StorageInquiryFuzz"), "serial-page", bytes([0, 0x80, 0, 8]) + b"SN123456")
    write(os.path.join(out, "StorageAdapterInquiryFuzz"), "two-units", adapter([(0, disk), (1, cdrom)]))
    write(os.path.join(out, "StorageIdentifyFuzz"), "disk", identify("TALLY DISK 1000", "SN123456", "FW01"))
    trees(out)


main()
