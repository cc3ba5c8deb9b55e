#!/usr/bin/env python3
"""Checks the driver's imports and the 16-bit helper resource of the 32-bit scanner."""
import argparse
import subprocess
import sys
import tempfile

import check_xp_imports

ALLOWED_DRIVER_IMPORTS = {"ntoskrnl.exe", "hal.dll"}
RT_RCDATA = 10


def driver_problems(imports, xp_functions, delayed=None, versions=None):
    """imports: {dll: [names]} -> complaint lines: the driver may import only
    the kernel's and the HAL's functions that 32-bit XP SP3 exports, loads
    nothing late (no one resolves a kernel image's delay-loaded imports) and
    asks for no later Windows than XP SP3 (versions: {field: (major, minor)})."""
    if not imports:
        return ["imports nothing; the kernel and the HAL were expected"]
    problems = ["%s: only the kernel and the HAL are allowed" % dll
                for dll in sorted(imports) if dll.lower() not in ALLOWED_DRIVER_IMPORTS]
    allowed = {dll: names for dll, names in imports.items() if dll.lower() in ALLOWED_DRIVER_IMPORTS}
    problems += check_xp_imports.unlisted_imports(allowed, xp_functions)
    problems += ["delay-loaded %s (%s): a driver cannot load anything late" % (dll, ", ".join(sorted(names)))
                 for dll, names in sorted((delayed or {}).items())]
    return problems + check_xp_imports.version_problems(versions or {})


def rcdata_resource(path, name):
    import pefile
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
    imports, delayed, versions = check_xp_imports.read_image(args.driver)
    problems = driver_problems(imports, check_xp_imports.load_xp_functions(), delayed, versions)
    if problems:
        sys.exit("%s cannot load on 32-bit Windows XP SP3:\n  %s" % (args.driver, "\n  ".join(problems)))
    helper = rcdata_resource(args.helper_in, "HELPER")
    if helper is None:
        sys.exit("%s carries no HELPER resource" % args.helper_in)
    kind = file_type(helper)
    if not kind.startswith("MS-DOS executable, NE for MS Windows"):
        sys.exit("the HELPER resource of %s is not an NE executable: %s" % (args.helper_in, kind))


if __name__ == "__main__":
    main()
