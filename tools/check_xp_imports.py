#!/usr/bin/env python3
"""Fails when a 32-bit program imports what 32-bit Windows XP SP3 lacks, or
is marked for a later Windows.

The loader refuses a program whose imports it cannot resolve, so one such
import keeps the whole program from starting. Every imported function must be
on the list of those XP SP3 is known to export (tools/xp_functions.txt); one
missing there fails, as does one imported by ordinal. As a second opinion the
mingw headers name the functions newer than XP: every function they declare
with _WIN32_WINNT at a current version but not at XP's. The DLLs are checked
against those XP ships. Delay-loaded imports (the delay-import directory) are
checked the same way: the first call into one that is missing ends the
program. The loader also refuses an image whose optional header asks for a
later Windows (subsystem version, operating system version) whatever it
imports.
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

XP = 0x0501
CURRENT = 0x0A00
# The version 32-bit XP SP3 is; an image may ask for no later one.
XP_VERSION = (5, 1)
XP_FUNCTIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "xp_functions.txt")

# System libraries of Windows XP SP3 and Server 2003 SP2 that a program of
# ours may link; anything else (bcrypt.dll, the api-ms-win-* sets, ...) is
# not there.
XP_DLLS = {
    "advapi32.dll", "cfgmgr32.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "dnsapi.dll", "gdi32.dll",
    "iphlpapi.dll", "kernel32.dll", "mpr.dll", "msvcrt.dll", "netapi32.dll", "ntdll.dll", "ole32.dll",
    "oleaut32.dll", "psapi.dll", "rasapi32.dll", "rpcrt4.dll", "secur32.dll", "setupapi.dll", "shell32.dll",
    "shlwapi.dll", "user32.dll", "userenv.dll", "uuid.dll", "version.dll", "winmm.dll", "winspool.drv",
    "wldap32.dll", "ws2_32.dll", "wsock32.dll", "wtsapi32.dll",
}

# Headers the linked libraries use beyond those our sources include; the
# first ones open the unit in the order the others need.
FIRST_HEADERS = ["winsock2.h", "windows.h"]
LIBRARY_HEADERS = ["ws2tcpip.h", "wincrypt.h", "bcrypt.h", "schannel.h", "security.h", "iphlpapi.h", "shlobj.h"]

_C_TYPE_WORDS = {"void", "char", "short", "int", "long", "float", "double", "signed", "unsigned", "const",
                 "volatile", "struct", "union", "enum", "extern", "static", "inline", "__attribute__",
                 "__declspec", "__stdcall", "__cdecl"}
_CALL = re.compile(r"([A-Za-z_]\w*)\s*\(")
_INCLUDE = re.compile(r'^\s*#\s*include\s*<([A-Za-z0-9_]+\.h)>', re.M)


def declared_name(aux_line):
    """The function name of one -aux-info line, None for anything else."""
    line = re.sub(r"/\*.*?\*/", "", aux_line).strip()
    if not line or line.startswith("typedef"):
        return None
    for name in _CALL.findall(line):
        if name not in _C_TYPE_WORDS:
            return name
    return None


def declared_functions(aux_text):
    names = set()
    for line in aux_text.splitlines():
        name = declared_name(line)
        if name:
            names.add(name)
    return names


def newer_than(older, current):
    """Functions the current headers declare and the older ones do not."""
    return current - older


def read_xp_functions(text):
    """The list's text -> {dll, lower case: set of function names}."""
    functions, dll = {}, None
    for line in text.splitlines():
        line = line.split("#", 1)[0].strip()
        if line.startswith("[") and line.endswith("]"):
            dll = functions.setdefault(line[1:-1].lower(), set())
        elif line:
            if dll is None:
                raise ValueError("function names before the first [dll]: " + line)
            dll.update(line.split())
    return functions


def load_xp_functions(path=XP_FUNCTIONS):
    with open(path) as f:
        return read_xp_functions(f.read())


def unlisted_imports(imports, xp_functions):
    """imports: {dll: [names, "#N" for an ordinal]} -> complaint lines for each
    function the XP list does not hold."""
    problems = []
    for dll, names in imports.items():
        known = xp_functions.get(dll.lower(), set())
        for name in sorted(set(names)):
            if name.startswith("#"):
                problems.append("%s!%s: imported by ordinal, which cannot be checked" % (dll, name))
            elif name not in known:
                problems.append("%s!%s: not known to exist on 32-bit Windows XP SP3 (tools/xp_functions.txt)"
                                % (dll, name))
    return problems


