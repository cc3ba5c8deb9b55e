#!/usr/bin/env python3
"""Writes the seeds of the software scan's fuzz harnesses into seeds/<harness>/
beside this script (or OUTDIR): small archives of each kind the listers read
(zip, tar and gzip here; ARJ, ARC and cabinet through arj, arc and gcab; LZH
by hand), and small executables (NE and LE from our nasm sources, PE DLLs
with a version resource through the mingw tools, an ELF through cc). A seed
whose tool is missing is left out with a message.

usage: make_seeds.py [OUTDIR]"""
import gzip
import io
import os
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data")
MEMBERS = [("readme.txt", b"tally works\r\n" * 20), ("bin/app.exe", b"MZ" + bytes(126)),
           ("empty.dat", b"")]
STAMP = (2001, 2, 3, 4, 5, 6)


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def zips():
    out = {}
    for name, method in [("stored.zip", zipfile.ZIP_STORED), ("deflated.zip", zipfile.ZIP_DEFLATED)]:
        buf = io.BytesIO()
        with zipfile.ZipFile(buf, "w", method) as z:
            z.writestr(zipfile.ZipInfo("bin/", STAMP), b"")
            for member, data in MEMBERS:
                z.writestr(zipfile.ZipInfo(member, STAMP), data, method)
        out[name] = buf.getvalue()
    return out


def tars():
    out = {}
    for name, fmt in [("ustar.tar", tarfile.USTAR_FORMAT), ("gnu.tar", tarfile.GNU_FORMAT),
                      ("pax.tar", tarfile.PAX_FORMAT)]:
        buf = io.BytesIO()
        with tarfile.open(fileobj=buf, mode="w", format=fmt) as t:
            members = MEMBERS + [("a/" + "long-name-" * 12 + ".txt", b"x")] if fmt != tarfile.USTAR_FORMAT else MEMBERS
            for member, data in members:
                info = tarfile.TarInfo(member)
                info.size, info.mtime = len(data), 981173106
                t.addfile(info, io.BytesIO(data))
        out[name] = buf.getvalue()
    return out


def gzips():
    out = {}
    for name, fname in [("named.gz", "readme.txt"), ("unnamed.gz", "")]:
        buf = io.BytesIO()
        with gzip.GzipFile(filename=fname, mode="wb", fileobj=buf, mtime=981173106) as g:
            g.write(MEMBERS[0][1])
        out[name] = buf.getvalue()
    return out


def lzh():
    """Stored (-lh0-) members, then the end byte: level-0 headers with the
    folder in the name, and level-1 headers made on MS-DOS with the folder in
    an extended header (type 2, parts ended by FFh)."""
    level0 = level1 = b""
    for member, content in MEMBERS:
        name = member.replace("/", "\\").encode()
        body = (b"-lh0-" + struct.pack("<IIIBB", len(content), len(content), 0x2A432C85, 0x20, 0)
                + bytes([len(name)]) + name + struct.pack("<H", 0))
        level0 += bytes([len(body), sum(body) & 0xFF]) + body + content
        folder, _, base = member.rpartition("/")
        base = base.encode()
        chain = b""
        if folder:
            chain = b"\x02" + folder.encode() + b"\xff" + struct.pack("<H", 0)
        body = (b"-lh0-" + struct.pack("<IIIBB", len(chain) + len(content), len(content), 0x2A432C85, 0x20, 1)
                + bytes([len(base)]) + base + struct.pack("<H", 0) + b"M" + struct.pack("<H", len(chain)))
        level1 += bytes([len(body), sum(body) & 0xFF]) + body + chain + content
    return {"level0.lzh": level0 + b"\0", "level1.lzh": level1 + b"\0"}


def with_tool(tool, make):
    if not shutil.which(tool):
        print("make_seeds: %s is missing; its seeds are left out" % tool, file=sys.stderr)
        return {}
    with tempfile.TemporaryDirectory() as tmp:
        for member, data in MEMBERS:
            os.makedirs(os.path.dirname(os.path.join(tmp, "in", member)), exist_ok=True)
            write(os.path.dirname(os.path.join(tmp, "in", member)), os.path.basename(member), data)
            os.utime(os.path.join(tmp, "in", member), (981173106, 981173106))
        return make(tmp)


