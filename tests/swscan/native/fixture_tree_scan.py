"""Builds a fixture tree, has the Windows scanner walk it under Wine and
compares the scan file's filedata with what find and the archive tools list.

usage: fixture_tree_scan.py SOURCE_DIR WIN64_BUILD_DIR WORK_DIR
Exit 0 on a match, 1 on a mismatch, 77 when something needed is missing."""
import gzip
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET
import zlib

SKIP = 77
PE_DIR = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"
PE_FILES = ["version.dll", "winver.exe", "xcopy.exe"]


def winpath(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kw)


TAG = """<?xml version="1.0" encoding="UTF-8"?>
<swid:software_identification_tag xmlns:swid="http://standards.iso.org/iso/19770/-2/2009/schema.xsd"
 xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
 xsi:schemaLocation="http://standards.iso.org/iso/19770/-2/2009/schema.xsd software_identification_tag.xsd">
<swid:product_title>%s</swid:product_title>
<swid:product_version><swid:major>3</swid:major><swid:minor>1</swid:minor></swid:product_version>
</swid:software_identification_tag>
"""


def build_tree(tree):
    os.makedirs(os.path.join(tree, "bin"))
    for name in PE_FILES:
        shutil.copy(os.path.join(PE_DIR, name), os.path.join(tree, "bin", name))
    deep = os.path.join(tree, "nested", "a", "b", "c")
    os.makedirs(deep)
    with open(os.path.join(deep, "deep.txt"), "w") as f:
        f.write("deep\n")
    shutil.copy(os.path.join(PE_DIR, "version.dll"), os.path.join(tree, "nested", "a", "inner.dll"))
    open(os.path.join(tree, "nested", "a", "empty.dat"), "w").close()
    open(os.path.join(tree, "zero"), "w").close()
    os.makedirs(os.path.join(tree, "empty dir"))
    os.makedirs(os.path.join(tree, "java"))
    with open(os.path.join(tree, "java", "Hello.CLASS"), "wb") as f:
        f.write(bytes.fromhex("cafebabe00000034") + bytes(range(256)) * 40)
    arc = os.path.join(tree, "arc")
    os.makedirs(arc)
    if run(["zip", "-q", "-r", os.path.join(arc, "pack.zip"), "nested", "bin/version.dll"], cwd=tree).returncode:
        sys.exit("zip failed")
    if run(["tar", "czf", os.path.join(arc, "pack.tar.gz"), "nested"], cwd=tree).returncode:
        sys.exit("tar failed")
    if run(["gcab", "-c", os.path.join(arc, "pack.cab"), "bin/winver.exe", "java/Hello.CLASS"],
           cwd=tree).returncode:
        sys.exit("gcab failed")
    # Identification tags: the walk hands the lower-case suffix to the tag
    # parser, not the upper-case one.
    os.makedirs(os.path.join(tree, "tags"))
    for name, title in (("app.swidtag", "Walked Tag"), ("Other.SWIDTAG", "Upper Tag")):
        with open(os.path.join(tree, "tags", name), "w") as f:
            f.write(TAG % title)
    # A link that points nowhere: neither find nor the walk lists it, and it
    # must not stop the walk.
    os.symlink(os.path.join(tree, "no-such-target"), os.path.join(tree, "dangling.bin"))
    # Folder links, whose targets Wine cannot read: one to its own parent and
    # one to the tags. Neither is entered, so nothing is walked twice.
    os.symlink("..", os.path.join(tree, "nested", "a", "loop"))
    os.symlink(os.path.join(tree, "tags"), os.path.join(tree, "tag link"))