def forbidden_imports(imports, post_xp_functions, xp_functions, xp_dlls=XP_DLLS):
    """imports: {dll: [function names]} -> list of complaint lines, sorted."""
    problems = unlisted_imports({dll: names for dll, names in imports.items() if dll.lower() in xp_dlls}, xp_functions)
    for dll, names in imports.items():
        if dll.lower() not in xp_dlls:
            problems.append("%s: a DLL Windows XP does not ship (%s)" % (dll, ", ".join(sorted(names))))
        for name in sorted(set(names)):
            if name in post_xp_functions:
                problems.append("%s!%s: declared only for Windows versions after XP" % (dll, name))
    return sorted(problems)


def header_declarations(compiler, headers, winnt):
    """Functions the headers declare with _WIN32_WINNT at winnt."""
    src = "".join("#include <%s>\n" % h for h in headers)
    with tempfile.TemporaryDirectory() as d:
        unit, aux = os.path.join(d, "unit.c"), os.path.join(d, "aux.txt")
        with open(unit, "w") as f:
            f.write(src)
        cmd = [compiler, "-fsyntax-only", "-w", "-D_WIN32_WINNT=0x%04X" % winnt, "-DWINVER=0x%04X" % winnt,
               "-DSECURITY_WIN32", "-aux-info", aux, unit]
        run = subprocess.run(cmd, capture_output=True, text=True)
        if run.returncode != 0:
            raise RuntimeError("%s failed:\n%s" % (" ".join(cmd), run.stderr[-2000:]))
        with open(aux, errors="replace") as f:
            return declared_functions(f.read())


def unit_headers(headers):
    rest = sorted(set(headers) - set(FIRST_HEADERS))
    return FIRST_HEADERS + rest


def post_xp_functions(compiler, headers):
    headers = unit_headers(headers)
    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        older = pool.submit(header_declarations, compiler, headers, XP)
        current = pool.submit(header_declarations, compiler, headers, CURRENT)
        return newer_than(older.result(), current.result())


def system_headers_used(source_root, include_dir):
    """The <name.h> includes of our sources that the mingw headers provide."""
    found = set()
    for top, _, files in os.walk(source_root):
        for name in files:
            if name.endswith((".c", ".cpp", ".h")):
                with open(os.path.join(top, name), errors="replace") as f:
                    found.update(_INCLUDE.findall(f.read()))
    return sorted(h for h in found if os.path.isfile(os.path.join(include_dir, h)))


def version_problems(versions, highest=XP_VERSION):
    """versions: {field name: (major, minor)} -> complaint lines for each
    field that asks for a Windows later than highest."""
    return ["%s version %d.%d: Windows %d.%d refuses an image marked for a later version"
            % (field, major, minor, highest[0], highest[1])
            for field, (major, minor) in sorted(versions.items()) if (major, minor) > highest]


def delay_loaded(problems):
    return ["delay-loaded " + problem for problem in problems]


def _entry_imports(entries):
    imports = {}
    for entry in entries:
        dll = entry.dll.decode("ascii", "replace")
        imports.setdefault(dll, []).extend(i.name.decode("ascii", "replace") if i.name else "#%d" % i.ordinal
                                           for i in entry.imports)
    return imports


def read_image(path):
    """-> (imports, delay-loaded imports, versions): the imports as
    {dll: [names, "#N" for an ordinal]}, the versions the optional header asks
    for as {field name: (major, minor)}."""
    import pefile
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"],
                                           pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT"]])
    header = pe.OPTIONAL_HEADER
    versions = {"operating system": (header.MajorOperatingSystemVersion, header.MinorOperatingSystemVersion),
                "subsystem": (header.MajorSubsystemVersion, header.MinorSubsystemVersion)}
    return (_entry_imports(getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])),
            _entry_imports(getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])), versions)


def pe_imports(path):
    return read_image(path)[0]


def image_problems(path, post_xp, xp_functions):
    """Every reason 32-bit XP SP3 cannot start the program at path."""
    imports, delayed, versions = read_image(path)
    return (version_problems(versions) + forbidden_imports(imports, post_xp, xp_functions)
            + delay_loaded(forbidden_imports(delayed, post_xp, xp_functions)))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("program")
    ap.add_argument("--compiler", default="i686-w64-mingw32-gcc")
    ap.add_argument("--include-dir", default="/usr/i686-w64-mingw32/include")
    ap.add_argument("--sources", default=os.path.join(here, "..", "scanner"))
    args = ap.parse_args()
    headers = LIBRARY_HEADERS + system_headers_used(args.sources, args.include_dir)
    newer = post_xp_functions(args.compiler, headers)
    problems = image_problems(args.program, newer, load_xp_functions())
    if problems:
        sys.exit("%s cannot start on 32-bit Windows XP SP3:\n  %s" % (args.program, "\n  ".join(problems)))


if __name__ == "__main__":
    main()