def run(args, cwd):
    subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def arj(tmp):
    run(["arj", "a", "-r", "../seed.arj", "readme.txt", "bin/app.exe", "empty.dat"], os.path.join(tmp, "in"))
    return {"three.arj": open(os.path.join(tmp, "seed.arj"), "rb").read()}


def arc(tmp):
    run(["arc", "a", "../seed.arc", "readme.txt", "empty.dat"], os.path.join(tmp, "in"))
    return {"two.arc": open(os.path.join(tmp, "seed.arc"), "rb").read()}


def cab(tmp):
    run(["gcab", "-c", "../seed.cab", "readme.txt", "bin/app.exe", "empty.dat"], os.path.join(tmp, "in"))
    run(["gcab", "-c", "-z", "../zip.cab", "readme.txt"], os.path.join(tmp, "in"))
    return {"three.cab": open(os.path.join(tmp, "seed.cab"), "rb").read(),
            "mszip.cab": open(os.path.join(tmp, "zip.cab"), "rb").read()}


VERSION_RC = r'''
1 VERSIONINFO
FILEVERSION 1,2,3,4
PRODUCTVERSION 1,2,0,0
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904b0"
    BEGIN
      VALUE "CompanyName", "Tally Works"
      VALUE "FileDescription", "Seed library"
      VALUE "FileVersion", "1.2.3.4"
      VALUE "InternalName", "seed"
      VALUE "ProductName", "Tally seeds"
      VALUE "ProductVersion", "1.2"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1200
  END
END
'''


def executables():
    out = {}
    with tempfile.TemporaryDirectory() as tmp:
        if shutil.which("nasm"):
            for src, name in [("ne_app.asm", "ne_app.exe"), ("le_vxd.asm", "le_vxd.386")]:
                run(["nasm", "-f", "bin", "-o", os.path.join(tmp, name), os.path.join(DATA, src)], tmp)
                out[name] = open(os.path.join(tmp, name), "rb").read()
        else:
            print("make_seeds: nasm is missing; the NE and LE seeds are left out", file=sys.stderr)
        write(tmp, "v.rc", VERSION_RC.encode())
        for prefix, name in [("x86_64-w64-mingw32", "pe64.dll"), ("i686-w64-mingw32", "pe32.dll")]:
            if not shutil.which(prefix + "-windres"):
                print("make_seeds: %s-windres is missing; %s is left out" % (prefix, name), file=sys.stderr)
                continue
            run([prefix + "-windres", "-i", "v.rc", "-o", "v.o"], tmp)
            run([prefix + "-gcc", "-shared", "-nostdlib", "-s", "-Wl,-e,0", "-Wl,--no-insert-timestamp", "-o", name, "v.o"], tmp)
            out[name] = open(os.path.join(tmp, name), "rb").read()
        write(tmp, "start.c", b"void _start(void) { for (;;) ; }\n")
        run(["cc", "-nostdlib", "-static", "-s", "-Os", "-o", "elf", "start.c"], tmp)
        out["static.elf"] = open(os.path.join(tmp, "elf"), "rb").read()
    return out


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "seeds")
    archives = {}
    for harness, seeds in [("ZipListFuzz", zips()), ("TarListFuzz", tars()), ("GzListFuzz", gzips()),
                           ("LzhListFuzz", lzh()), ("ArjListFuzz", with_tool("arj", arj)),
                           ("ArcListFuzz", with_tool("arc", arc)), ("CabListFuzz", with_tool("gcab", cab))]:
        for name, data in seeds.items():
            write(os.path.join(out, harness), name, data)
        archives.update(seeds)
    # Identification sees only a file's first block.
    for name, data in archives.items():
        write(os.path.join(out, "IdentifyArchiveFuzz"), name, data[:16384])
    for name, data in executables().items():
        write(os.path.join(out, "IdentifyExecutableFuzz"), name, data)
        write(os.path.join(out, "ReadVersionInfoFuzz"), name, data)


main()
