#!/usr/bin/env python3
"""Writes the seeds of the application's fuzz harnesses into seeds/<harness>/
beside this script (or OUTDIR): the default configuration and a small one,
small programs with data appended by our appender, and script outputs that
mix narrow and UTF-16 lines.

usage: make_seeds.py [OUTDIR]"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.join(HERE, "..", "..", "..")
SMALL_CONFIG = b"""<configurationdata type="shell">
  <cfgMajorVersion type="int32">1</cfgMajorVersion>
  <cfgCollectData type="set" value="0x03" enumlist="0xC00102">Software,Hardware</cfgCollectData>
  <cfgStoredFileMaxSize type="int32">4096</cfgStoredFileMaxSize>
  <cfgUnixSavePath type="string">/tmp</cfgUnixSavePath>
</configurationdata>
"""


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "seeds")
    with open(os.path.join(TOP, "scanner", "app", "data", "default-config.xml"), "rb") as f:
        default = f.read()
    write(os.path.join(out, "ConfigDocumentFuzz"), "default.xml", default)
    write(os.path.join(out, "ConfigDocumentFuzz"), "small.xml", SMALL_CONFIG)
    with tempfile.TemporaryDirectory() as tmp:
        write(tmp, "config.xml", SMALL_CONFIG)
        write(tmp, "defs.txt", b"; definitions\r\n")
        write(tmp, "driver.sys", b"MZ" + bytes(62))
        for name, extra in [("plain.bin", []), ("with-driver.bin", ["--driver", os.path.join(tmp, "driver.sys")])]:
            program = os.path.join(tmp, name)
            write(tmp, name, b"MZ" + bytes(254))
            subprocess.run([sys.executable, os.path.join(TOP, "tools", "appenddata.py"), program,
                            "--config", os.path.join(tmp, "config.xml"),
                            "--definitions", os.path.join(tmp, "defs.txt")] + extra,
                           check=True, stdout=subprocess.DEVNULL)
            with open(program, "rb") as f:
                write(os.path.join(out, "ParamTailFuzz"), name, f.read())

    narrow = b"first=1\r\nsecond=two words\r\n"
    wide = "pair=wide\r\nmore=text\r\n".encode("utf-16-le")
    scripts = os.path.join(out, "ScriptOutputFuzz")
    write(scripts, "narrow.txt", narrow)
    write(scripts, "wide-mark.txt", b"\xff\xfe" + wide)
    write(scripts, "mixed-odd.txt", b"x=1\r\n" + wide + b"last=9\r\n")
    write(scripts, "big-endian.txt", narrow + b"\xfe\xff" + "b=e\n".encode("utf-16-be") + b"z=\x00\n")


main()
