#!/usr/bin/env python3
"""The 32-bit scan check: a made-up run that does everything right passes,
and each fault it exists to catch fails it, naming the check."""
import contextlib
import gzip
import io
import os
import pathlib
import sys
import tempfile
import types
import unittest
import unittest.mock

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")
CHECKER = os.path.join(TOOLS, "check_scan32.py")
sys.path.insert(0, TOOLS)
import check_scan32  # noqa: E402

FOLDER = r"C:\users\me\Temp\scv1a2b.tmp.d"
DRIVER = FOLDER + r"\scv1a2b.tmp"
HELPER = FOLDER + r"\scr3c4d.tmp"


def esc(path):
    return path.replace("\\", "\\\\")


SYSTEM_LOG = "\n".join([
    f'0058:trace:service:svcctl_CreateServiceW (L"morvik", L"morvik", 0xf01ff, L"{esc(DRIVER)}")',
    f'011c:trace:ntoskrnl:load_driver loading driver L"{esc(DRIVER)}"',
    '011c:trace:ntoskrnl:IoCreateDevice (00726598, 280, L"\\\\Device\\\\morvik", 34680, 100, 1, 0175FC04)',
    '011c:trace:ntoskrnl:IoCreateSymbolicLink L"\\\\DosDevices\\\\morvik" -> L"\\\\Device\\\\morvik"',
    '011c:trace:ntoskrnl:init_driver init done for L"morvik" obj 00726598',
    "0120:trace:ntoskrnl:dispatch_create device 0072A138 -> file 00727FB8",
] + [line for code in ("877821dc", "877821e0", "877821ec") for line in (
    f"0120:trace:ntoskrnl:dispatch_ioctl ioctl {code} device 0072A138 file 00727FB8 in_size 0 out_size 64",
    "0120:trace:ntoskrnl:IofCompleteRequest 011402E8 0",
)] + [
    '011c:trace:ntoskrnl:unload_driver L"\\\\Driver\\\\morvik"',
    "011c:trace:ntoskrnl:IoDeleteDevice 0072A138",
]) + "\n"

SCAN_LOG = "\n".join([
    f"Debug: CHWWin32::CHWWin32: successfully created temp file: {DRIVER}",
    "Debug: RunDriverPass: control 877821dc answered: 0 of 64 bytes",
    "Debug: RunDriverPass: control 877821e0 answered: 0 of 64 bytes",
    "Debug: RunDriverPass: control 877821ec answered: 64 of 64 bytes",
    f"Debug: ExtractResourceToTempFile: successfully created temp file name: {HELPER}",
    "Debug: RunHelperProgram: helper started: yes, blocks accepted: 1, refused: 0",
]) + "\n"

# What the scan's console shows on a good run: its messages, Wine's
# complaints, no death.
CONSOLE = ("Scanning hardware...\n"
           "0024:fixme:ntdll:NtQuerySystemInformation info_class SYSTEM_PERFORMANCE_INFORMATION\n")
# The driver calling one of the kernel's stubs that abort: its device host
# dies, and says so where its output goes.
DRIVER_DIED = ("wine: Call from 7B012345 to unimplemented function ntoskrnl.exe.KeI386AllocateGdtSelectors, "
               "aborting\n")

# What tools/wine32-session.sh writes around the server's output; {prefix}
# stands for the run's prefix.
SERVER_START = "wine32-session.sh: server started for {prefix}\n"
SERVER_STOP = "wine32-session.sh: server stopped\n"
SERVER_LOG = SERVER_START + SERVER_STOP

# How each way of dying shows, wherever the dying process's output goes.
DEATHS = [
    ("an exception ntdll saw nobody handle",
     "0024:err:seh:NtRaiseException Unhandled exception code c0000005 flags 0 addr 0x7b012345\n"),
    ("a call into a stub, unhandled",
     "wine: Unimplemented function ntoskrnl.exe.KeI386AllocateGdtSelectors called at address 7B012345 "
     "(thread 0030), starting debugger...\n"),
    ("a critical section given up on",
     "wine: Critical section 7BC8A2E0 wait failed at address 7B00FF10 (thread 0024), starting debugger...\n"),
    ("the emulator's signal", "qemu: uncaught target signal 11 (Segmentation fault) - core dumped\n"),
    ("the shell's signal", "bash: line 1:  4242 Segmentation fault      (core dumped) wine32-run.sh a.exe\n"),
    ("the link to the server lost", "wine client error:0024: write: Bad file descriptor\n"),
]

