#!/usr/bin/env python3
"""The XP import checks of the program and the driver: the reading of the
compiler's declaration list and of the list of XP's functions, their verdicts
on import tables, the list the headers give, and both checks run on small
programs and drivers built for the purpose."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")
sys.path.insert(0, TOOLS)
import check_binaries as cb  # noqa: E402
import check_xp_imports as cx  # noqa: E402

COMPILER = "i686-w64-mingw32-gcc"
XP = {"kernel32.dll": {"GetTickCount", "GetProcAddress", "GetLastError"}, "advapi32.dll": {"RegCloseKey"},
      "ws2_32.dll": {"WSAAddressToStringA"}, "winspool.drv": {"EnumPrintersA"},
      "iphlpapi.dll": {"GetAdaptersAddresses"}, "msvcrt.dll": {"malloc"},
      "ntoskrnl.exe": {"IoCreateDevice", "KeQueryActiveProcessors"}, "hal.dll": {"KfRaiseIrql"}}


class DeclaredName(unittest.TestCase):
    def test_lines(self):
        cases = [
            ("/* /x/sysinfoapi.h:42:NC */ extern ULONGLONG GetTickCount64 (void);", "GetTickCount64"),
            ("/* /x/synchapi.h:69:NC */ extern void AcquireSRWLockExclusive (PSRWLOCK);", "AcquireSRWLockExclusive"),
            ("/* /x/_mingw.h:587:NF */ extern void __debugbreak (void); /* () */", "__debugbreak"),
            ("/* /x/signal.h:1:NC */ extern void (*signal (int, void (*) (int))) (int);", "signal"),
            ("/* /x/a.h:1:NC */ extern unsigned int (*table (void))[4];", "table"),
            ("/* /x/a.h:1:NC */ extern int __attribute__((__stdcall__)) Foo (int);", "Foo"),
            ("/* compiled from: . */", None),
            ("", None),
        ]
        for line, name in cases:
            self.assertEqual(cx.declared_name(line), name, line)


class Verdict(unittest.TestCase):
    NEWER = {"GetTickCount64", "AcquireSRWLockExclusive", "inet_ntop"}

    def test_newer_functions_and_dlls_are_named(self):
        imports = {
            "KERNEL32.dll": ["GetTickCount", "GetTickCount64", "#5", "AcquireSRWLockExclusive"],
            "WS2_32.dll": ["inet_ntop", "WSAAddressToStringA"],
            "bcrypt.dll": ["BCryptGenRandom"],
            "msvcrt.dll": ["malloc"],
        }
        problems = cx.forbidden_imports(imports, self.NEWER, XP)
        self.assertEqual([p for p in problems if "after XP" in p or "ship" in p], [
            "KERNEL32.dll!AcquireSRWLockExclusive: declared only for Windows versions after XP",
            "KERNEL32.dll!GetTickCount64: declared only for Windows versions after XP",
            "WS2_32.dll!inet_ntop: declared only for Windows versions after XP",
            "bcrypt.dll: a DLL Windows XP does not ship (BCryptGenRandom)",
        ])

    def test_xp_program_passes(self):
        imports = {"KERNEL32.dll": ["GetTickCount", "GetProcAddress", "GetProcAddress"],
                   "WINSPOOL.DRV": ["EnumPrintersA"], "IPHLPAPI.DLL": ["GetAdaptersAddresses"]}
        self.assertEqual(cx.forbidden_imports(imports, self.NEWER, XP), [])

    def test_every_import_not_on_the_xp_list_fails(self):
        # The headers declare these for XP (x64 Edition, Server 2003), which
        # 32-bit XP SP3 is not; the list alone catches them.
        cases = [
            ("ADVAPI32.dll", "RegGetValueW", "not known to exist"),
            ("KERNEL32.dll", "Wow64DisableWow64FsRedirection", "not known to exist"),
            ("KERNEL32.dll", "#42", "by ordinal"),
            ("ole32.dll", "CoInitialize", "not known to exist"),  # an XP DLL none of whose functions is listed
            ("ntoskrnl.exe", "IoCreateDevice", "does not ship"),  # the driver's, never the program's
        ]
        for dll, name, why in cases:
            with self.subTest(name):
                imports = {"KERNEL32.dll": ["GetTickCount"]}
                imports.setdefault(dll, []).append(name)
                problems = cx.forbidden_imports(imports, set(), XP)
                self.assertEqual(len(problems), 1, problems)
                self.assertIn(dll + ("!" + name if why != "does not ship" else ""), problems[0])
                self.assertIn(why, problems[0])


class Versions(unittest.TestCase):
    def test_no_field_may_ask_for_a_later_windows_than_xp(self):
        cases = [
            ("the linker's default", (4, 0), (4, 0), []),
            ("XP itself", (5, 1), (5, 1), []),
            ("Server 2003", (5, 1), (5, 2), ["subsystem version 5.2"]),
            ("Vista, subsystem", (4, 0), (6, 0), ["subsystem version 6.0"]),
            ("Vista, operating system", (6, 0), (4, 0), ["operating system version 6.0"]),
            ("both", (10, 0), (6, 1), ["operating system version 10.0", "subsystem version 6.1"]),
        ]
        for name, system, subsystem, wanted in cases:
            with self.subTest(name):
                problems = cx.version_problems({"operating system": system, "subsystem": subsystem})
                self.assertEqual([p.split(":")[0] for p in problems], wanted, problems)


class XpFunctionList(unittest.TestCase):
    def test_sections_names_and_comments(self):
        text = "# head\n[KERNEL32.dll]\n# why\nGetTickCount  GetLastError\nSleep # old\n\n[hal.dll]\nKfRaiseIrql\n"
        self.assertEqual(cx.read_xp_functions(text),
                         {"kernel32.dll": {"GetTickCount", "GetLastError", "Sleep"}, "hal.dll": {"KfRaiseIrql"}})
        with self.assertRaises(ValueError):
            cx.read_xp_functions("GetTickCount\n[kernel32.dll]\n")

    def test_the_shipped_list_covers_only_dlls_xp_ships(self):
        listed = cx.load_xp_functions()
        self.assertIn("RegOpenKeyExW", listed["advapi32.dll"])
        self.assertIn("GetLogicalProcessorInformation", listed["kernel32.dll"])
        self.assertNotIn("RegGetValueW", listed["advapi32.dll"])
        self.assertNotIn("Wow64DisableWow64FsRedirection", listed["kernel32.dll"])
        self.assertLessEqual(set(listed) - {"ntoskrnl.exe", "hal.dll"}, cx.XP_DLLS)


class DriverVerdict(unittest.TestCase):
    def test_cases(self):
        cases = [
            ("XP's kernel and HAL", {"ntoskrnl.exe": ["IoCreateDevice"], "HAL.dll": ["KfRaiseIrql"]}, []),
            ("a kernel function XP lacks", {"ntoskrnl.exe": ["IoCreateDevice", "KeQueryActiveProcessorCount"]},
             ["ntoskrnl.exe!KeQueryActiveProcessorCount: not known to exist"]),
            ("a HAL function XP lacks", {"hal.dll": ["KfRaiseIrql", "HalTranslateBusAddressEx"]},
             ["hal.dll!HalTranslateBusAddressEx: not known to exist"]),
            ("by ordinal", {"ntoskrnl.exe": ["#7"]}, ["ntoskrnl.exe!#7: imported by ordinal"]),
            ("a user-mode DLL", {"ntoskrnl.exe": ["IoCreateDevice"], "msvcrt.dll": ["malloc"]},
             ["msvcrt.dll: only the kernel and the HAL are allowed"]),
            ("nothing", {}, ["imports nothing"]),
        ]
        for name, imports, wanted in cases:
            with self.subTest(name):
                problems = cb.driver_problems(imports, XP)
                self.assertEqual(len(problems), len(wanted), problems)
                for problem, start in zip(problems, wanted):
                    self.assertTrue(problem.startswith(start), problems)

    def test_late_loads_and_later_windows_fail(self):
        kernel = {"ntoskrnl.exe": ["IoCreateDevice"]}
        cases = [
            ("XP's versions, nothing late", {}, {"operating system": (5, 1), "subsystem": (5, 1)}, []),
            ("a delay-loaded kernel function", {"ntoskrnl.exe": ["KeQueryActiveProcessors"]}, {},
             ["delay-loaded ntoskrnl.exe (KeQueryActiveProcessors)"]),
            ("marked for Vista", {}, {"operating system": (4, 0), "subsystem": (6, 0)}, ["subsystem version 6.0"]),
        ]
        for name, delayed, versions, wanted in cases:
            with self.subTest(name):
                problems = cb.driver_problems(kernel, XP, delayed, versions)
                self.assertEqual(len(problems), len(wanted), problems)
                for problem, start in zip(problems, wanted):
                    self.assertTrue(problem.startswith(start), problems)

    def test_newer_is_the_difference(self):
        self.assertEqual(cx.newer_than({"A", "B"}, {"A", "B", "C"}), {"C"})
        self.assertEqual(cx.newer_than({"A", "B"}, {"A"}), set())


class HeadersUsed(unittest.TestCase):
    def test_only_system_headers_that_exist(self):
        with tempfile.TemporaryDirectory() as d:
            src, inc = os.path.join(d, "src", "win"), os.path.join(d, "inc")
            os.makedirs(src)
            os.makedirs(inc)
            for h in ("windows.h", "setupapi.h"):
                open(os.path.join(inc, h), "w").close()
            with open(os.path.join(src, "A.cpp"), "w") as f:
                f.write('#include <windows.h>\n  #  include <setupapi.h>\n#include "core/X.h"\n'
                        '#include <vector>\n#include <missing.h>\n')
            self.assertEqual(cx.system_headers_used(os.path.join(d, "src"), inc), ["setupapi.h", "windows.h"])


@unittest.skipUnless(shutil.which(COMPILER), COMPILER + " is not installed")
class RealHeaders(unittest.TestCase):
    def test_vista_functions_found_and_xp_ones_not(self):
        newer = cx.post_xp_functions(COMPILER, ["ws2tcpip.h", "iphlpapi.h"])
        for name in ("GetTickCount64", "AcquireSRWLockExclusive", "ReleaseSRWLockExclusive", "inet_ntop",
                     "InitializeProcThreadAttributeList"):
            self.assertIn(name, newer)
        for name in ("GetTickCount", "GetNativeSystemInfo", "CreateFileA", "GetAdaptersAddresses",
                     "WSAAddressToStringA", "IsWow64Process"):
            self.assertNotIn(name, newer)

    def test_no_listed_function_is_newer_for_the_headers(self):
        # The headers the check itself reads for the program.
        headers = cx.LIBRARY_HEADERS + cx.system_headers_used(os.path.join(TOOLS, "..", "scanner"),
                                                              "/usr/i686-w64-mingw32/include")
        listed = set().union(*cx.load_xp_functions().values())
        self.assertEqual(listed & cx.post_xp_functions(COMPILER, headers), set())


def pefile_python():
    """An interpreter that has pefile, as tools/check-binaries.sh picks one."""
    for python in (sys.executable, "/usr/bin/python3"):
        if os.path.exists(python) and subprocess.run([python, "-c", "import pefile"],
                                                      capture_output=True).returncode == 0:
            return python
    return None


# Calls into the system only: no C runtime, no start-up code, so the import
# table holds just what each source names.
PROGRAM = """
__declspec(dllimport) unsigned long __stdcall GetLastError(void);
__declspec(dllimport) long __stdcall RegCloseKey(void *);
%s
void __stdcall entry(void) { GetLastError(); RegCloseKey(0); %s }
"""
NEWER_CALLS = ("""__declspec(dllimport) long __stdcall RegGetValueW(void *, const unsigned short *,
                   const unsigned short *, unsigned long, unsigned long *, void *, unsigned long *);
