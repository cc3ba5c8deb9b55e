#!/usr/bin/env python3
"""check_scan32.py KIND PREFIX OUTDIR SYSTEMLOG: checks one scan of the 32-bit
program under emulated 32-bit Wine from what it left: its exit code
(OUTDIR/rc), its scan file and debug log (OUTDIR/scan.xsf, scan.log), the
console output of it and its children (OUTDIR/console.log), the
trace and output of Wine's service manager and device host, where the
driver runs (SYSTEMLOG: channels +service,+ntoskrnl), the output of the
Wine server (OUTDIR/server.log, between the lines tools/wine32-session.sh
writes when it starts the server for PREFIX and when it stops it) and the
prefix itself. A program dying is looked for in every one of those outputs.

KIND win32: a pure 32-bit prefix, where the driver pass and the 16-bit helper
must run and clean up. KIND wow64: a WoW64 prefix, where neither may run.
Prints one line per check and exits 1 when any fails."""
import gzip
import pathlib
import re
import subprocess
import sys

SERVICE = "morvik"
# Wine's synthetic BIOS segment: the date the helper's F000h block carries.
WINE_ROM_DATE = "13/01/99"
# The longest path the 16-bit loader starts, and the longest helper name.
LOADER_PATH = 127
HELPER_NAME = "\\scrFFFF.tmp"
# What is printed when a program dies: an exception nobody handled (Wine's
# message for the program, ntdll's "err:seh:NtRaiseException Unhandled
# exception code ..."), a call into one of Wine's stubs that abort ("Call
# from ... to unimplemented function ..., aborting", "Unimplemented function
# ... called at address ..."), a critical section given up on, a failed
# assertion (the C runtime's or Wine's own), a process losing its link to
# the server ("wine client error"), the emulator or the shell reporting a
# signal that ended a process.
WINE_DIED = re.compile(r"Unhandled (division by zero|overflow|array bounds|illegal instruction|stack overflow|"
                       r"privileged instruction|page fault|alignment|exception 0x|exception code)"
                       r"|to unimplemented function|Unimplemented function .* called"
                       r"|Critical section .* wait failed|Assertion failed|Assertion .* failed"
                       r"|wine client error|qemu: uncaught target signal|Segmentation fault")
# The lines tools/wine32-session.sh writes into the server's output around
# the server it started for a prefix and stopped.
SERVER_STARTED = "wine32-session.sh: server started for "
SERVER_STOPPED = "wine32-session.sh: server stopped"


class Checks:
    def __init__(self):
        self.failed = 0

    def check(self, ok, what, detail=""):
        print(f"{'ok  ' if ok else 'FAIL'} {what}{': ' + detail if detail and not ok else ''}")
        if not ok:
            self.failed += 1
        return ok


def unescape(text):
    return text.replace("\\\\", "\\")


def host_path(prefix, windows_path):
    """C:\\a\\b -> PREFIX/drive_c/a/b (only C: is looked at)."""
    if not re.match(r"^[cC]:\\", windows_path):
        return None
    return pathlib.Path(prefix, "drive_c", *windows_path[3:].split("\\"))


def temp_folders(prefix):
    root = pathlib.Path(prefix, "drive_c")
    return [p for p in list(root.glob("users/*/Temp")) + [root / "windows" / "temp"] if p.is_dir()]


def check_scan_file(c, out, kind):
    rc_file = out / "rc"
    rc = rc_file.read_text().strip() if rc_file.exists() else "missing"
    c.check(rc == "0", f"{kind}: tallymond.exe exits 0", f"exit code {rc}")
    scan = out / "scan.xsf"
    try:
        xml = gzip.decompress(scan.read_bytes())
    except (OSError, EOFError) as error:
        c.check(False, f"{kind}: scan file is gzip data", str(error))
        return b""
    lint = subprocess.run(["xmllint", "--noout", "-"], input=xml, capture_output=True)
    c.check(lint.returncode == 0, f"{kind}: scan file is well-formed XML", lint.stderr.decode(errors="replace")[:400])
    return xml


def check_temp_clean(c, prefix, kind):
    left = [str(p) for folder in temp_folders(prefix) for p in folder.iterdir()]
    c.check(not left, f"{kind}: nothing left in the temp folders", ", ".join(left))


def service_key_present(prefix):
    text = pathlib.Path(prefix, "system.reg").read_text(errors="replace").lower()
    return f"\\\\services\\\\{SERVICE}]" in text