SCAN_XML = b'<?xml version="1.0"?><inventory><hwBiosRomDate type="attrib">13/01/99</hwBiosRomDate></inventory>'


def make_run(root, kind="win32", rc="0", system=SYSTEM_LOG, log=SCAN_LOG, xml=SCAN_XML, service_key=False,
             leftovers=(), console=CONSOLE, server=SERVER_LOG):
    prefix, out = root / "prefix", root / "out"
    (prefix / "drive_c" / "users" / "me" / "Temp").mkdir(parents=True)
    (prefix / "drive_c" / "windows" / "temp").mkdir(parents=True)
    (prefix / "system.reg").write_text(
        "[System\\\\CurrentControlSet\\\\Services\\\\morvik] 1\n" if service_key else "[Software] 1\n")
    for windows_path in leftovers:
        path = prefix / "drive_c" / pathlib.PureWindowsPath(windows_path).relative_to("C:\\")
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(b"")
    out.mkdir()
    (out / "rc").write_text(rc + "\n")
    (out / "scan.log").write_text(log)
    (out / "scan.xsf").write_bytes(gzip.compress(xml))
    server = server.replace("{prefix}", str(prefix)) if server is not None else None
    for name, text in (("system.log", system), ("console.log", console), ("server.log", server)):
        if text is not None:
            (out / name).write_text(text)
    return run_checker([kind, str(prefix), str(out), str(out / "system.log")])


def run_checker(args):
    """The checker's main on args, in this process (a table of runs costs an
    interpreter start each otherwise): its exit code and what it printed."""
    printed = io.StringIO()
    with unittest.mock.patch.object(sys, "argv", [CHECKER] + args), contextlib.redirect_stdout(printed):
        code = check_scan32.main()
    return types.SimpleNamespace(returncode=code, stdout=printed.getvalue())


def drop(text, fragment):
    return "".join(line + "\n" for line in text.splitlines() if fragment not in line)


def drop_after(text, marker, fragment):
    """text without the first line holding fragment after the line holding marker."""
    lines = text.splitlines()
    start = next(i for i, line in enumerate(lines) if marker in line)
    gone = next(i for i in range(start + 1, len(lines)) if fragment in lines[i])
    return "".join(line + "\n" for i, line in enumerate(lines) if i != gone)


# A good run in a WoW64 prefix: no driver, no helper, the firmware table's SMBIOS.
WOW64_RUN = dict(kind="wow64", system="0058:trace:service:nothing\n", log="Debug: scan\n",
                 xml=b'<?xml version="1.0"?><inventory><hwSMBiosVersion type="attrib">2.4</hwSMBiosVersion>'
                     b'</inventory>')