__declspec(dllimport) int __stdcall Wow64DisableWow64FsRedirection(void **);""",
               "RegGetValueW(0, 0, 0, 0, 0, 0, 0); Wow64DisableWow64FsRedirection(0);")
DRIVER = """
__declspec(dllimport) unsigned long __stdcall KeQueryActiveProcessorCount(unsigned long *);
__declspec(dllimport) unsigned long __stdcall KeQueryActiveProcessors(void);
long __stdcall DriverEntry(void *driver, void *path)
{ return KeQueryActiveProcessorCount(0) + KeQueryActiveProcessors(); }
"""


def align(value, alignment):
    return (value + alignment - 1) // alignment * alignment


def add_delay_imports(path, imports):
    """Gives the 32-bit image at path a section holding a delay-import
    directory for imports ({dll: [names, "#N" for an ordinal]}), laid out as
    a linker that writes the directory lays it out (GNU ld 2.40 links the
    tables but leaves the directory empty)."""
    with open(path, "rb") as f:
        image = bytearray(f.read())
    coff = struct.unpack_from("<I", image, 0x3C)[0] + 4
    sections, optional_size = struct.unpack_from("<H", image, coff + 2)[0], struct.unpack_from("<H", image, coff + 16)[0]
    optional = coff + 20
    section_alignment, file_alignment = struct.unpack_from("<II", image, optional + 32)
    table = optional + optional_size
    last_size, last_rva = struct.unpack_from("<II", image, table + 40 * (sections - 1) + 8)
    header = table + 40 * sections
    assert header + 40 <= struct.unpack_from("<I", image, optional + 60)[0] and not any(image[header:header + 40])
    rva = align(last_rva + last_size, section_alignment)

    body = bytearray(32 * (len(imports) + 1))  # the descriptors, a zero one last

    def put(data):
        offset = len(body)
        body.extend(data + b"\0" * (len(data) % 2))
        return rva + offset

    for index, (dll, names) in enumerate(imports.items()):
        name = put(dll.encode() + b"\0")
        module = put(b"\0" * 4)
        thunks = [0x80000000 | int(n[1:]) if n.startswith("#") else put(b"\0\0" + n.encode() + b"\0")
                  for n in names]
        lookup = put(struct.pack("<%dI" % (len(thunks) + 1), *thunks, 0))
        addresses = put(struct.pack("<%dI" % (len(thunks) + 1), *thunks, 0))
        # Attributes 1: the fields are RVAs.
        struct.pack_into("<8I", body, 32 * index, 1, name, module, addresses, lookup, 0, 0, 0)
    raw = align(len(image), file_alignment)
    image.extend(b"\0" * (raw - len(image)) + body + b"\0" * (align(len(body), file_alignment) - len(body)))
    struct.pack_into("<8sIIIIIIHHI", image, header, b".didat", len(body), rva, align(len(body), file_alignment),
                     raw, 0, 0, 0, 0, 0xC0000040)
    struct.pack_into("<H", image, coff + 2, sections + 1)
    struct.pack_into("<I", image, optional + 56, align(rva + len(body), section_alignment))
    struct.pack_into("<II", image, optional + 96 + 8 * 13, rva, 32 * (len(imports) + 1))
    with open(path, "wb") as f:
        f.write(image)


@unittest.skipUnless(shutil.which(COMPILER) and pefile_python(), COMPILER + " or python3-pefile is not installed")
class BuiltImages(unittest.TestCase):
    def build(self, source, name, flags):
        path = os.path.join(self.dir.name, name)
        with open(path + ".c", "w") as f:
            f.write(source)
        subprocess.run([COMPILER, "-O1", "-nostdlib", "-nostartfiles", path + ".c", "-o", path] + flags, check=True)
        return path

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.python = pefile_python()

    def tearDown(self):
        self.dir.cleanup()

    def check_program(self, path):
        return subprocess.run([self.python, os.path.join(TOOLS, "check_xp_imports.py"), path],
                              capture_output=True, text=True)

    def test_programs(self):
        flags = ["-Wl,--entry,_entry@0", "-lkernel32", "-ladvapi32"]
        good = self.check_program(self.build(PROGRAM % ("", ""), "good.exe", flags))
        self.assertEqual(good.returncode, 0, good.stderr)
        bad = self.check_program(self.build(PROGRAM % NEWER_CALLS, "newer.exe", flags))
        self.assertNotEqual(bad.returncode, 0)
        named = [line.strip().split(":")[0] for line in bad.stderr.splitlines()[1:]]
        self.assertEqual(named, ["ADVAPI32.dll!RegGetValueW", "KERNEL32.dll!Wow64DisableWow64FsRedirection"],
                         bad.stderr)

    def image_problems(self, path):
        """The checker's verdict on the program at path, from the XP list alone
        (reading the headers as its main does takes seconds a run)."""
        run = subprocess.run([self.python, "-c", "import sys; sys.path.insert(0, sys.argv[1]); "
                              "import check_xp_imports as cx; "
                              "sys.stdout.writelines(p + '\\n' for p in cx.image_problems(sys.argv[2], set(), cx.load_xp_functions()))",
                              TOOLS, path], capture_output=True, text=True, check=True)
        return run.stdout.splitlines()

    def test_programs_marked_for_a_later_windows(self):
        flags = ["-s", "-Wl,--entry,_entry@0", "-lkernel32", "-ladvapi32"]
        cases = [
            ("XP", ["-Wl,--major-subsystem-version,5,--minor-subsystem-version,1",
                    "-Wl,--major-os-version,5,--minor-os-version,1"], []),
            ("subsystem 6.0", ["-Wl,--major-subsystem-version,6,--minor-subsystem-version,0"],
             ["subsystem version 6.0"]),
            ("operating system 6.0", ["-Wl,--major-os-version,6,--minor-os-version,0"],
             ["operating system version 6.0"]),
            ("Server 2003", ["-Wl,--major-subsystem-version,5,--minor-subsystem-version,2"],
             ["subsystem version 5.2"]),
        ]
        for name, marks, wanted in cases:
            with self.subTest(name):
                problems = self.image_problems(self.build(PROGRAM % ("", ""), "marked.exe", flags + marks))
                self.assertEqual([p.split(":")[0] for p in problems], wanted, problems)

    def test_delay_loaded_imports(self):
        flags = ["-s", "-Wl,--entry,_entry@0", "-lkernel32", "-ladvapi32"]
        cases = [
            ("XP's functions", {"ADVAPI32.dll": ["RegCloseKey"], "KERNEL32.dll": ["GetTickCount"]}, []),
            ("a function XP lacks", {"ADVAPI32.dll": ["RegCloseKey", "RegGetValueW"]},
             ["delay-loaded ADVAPI32.dll!RegGetValueW: not known to exist"]),
            ("by ordinal", {"KERNEL32.dll": ["#42"]}, ["delay-loaded KERNEL32.dll!#42: imported by ordinal"]),
            ("a DLL XP does not ship", {"bcrypt.dll": ["BCryptGenRandom"]},
             ["delay-loaded bcrypt.dll: a DLL Windows XP does not ship"]),
        ]
        for name, delayed, wanted in cases:
            with self.subTest(name):
                path = self.build(PROGRAM % ("", ""), "delayed.exe", flags)
                add_delay_imports(path, delayed)
                problems = self.image_problems(path)
                self.assertEqual(len(problems), len(wanted), problems)
                for problem, start in zip(problems, wanted):
                    self.assertTrue(problem.startswith(start), problems)

    def test_the_check_reads_the_marks_and_the_late_loads(self):
        path = self.build(PROGRAM % ("", ""), "both.exe", ["-s", "-Wl,--entry,_entry@0", "-lkernel32", "-ladvapi32",
                                                            "-Wl,--major-subsystem-version,6"])
        add_delay_imports(path, {"ADVAPI32.dll": ["RegGetValueW"]})
        run = self.check_program(path)
        self.assertNotEqual(run.returncode, 0)
        named = [line.strip().split(":")[0] for line in run.stderr.splitlines()[1:]]
        self.assertEqual(named, ["subsystem version 6.0", "delay-loaded ADVAPI32.dll!RegGetValueW"], run.stderr)

    def driver_problems(self, path):
        run = subprocess.run([self.python, "-c", "import sys; sys.path.insert(0, sys.argv[1]); "
                              "import check_binaries as cb, check_xp_imports as cx; "
                              "imports, delayed, versions = cx.read_image(sys.argv[2]); "
                              "print(cb.driver_problems(imports, cx.load_xp_functions(), delayed, versions))",
                              TOOLS, path], capture_output=True, text=True, check=True)
        return run.stdout

    def test_driver_loading_late_or_marked_for_a_later_windows(self):
        source = DRIVER.replace("KeQueryActiveProcessorCount(0) + ", "").replace(
            "__declspec(dllimport) unsigned long __stdcall KeQueryActiveProcessorCount(unsigned long *);", "")
        flags = ["-s", "-Wl,--subsystem,native", "-Wl,--entry,_DriverEntry@8", "-lntoskrnl"]
        good = self.build(source, "good.sys", flags)
        self.assertEqual(self.driver_problems(good).strip(), "[]")
        marked = self.build(source, "marked.sys", flags + ["-Wl,--major-subsystem-version,6"])
        self.assertIn("subsystem version 6.0", self.driver_problems(marked))
        add_delay_imports(good, {"ntoskrnl.exe": ["KeQueryActiveProcessors"]})
        self.assertIn("delay-loaded ntoskrnl.exe (KeQueryActiveProcessors)", self.driver_problems(good))

    def test_driver(self):
        driver = self.build(DRIVER, "newer.sys", ["-Wl,--subsystem,native", "-Wl,--entry,_DriverEntry@8",
                                                   "-lntoskrnl"])
        run = subprocess.run([self.python, "-c", "import sys; sys.path.insert(0, sys.argv[1]); "
                              "import check_binaries as cb, check_xp_imports as cx; "
                              "print(cb.driver_problems(cx.pe_imports(sys.argv[2]), cx.load_xp_functions()))",
                              TOOLS, driver], capture_output=True, text=True, check=True)
        self.assertIn("ntoskrnl.exe!KeQueryActiveProcessorCount: not known to exist", run.stdout)
        self.assertNotIn("KeQueryActiveProcessors:", run.stdout)


if __name__ == "__main__":
    unittest.main()
