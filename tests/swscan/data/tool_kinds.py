#!/usr/bin/env python3
"""For each path on standard input prints "path<TAB>kind" with the kind that
file(1) and readelf(1) give it: PE32-I386, PE32+-X86-64, PE-OTHER, ELF32,
ELF32-LINUX, ELF64, ELF64-LINUX, ELF-OTHER, SCRIPT or OTHER. "-LINUX" means
readelf shows a GNU ABI note for Linux."""
import os
import subprocess
import sys
import tempfile

paths = [l.rstrip("\n") for l in sys.stdin if l.strip()]


def run(args):
    return subprocess.run(args, capture_output=True, text=True, errors="replace").stdout


# One file(1) run for all: with -b and -f its lines come in the list's order.
with tempfile.NamedTemporaryFile("w", suffix=".lst", delete=False) as lst:
    lst.write("\n".join(paths) + "\n")
descs = run(["file", "-L", "-b", "-f", lst.name]).split("\n")
os.unlink(lst.name)

kinds = {}
x86_elf = []
for path, desc in zip(paths, descs):
    kind = "OTHER"
    if desc.startswith("PE32+ executable") and "x86-64" in desc:
        kind = "PE32+-X86-64"
    elif desc.startswith("PE32 executable") and "Intel 80386" in desc:
        kind = "PE32-I386"
    elif desc.startswith("PE32"):
        kind = "PE-OTHER"
    elif desc.startswith("ELF"):
        bits = "64" if "64-bit" in desc else "32"
        if ("x86-64" in desc and bits == "64") or ("Intel 80386" in desc and bits == "32"):
            kind = "ELF" + bits
            x86_elf.append(path)
        else:
            kind = "ELF-OTHER"
    elif "script" in desc:
        kind = "SCRIPT"
    kinds[path] = kind

# readelf names each file before its notes when given several.
for i in range(0, len(x86_elf), 200):
    current = None
    for line in run(["readelf", "-n", "-W"] + x86_elf[i:i + 200]).split("\n"):
        if line.startswith("File: "):
            current = line[6:]
        elif current in kinds and "OS: Linux" in line and not kinds[current].endswith("-LINUX"):
            kinds[current] += "-LINUX"
    if len(x86_elf[i:i + 200]) == 1:
        notes = run(["readelf", "-n", "-W", x86_elf[i]])
        if "OS: Linux" in notes and not kinds[x86_elf[i]].endswith("-LINUX"):
            kinds[x86_elf[i]] += "-LINUX"

for path in paths:
    print(f"{path}\t{kinds[path]}")