def check_win32(c, prefix, out, log, system, console):
    # The driver file: written into the admin-only folder <temp>\scvNNNN.tmp.d.
    m = re.search(r"CHWWin32::CHWWin32: successfully created temp file: (\S+)", log)
    driver = m.group(1) if m else ""
    folder, _, name = driver.rpartition("\\")
    c.check(bool(m) and folder.lower().endswith("\\" + name.lower() + ".d"),
            "driver extracted into the admin-only folder", driver or "no such log line")

    m = re.search(r'svcctl_CreateServiceW \(L"%s", L"%s", 0x[0-9a-f]+, L"([^"]*)"\)' % (SERVICE, SERVICE), system)
    created = unescape(m.group(1)) if m else ""
    c.check(bool(m) and created.lower() == driver.lower(), "service created for that file", created or "not created")
    c.check(unescape(f'load_driver loading driver L"{driver}"') in unescape(system)
            and f'init_driver init done for L"{SERVICE}"' in system,
            "device host loaded the driver (service started, DriverEntry done)")
    c.check('IoCreateDevice' in system and '\\\\Device\\\\morvik' in system
            and 'IoCreateSymbolicLink L"\\\\DosDevices\\\\morvik"' in system, "driver made its device and link")

    # The device object: the one deleted when the driver unloads.
    lines = system.splitlines()
    device = thread = None
    for i, line in enumerate(lines):
        m = re.match(r'([0-9a-f]{4}):trace:ntoskrnl:unload_driver L"\\\\Driver\\\\morvik"', line)
        if m:
            thread = m.group(1)
            for later in lines[i + 1:]:
                d = re.match(thread + r":trace:ntoskrnl:IoDeleteDevice ([0-9A-Fa-f]+)", later)
                if d:
                    device = d.group(1)
                    break
            break
    c.check(device is not None, "driver unloaded and its device deleted")
    if device:
        c.check(re.search(r":trace:ntoskrnl:dispatch_create device %s " % device, system) is not None,
                "the scanner opened the device")
        # Each request on the device: completed by the driver before the
        # device host takes its next one, with a success status. Wine's trace
        # of IofCompleteRequest names the IRP and the priority boost, never
        # the status; the scanner's answer line carries it ("answered" when
        # DeviceIoControl succeeded, "failed" when the status was an error).
        requests = []
        for i, line in enumerate(lines):
            m = re.match(r"([0-9a-f]{4}):trace:ntoskrnl:dispatch_ioctl ioctl ([0-9a-f]+) device %s .*out_size (\d+)"
                         % device, line)
            if not m:
                continue
            completed = False
            for later in lines[i + 1:]:
                if later.startswith(m.group(1) + ":trace:ntoskrnl:dispatch_"):
                    break
                if later.startswith(m.group(1) + ":trace:ntoskrnl:IofCompleteRequest "):
                    completed = True
                    break
            requests.append((m.group(2).zfill(8), int(m.group(3)), completed))
        c.check(len(requests) >= 3, "control requests reached the driver", f"{len(requests)} requests")
        answers = re.findall(r"RunDriverPass: control ([0-9a-f]{8}) (\w+): (\d+) of (\d+) bytes", log)
        c.check(len(answers) == len(requests), "the scanner saw as many answers as the device host requests",
                f"{len(answers)} answers, {len(requests)} requests")
        bad = [f"{code} {'completed' if completed else 'never completed'}, {answer[1] if answer else 'no answer'}"
               for (code, _, completed), answer in zip(requests, answers + [None] * len(requests))
               if not completed or not answer or answer[0] != code or answer[1] != "answered"]
        c.check(bool(requests) and not bad, "every control request completed with a success status", "; ".join(bad))
        over = [a for a in answers if int(a[2]) > int(a[3])]
        c.check(bool(answers) and not over, "every answer fits its output", str(over))
    c.check(not service_key_present(prefix), "service removed")
    path = host_path(prefix, driver) if driver else None
    c.check(path is not None and not path.exists() and not path.parent.exists(),
            "driver file and its folder removed", str(path))

    # The 16-bit helper: run from the same folder when the 16-bit loader takes
    # its path there, else from a short one of its own in the Windows
    # temporary folder; its blocks taken, ended by itself.
    m = re.search(r"ExtractResourceToTempFile: successfully created temp file name: (\S+)", log)
    helper = m.group(1) if m else ""
    helper_folder = helper.rpartition("\\")[0].lower()
    if len(folder + HELPER_NAME) <= LOADER_PATH:
        right_folder = helper_folder == folder.lower()
    else:
        right_folder = re.fullmatch(r"c:\\windows\\temp\\scr[0-9a-f]{1,4}\.d", helper_folder) is not None
    c.check(bool(m) and right_folder and len(helper) <= LOADER_PATH, "helper extracted into the admin-only folder",
            helper or "no such log line")
    # On a good run the helper's every block is taken: one refused is a fault.
    m = re.search(r"RunHelperProgram: helper started: (\w+), blocks accepted: (\d+), refused: (\d+)", log)
    c.check(bool(m) and m.group(1) == "yes" and int(m.group(2)) > 0 and int(m.group(3)) == 0,
            "helper started and its blocks were accepted, none refused", m.group(0) if m else "no such log line")
    # A program Wine saw die (the helper at its exit, say) says so on the
    # console; without the console nothing shows it ended by itself.
    shown = bool(console and console.strip())
    died = deaths(console)
    c.check(shown and "the helper did not end in time" not in log and not died,
            "helper ended by itself",
            "no console output" if not shown else "; ".join(died[:3]) or "stopped at its time-out")
    path = host_path(prefix, helper) if helper else None
    c.check(path is not None and not path.exists(), "helper file removed", str(path))