def expected_listing(tree):
    dirs = {winpath(tree)}
    files = {}
    for top, subdirs, names in os.walk(tree):
        for d in subdirs:
            dirs.add(winpath(os.path.join(top, d)))
        for n in names:
            p = os.path.join(top, n)
            if os.path.isfile(p):
                files[winpath(p)] = os.path.getsize(p)
    members = {}
    arc = os.path.join(tree, "arc")
    zipped = run(["zipinfo", "-1", os.path.join(arc, "pack.zip")]).stdout.split("\n")
    members[winpath(os.path.join(arc, "pack.zip"))] = {m.replace("/", "\\") for m in zipped if m and not m.endswith("/")}
    tarred = run(["tar", "tzf", os.path.join(arc, "pack.tar.gz")]).stdout.split("\n")
    # The gzip file lists its one member (as gzip names it), the tar inside it its own.
    gz_member = run(["gzip", "-l", os.path.join(arc, "pack.tar.gz")]).stdout.split("\n")[1].split()[-1]
    members[winpath(os.path.join(arc, "pack.tar.gz"))] = {m.replace("/", "\\") for m in tarred
                                                          if m and not m.endswith("/")}
    members[winpath(os.path.join(arc, "pack.tar.gz"))].add(os.path.basename(gz_member))
    cabbed = run(["gcab", "-t", os.path.join(arc, "pack.cab")]).stdout.split("\n")
    members[winpath(os.path.join(arc, "pack.cab"))] = {m.replace("/", "\\") for m in cabbed if m}
    return dirs, files, members


def write_config(source, path):
    with open(os.path.join(source, "scanner/app/data/default-config.xml")) as f:
        text = f.read()
    swaps = [
        ('<cfgAllowCmdLineOverride type="enum" value="0" enumlist="0xC00001">No',
         '<cfgAllowCmdLineOverride type="enum" value="1" enumlist="0xC00001">Yes'),
        ('<cfgStoreByDefault type="enum" value="0" enumlist="0xC00001">No',
         '<cfgStoreByDefault type="enum" value="1" enumlist="0xC00001">Yes'),
        # Bytes of the set in order: Scan Installed Applications, Save Local,
        # Collect Signatures, Process Software Id Tags, Process Archives,
        # Identify Executables, Collect Exe Version, Process GZIP.
        ('value="0x6A410080" enumlist="0xC00104">', 'value="0xEA410004" enumlist="0xC00104">'),
        ("*.exe;*.dll;*.sys;*.ocx;*.com", "*"),
    ]
    for old, new in swaps:
        if old not in text:
            sys.exit("default configuration changed: " + old)
        text = text.replace(old, new)
    with gzip.open(path, "wb") as f:
        f.write(text.encode("utf-8"))


