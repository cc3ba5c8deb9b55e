#!/usr/bin/env python3
"""Checks the driver's imports and the 16-bit helper resource of the 32-bit scanner."""
import argparse
import subprocess
import sys
import tempfile

import pefile

ALLOWED_DRIVER_IMPORTS = {"ntoskrnl.exe", "hal.dll"}
RT_RCDATA = 10


def driver_imports(path):
    pe = pefile.PE(path)
    return sorted(entry.dll.decode("ascii").lower() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []))


def rcdata_resource(path, name):
    pe = pefile.PE(path)
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return None
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id != RT_RCDATA:
            continue
        for entry in kind.directory.entries:
            if entry.name is not None and str(entry.name).upper() == name:
                data_entry = entry.directory.entries[0].data.struct
                return pe.get_data(data_entry.OffsetToData, data_entry.Size)
    return None


def file_type(data):
    with tempfile.NamedTemporaryFile(suffix=".exe") as f:
        f.write(data)
        f.flush()
        return subprocess.run(["file", "-b", f.name], check=True, capture_output=True, text=True).stdout.strip()


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--driver", required=True)
    ap.add_argument("--helper-in", required=True)
    args = ap.parse_args()
    imports = driver_imports(args.driver)
    if not imports or set(imports) - ALLOWED_DRIVER_IMPORTS:
        sys.exit("%s imports %s; only the kernel and the HAL are allowed" % (args.driver, imports))
    helper = rcdata_resource(args.helper_in, "HELPER")
    if helper is None:
        sys.exit("%s carries no HELPER resource" % args.helper_in)
    kind = file_type(helper)
    if not kind.startswith("MS-DOS executable, NE for MS Windows"):
        sys.exit("the HELPER resource of %s is not an NE executable: %s" % (args.helper_in, kind))


if __name__ == "__main__":
    main()
