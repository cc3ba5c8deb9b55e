#!/usr/bin/env python3
"""The XP import check: its reading of the compiler's declaration list, its
verdict on an import table, and the list it derives from the real headers."""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import check_xp_imports as cx  # noqa: E402

COMPILER = "i686-w64-mingw32-gcc"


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
            "KERNEL32.dll": ["GetTickCount", "GetTickCount64", None, "AcquireSRWLockExclusive"],
            "WS2_32.dll": ["inet_ntop", "WSAAddressToStringA"],
            "bcrypt.dll": ["BCryptGenRandom"],
            "msvcrt.dll": ["malloc"],
        }
        self.assertEqual(cx.forbidden_imports(imports, self.NEWER), [
            "KERNEL32.dll!AcquireSRWLockExclusive: declared only for Windows versions after XP",
            "KERNEL32.dll!GetTickCount64: declared only for Windows versions after XP",
            "WS2_32.dll!inet_ntop: declared only for Windows versions after XP",
            "bcrypt.dll: a DLL Windows XP does not ship (BCryptGenRandom)",
        ])

    def test_xp_program_passes(self):
        imports = {"KERNEL32.dll": ["GetTickCount", "GetProcAddress", None], "WINSPOOL.DRV": ["EnumPrintersA"],
                   "IPHLPAPI.DLL": ["GetAdaptersAddresses"]}
        self.assertEqual(cx.forbidden_imports(imports, self.NEWER), [])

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


if __name__ == "__main__":
    unittest.main()