def read_text(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError:
        return "(none)"


def scan(source, build, work, tree, config):
    """The scan file tallymond.exe saves for the tree."""
    wine_run = os.path.join(source, "tools/wine-run.sh")
    base = os.path.join(work, "scan")
    exe = os.path.join(build, "scanner/app/tallymond.exe")
    output = os.path.join(work, "wine.out")
    with open(output, "wb") as out:
        # Output goes to a file: a Wine process started here would hold a pipe open.
        try:
            subprocess.run([wine_run, exe, "-many", "-cfg:" + winpath(config), "-paths:" + winpath(tree),
                            "-l:" + winpath(base)], stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                           timeout=600)
        except subprocess.TimeoutExpired:
            sys.exit("tallymond.exe did not end within 600 s; its log so far:\n" + read_text(base + ".log"))
    if not os.path.exists(base + ".xsf"):
        sys.exit("tallymond.exe saved no scan file:\n" + read_text(output))
    return base + ".xsf", "tallymond.exe"


def pe_file_version(path):
    """FileVersion of the version resource's string table, read independently."""
    data = open(path, "rb").read()
    key = "FileVersion".encode("utf-16-le") + b"\0\0"
    at = data.find(key)
    if at < 0:
        return None
    at += len(key)
    at = (at + 3) & ~3
    end = at
    while end + 1 < len(data) and data[end:end + 2] != b"\0\0":
        end += 2
    return data[at:end].decode("utf-16-le")


def main():
    source, build, work = sys.argv[1:4]
    for tool in ("zip", "zipinfo", "tar", "gzip", "gcab"):
        if not shutil.which(tool):
            print(tool, "is not installed")
            sys.exit(SKIP)
    if not os.path.isdir(PE_DIR) or not os.path.exists(os.path.join(build, "scanner/app/tallymond.exe")):
        print("no libwine PE files or no Windows build")
        sys.exit(SKIP)
    tree = os.path.join(work, "tree")
    build_tree(tree)
    config = os.path.join(work, "walk.cxz")
    write_config(source, config)
    dirs, files, members = expected_listing(tree)
    xsf, producer = scan(source, build, work, tree, config)
    print("scan file from", producer)

    root = ET.fromstring(gzip.open(xsf).read())
    filedata = root.find("filedata")
    if filedata is None:
        sys.exit("no filedata")
    prefix = winpath(tree)
    seen_dirs, seen_files, seen_members, records = set(), {}, {}, {}
    errors = []
    for d in filedata.findall("dir"):
        name = d.get("name")
        if name.upper() != prefix.upper() and not name.upper().startswith(prefix.upper() + "\\"):
            continue  # the folders on the way to the tree
        archive = next((a for a in members if name.upper() == a.upper() or name.upper().startswith(a.upper() + "\\")),
                       None)
        if archive is None:
            if name in seen_dirs:
                errors.append("directory twice: " + name)
            seen_dirs.add(name)
        for f in d.findall("file"):
            full = name.rstrip("\\") + "\\" + f.get("name")
            if archive is None:
                seen_files[full] = int(f.get("size"))
                records[full] = f
            elif full.upper() != archive.upper():
                inner = full[len(archive) + 1:]
                # A gzip file holds one member, the archive that is listed in turn.
                if archive.upper().endswith(".TAR.GZ") and "\\" in inner:
                    inner = inner.split("\\", 1)[1]
                seen_members.setdefault(archive, set()).add(inner)
    if seen_dirs != dirs:
        errors.append("directories: missing %s, extra %s" % (sorted(dirs - seen_dirs), sorted(seen_dirs - dirs)))
    expected_files = dict(files)
    for path, size in expected_files.items():
        if path not in seen_files:
            errors.append("file missing: " + path)
        elif seen_files[path] != size:
            errors.append("size of %s: %d, not %d" % (path, seen_files[path], size))
    for path in set(seen_files) - set(expected_files):
        errors.append("file not in the tree: " + path)
    for archive, listed in members.items():
        got = seen_members.get(archive, set())
        if {m.upper() for m in got} != {m.upper() for m in listed}:
            errors.append("members of %s: %s, tools list %s" % (archive, sorted(got), sorted(listed)))

    for name in PE_FILES:
        rec = records.get(winpath(os.path.join(tree, "bin", name)))
        want = pe_file_version(os.path.join(PE_DIR, name))
        got = None
        for v in (rec.findall("verinfo") if rec is not None else []):
            if v.get("name") == "File Version":
                got = v.get("value")
        if want and got != want:
            errors.append("File Version of %s: %r, resource says %r" % (name, got, want))
        if rec is None or not rec.get("signature"):
            errors.append("no signature for " + name)
    cls = records.get(winpath(os.path.join(tree, "java", "Hello.CLASS")))
    crc = zlib.crc32(open(os.path.join(tree, "java", "Hello.CLASS"), "rb").read())
    want_sig = "%04X-%04X" % (crc & 0xFFFF, crc >> 16)
    if cls is None or cls.get("signature") != want_sig:
        errors.append("class signature %r, CRC-32 gives %s" % (None if cls is None else cls.get("signature"), want_sig))
    for empty in ("zero", os.path.join("nested", "a", "empty.dat")):
        rec = records.get(winpath(os.path.join(tree, empty)))
        if rec is None or rec.get("size") != "0" or rec.get("signature"):
            errors.append("empty file %s: recorded %s" % (empty, None if rec is None else rec.attrib))

    tags = [(v.findtext("hwOSSoftwareIdTagTagFilePath"), v.findtext("hwOSSoftwareIdTagProductTitle"),
             v.findtext("hwOSSoftwareIdTagProductVersionNumber")) for v in root.iter("hwOSSoftwareIdTags_value")]
    walked = [t for t in tags if t[0] and t[0].upper().startswith(prefix.upper() + "\\")]
    want_tag = (winpath(os.path.join(tree, "tags", "app.swidtag")), "Walked Tag", "3.1..")
    if [(p.upper(), t, n) for p, t, n in walked] != [(want_tag[0].upper(), want_tag[1], want_tag[2])]:
        errors.append("tags from the walk: %s, want %s" % (walked, [want_tag]))

    for e in errors:
        print(e)
    sys.exit(1 if errors else 0)


if __name__ == "__main__":
    main()