class CheckScan32(unittest.TestCase):
    def run_case(self, **changes):
        with tempfile.TemporaryDirectory() as root:
            return make_run(pathlib.Path(root), **changes)

    def assert_fails(self, result, check):
        self.assertEqual(result.returncode, 1, result.stdout)
        failed = [line for line in result.stdout.splitlines() if line.startswith("FAIL")]
        self.assertTrue(any(check in line for line in failed), result.stdout)

    def test_a_clean_run_passes(self):
        result = self.run_case()
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertNotIn("FAIL", result.stdout)

    def test_each_fault_fails_its_check(self):
        cases = [
            ("exit code", dict(rc="3"), "exits 0"),
            ("broken XML", dict(xml=b"<inventory>"), "well-formed XML"),
            ("driver outside the folder",
             dict(log=SCAN_LOG.replace(DRIVER, r"C:\users\me\Temp\scv1a2b.tmp")), "admin-only folder"),
            ("service never created", dict(system=drop(SYSTEM_LOG, "CreateServiceW")), "service created"),
            ("driver not loaded", dict(system=drop(SYSTEM_LOG, "init_driver")), "loaded the driver"),
            ("device never opened", dict(system=drop(SYSTEM_LOG, "dispatch_create")), "opened the device"),
            ("request failed", dict(log=SCAN_LOG.replace("877821e0 answered", "877821e0 failed")),
             "every control request completed"),
            ("request never completed", dict(system=drop_after(SYSTEM_LOG, "ioctl 877821e0", "IofCompleteRequest")),
             "every control request completed"),
            ("answer over its output", dict(log=SCAN_LOG.replace("64 of 64", "65 of 64")), "fits its output"),
            ("answer missing", dict(log=drop(SCAN_LOG, "877821e0")), "as many answers"),
            ("never unloaded", dict(system=drop(SYSTEM_LOG, "unload_driver")), "driver unloaded"),
            ("service left", dict(service_key=True), "service removed"),
            ("driver file left", dict(leftovers=[DRIVER]), "driver file and its folder removed"),
            ("helper not started", dict(log=SCAN_LOG.replace("started: yes, blocks accepted: 1",
                                                             "started: no, blocks accepted: 0")),
             "helper started"),
            ("helper block refused", dict(log=SCAN_LOG.replace("accepted: 1, refused: 0", "accepted: 0, refused: 1")),
             "blocks were accepted"),
            ("helper blocks refused beside one accepted",
             dict(log=SCAN_LOG.replace("accepted: 1, refused: 0", "accepted: 1, refused: 2")), "blocks were accepted"),
            ("helper stopped", dict(log=SCAN_LOG + "Debug: RunHelperProgram: the helper did not end in time and "
                                                   "was stopped\n"), "ended by itself"),
            ("helper died at its exit", dict(console=CONSOLE + "wine: Unhandled illegal instruction at address "
                                                              "0001:0042 (thread 0030), starting debugger...\n"),
             "ended by itself"),
            ("helper died of an exception",
             dict(console=CONSOLE + "wine: Unhandled exception 0xc0000096 in thread 30 at address 0x7bc4a6f4.\n"),
             "ended by itself"),
            ("no console output", dict(console=None), "ended by itself"),
            ("no console output", dict(console=None), "console output exists"),
            ("an empty console output", dict(console=""), "console output exists"),
            ("a blank console output", dict(console="\r\n \n"), "ended by itself"),
            ("no trace of the services", dict(system=None), "device hosts' trace exists"),
            ("an empty trace of the services", dict(system=""), "device hosts' trace exists"),
            ("no server output", dict(server=None), "server output exists"),
            ("a server output the redirect made, never written", dict(server=""), "server output exists"),
            ("a server output no session started", dict(server="wineserver: starting\n" + SERVER_STOP),
             "server output exists"),
            ("a server output from another prefix's server",
             dict(server=SERVER_LOG.replace("{prefix}", "/elsewhere/prefix")), "server output exists"),
            ("a server output of a server never stopped", dict(server=SERVER_START), "server output exists"),
            ("a server output that goes on after the stop", dict(server=SERVER_LOG + "wineserver: later\n"),
             "server output exists"),
            ("no scan log", dict(log=""), "scan log exists"),
            ("a call into an aborting stub", dict(console=CONSOLE + DRIVER_DIED), "ended by itself"),
            ("the driver's host died", dict(system=SYSTEM_LOG + DRIVER_DIED), "no program died"),
            ("the server's assertion failed",
             dict(server=SERVER_START + "wineserver: request.c:312: read_request: Assertion `x' failed.\n"
                  + SERVER_STOP), "no program died"),
            ("a failed assertion of the C runtime",
             dict(console=CONSOLE + "Assertion failed: n < size, file blocks.c, line 42\n"), "ended by itself"),
            ("a failed assertion of Wine's own",
             dict(console=CONSOLE + "wineserver: request.c:312: read_request: Assertion `x' failed.\n"),
             "no program died"),
            ("helper file left", dict(leftovers=[HELPER]), "helper file removed"),
            ("no ROM date", dict(xml=SCAN_XML.replace(b"13/01/99", b"")), "ROM date"),
            ("temp file left", dict(leftovers=[r"C:\users\me\Temp\scv9999.tmp"]), "nothing left in the temp folders"),
        ]
        for name, changes, check in cases:
            with self.subTest(name):
                self.assert_fails(self.run_case(**changes), check)

    def test_every_death_fails_in_every_output_and_is_named_there(self):
        outputs = [
            ("console output", lambda run, death: dict(run, console=run.get("console", CONSOLE) + death)),
            ("scan log", lambda run, death: dict(run, log=run.get("log", SCAN_LOG) + death)),
            ("services' and device hosts' trace", lambda run, death: dict(run, system=run.get("system", SYSTEM_LOG)
                                                                          + death)),
            ("server output", lambda run, death: dict(run, server=SERVER_START + death + SERVER_STOP)),
        ]
        for kind, run in (("win32", {}), ("wow64", WOW64_RUN)):
            for death_name, death in DEATHS:
                for output, add in outputs:
                    with self.subTest(kind=kind, death=death_name, output=output):
                        result = self.run_case(**add(run, death))
                        self.assert_fails(result, f"{kind}: no program died: {output}: {death.strip()}")

    def test_the_session_script_writes_the_lines_the_check_reads(self):
        with open(os.path.join(TOOLS, "wine32-session.sh")) as f:
            script = f.read()
        self.assertIn(f'SERVER_STARTED="{check_scan32.SERVER_STARTED.strip()}"', script)
        self.assertIn(f'SERVER_STOPPED="{check_scan32.SERVER_STOPPED}"', script)
        self.assertEqual(SERVER_START.format(prefix="P"), check_scan32.SERVER_STARTED + "P\n")
        self.assertEqual(SERVER_STOP, check_scan32.SERVER_STOPPED + "\n")

    def test_the_helper_starts_from_a_folder_the_16_bit_loader_takes(self):
        # A temporary folder too deep for the 16-bit loader (127 characters):
        # the helper gets a short folder of its own in the Windows one.
        deep = "C:\\tallymond\\" + "l" * 137 + "\\scv1a2b.tmp.d"
        short_helper = r"C:\windows\temp\scr5e6f.d\scr7a8b.tmp"

        def run(helper, folder=deep):
            log = SCAN_LOG.replace(HELPER, helper).replace(FOLDER, folder)
            return self.run_case(log=log, system=SYSTEM_LOG.replace(esc(FOLDER), esc(folder)))

        result = run(short_helper)
        self.assertEqual(result.returncode, 0, result.stdout)
        for name, helper, folder in [
            ("in the deep folder", deep + r"\scr3c4d.tmp", deep),
            ("in a short folder elsewhere", r"C:\users\me\Temp\scr5e6f.d\scr7a8b.tmp", deep),
            ("in a short folder with a short temporary folder", short_helper, FOLDER),
        ]:
            with self.subTest(name):
                self.assert_fails(run(helper, folder), "helper extracted into the admin-only folder")

    def test_wow64_must_not_run_the_driver_or_the_helper(self):
        quiet = WOW64_RUN
        self.assertEqual(self.run_case(**quiet).returncode, 0)
        for name, changes, check in [
            ("driver service", dict(quiet, system=SYSTEM_LOG), "no driver service"),
            ("extraction", dict(quiet, log=SCAN_LOG), "neither the driver nor the helper"),
            ("no SMBIOS", dict(quiet, xml=SCAN_XML), "SMBIOS version"),
            ("no console output", dict(quiet, console=None), "console output exists"),
            ("an empty console output", dict(quiet, console=""), "console output exists"),
            ("a death in the services' trace", dict(quiet, system=quiet["system"] + "wine: Unhandled page fault on "
                                                    "read access to 00000000 at address 7B0F1234\n"),
             "no program died"),
            ("a program died", dict(quiet, console="wine: Call from 7B012345 to unimplemented function "
                                                   "resutils.dll.ClusterControl, aborting\n"), "no program died"),
        ]:
            with self.subTest(name):
                self.assert_fails(self.run_case(**changes), check)


if __name__ == "__main__":
    unittest.main()