def deaths(text):
    return [line.strip() for line in (text or "").splitlines() if WINE_DIED.search(line)]


def read_output(path):
    """The text of one output the run leaves; None when it is missing."""
    path = pathlib.Path(path)
    return path.read_text(errors="replace") if path.is_file() else None


def holds_something(text):
    """None when text is an output that holds something, else what it lacks."""
    return "missing" if text is None else "empty" if text.strip() == "" else None


def server_output_problem(text, prefix):
    """None when text is the whole output of a server that wine32-session.sh
    started for prefix and stopped, else what it lacks. The redirect makes
    the file whether or not that server ever wrote to it."""
    if text is None:
        return "missing"
    lines = text.splitlines()
    started = [line[len(SERVER_STARTED):] for line in lines if line.startswith(SERVER_STARTED)]
    if not started:
        return "no line saying the session started the server" + (": " + lines[0] if lines else "")
    if any(pathlib.Path(path).resolve() != pathlib.Path(prefix).resolve() for path in started):
        return "the server was started for another prefix: " + ", ".join(started)
    if not lines or lines[-1] != SERVER_STOPPED:
        return "it does not end with the line saying the session stopped the server"
    return None


def check_outputs(c, kind, outputs):
    """outputs: [(name, text or None, what it lacks or None)]. Each must be
    whole, and none may tell of a death."""
    for name, _, problem in outputs:
        c.check(problem is None, f"{kind}: {name} exists", problem or "")
    died = [f"{name}: {line}" for name, text, _ in outputs for line in deaths(text)]
    c.check(not died, f"{kind}: no program died", "; ".join(died[:3]))


def check_wow64(c, log, system, xml):
    c.check(f'svcctl_CreateServiceW (L"{SERVICE}"' not in system, "wow64: no driver service created")
    c.check("RunDriverPass" not in log and "ExtractResourceToTempFile" not in log,
            "wow64: neither the driver nor the helper was extracted")
    # Without the driver the firmware table serves the 32-bit program too.
    c.check(b"<hwSMBiosVersion " in xml, "wow64: scan file holds the firmware table's SMBIOS version")


def main():
    if len(sys.argv) != 5 or sys.argv[1] not in ("win32", "wow64"):
        print(__doc__, file=sys.stderr)
        return 2
    kind, prefix, out, system_log = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3]), sys.argv[4]
    c = Checks()
    xml = check_scan_file(c, out, kind)
    log = read_output(out / "scan.log")
    system = read_output(system_log)
    console = read_output(out / "console.log")
    # The server itself says nothing on a good run.
    server = read_output(out / "server.log")
    check_outputs(c, kind, [("scan log", log, holds_something(log)),
                            ("console output", console, holds_something(console)),
                            ("services' and device hosts' trace", system, holds_something(system)),
                            ("server output", server, server_output_problem(server, prefix))])
    log, system = log or "", system or ""
    if kind == "win32":
        check_win32(c, prefix, out, log, system, console)
        c.check(f"<hwBiosRomDate type=\"attrib\">{WINE_ROM_DATE}</hwBiosRomDate>".encode() in xml,
                f"scan file holds the helper's ROM date {WINE_ROM_DATE}")
    else:
        check_wow64(c, log, system, xml)
    check_temp_clean(c, prefix, kind)
    return 1 if c.failed else 0


if __name__ == "__main__":
    sys.exit(main())
