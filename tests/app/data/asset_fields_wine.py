"""Seeds asset-field sources in the Wine prefix (registry in both views,
environment, UTF-8 and UTF-16 text files), lets the Windows test program
write a scan file from them, and checks the values that landed in it.

usage: asset_fields_wine.py SOURCE_DIR TEST_EXE WORK_DIR"""
import gzip
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

source, exe, work = sys.argv[1:4]
wine = os.path.join(source, "tools", "wine-run.sh")
key = r"HKLM\Software\TmAssetTest"


def run(args, out_name=None, env=None):
    # Output goes to files: a wineserver started here would hold a pipe open.
    out_path = os.path.join(work, out_name or "wine.out")
    with open(out_path, "wb") as out:
        rc = subprocess.run([wine] + args, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                            env=env, timeout=300).returncode
    with open(out_path, "rb") as f:
        return rc, f.read()


def reg_add(view, name, data, kind="REG_SZ", sub=""):
    rc, out = run(["reg", "add", key + sub, "/v", name, "/t", kind, "/d", data, "/reg:" + view, "/f"])
    assert rc == 0, (name, view, out)


def wmic_column(alias, prop):
    rc, out = run(["wmic", alias, "get", prop], "wmic.out")
    assert rc == 0, out
    text = out.decode("utf-16")
    lines = [l.strip() for l in text.splitlines() if l.strip()]
    assert lines and lines[0] == prop, lines
    return lines[1:]


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


for view in ("32", "64"):
    run(["reg", "delete", key, "/f", "/reg:" + view])
try:
    reg_add("32", "Only32", "view32")
    reg_add("64", "Only64", "view64")
    reg_add("32", "Both", "both32")
    reg_add("64", "Both", "both64")
    reg_add("64", "BinVal", "0a0b0cff", "REG_BINARY")
    reg_add("32", "Name\\With\\Slash", "slashed", sub="\\Sub")

    with open(os.path.join(work, "utf8.txt"), "wb") as f:
        f.write("first line\nOwner:   Zo\u00eb M\u00fcller\nOwner: second\n".encode("utf-8"))
    with open(os.path.join(work, "utf16.txt"), "wb") as f:
        f.write(b"\xff\xfe" + "Model=X\r\nSerial=SN-4711\r\n".encode("utf-16-le"))

    env = dict(os.environ)
    env["TM_ASSET_SCAN_DIR"] = windows_path(work)
    env["TMASSETDIR"] = windows_path(work)
    env["TMASSETENV"] = "  Lab/Room:7  "
    rc, out = run([exe, "--gtest_filter=AssetScanFile.*"], "test.out", env)
    text = out.decode("utf-8", "replace")
    assert rc == 0 and "[  PASSED  ] 1 test" in text, text

    bios_maker = wmic_column("bios", "Manufacturer")[0]
    bios_version = wmic_column("bios", "SMBIOSBIOSVersion")[0]
    cpu_makers = wmic_column("cpu", "Manufacturer")
    cpu_counts = wmic_column("cpu", "NumberOfLogicalProcessors")
    cpu_name = wmic_column("cpu", "Name")[0]
finally:
    for view in ("32", "64"):
        run(["reg", "delete", key, "/f", "/reg:" + view])

root = ET.fromstring(gzip.open(os.path.join(work, "assets.xsf")).read())
hw = root.find("hardwaredata")


def value(tag):
    found = list(hw.iter(tag))
    assert len(found) == 1, (tag, len(found))
    assert found[0].get("type") == "attrib", found[0].attrib
    return found[0].text


invalid = set('"*./:<>?\\|\xff')
short_name = "".join(c for c in cpu_name[:6].upper() if ord(c) >= 33 and c not in invalid)
expected = {
    "hwAssetTag": "VIEW32",                       # 32-bit view, upper case
    "hwWebBrowser": "view64",                     # 64-bit view
    "hwWebBrowserParameters": "view64",           # 32-bit view empty, then 64
    "hwWebBrowserDescription": "both64",          # 64 first
    "hwWebBrowserVersion": "both32",              # 32 first
    "hwMailClient": "0A0B0CFF",                   # binary as hex
    "hwWallPaperName": "slashed",                 # value name with backslashes
    "hwScreenSaverProgram": "DEFAULT",            # missing in the 32-bit view
    "hwMailClientParameters": "--Lab-Room-7--",   # environment, invalid characters replaced
    "hwMailClientDescription": "Zo\u00eb M\u00fcller",   # UTF-8 file, first match, blanks stripped
    "hwMailClientVersion": "4711",                # UTF-16 file with BOM, from the end
    "hwScreenSaverName": bios_maker + "|" + bios_version,
    "hwActiveShell": ";".join(m + "|" + c for m, c in zip(cpu_makers, cpu_counts)),
    "hwActiveShellDescription": short_name,
}
wrong = {t: (value(t), want) for t, want in expected.items() if value(t) != want}
assert not wrong, wrong
print("ok")
