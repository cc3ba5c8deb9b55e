#!/usr/bin/env bash
# bench-swscan.sh [BUILDDIR] [FILES]: walks a generated tree (FILES files,
# default 100000, in FILES/20 folders; 1 % executables, 0.5 % archives) with
# tallymond.exe under Wine and prints its rate beside find's on the same tree,
# with the run's peak memory.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build/win64}" && pwd)
files=${2:-100000}
exe="$build/scanner/app/tallymond.exe"
[ -f "$exe" ] || { echo "no $exe" >&2; exit 1; }
work=$(mktemp -d /tmp/tm-bench.XXXXXX)
trap '[ -n "${KEEP_BENCH:-}" ] || rm -rf "$work"' EXIT
tree="$work/tree"

python3 - "$tree" "$files" <<'PY'
import io, os, random, shutil, sys, tarfile, zipfile
tree, files = sys.argv[1], int(sys.argv[2])
folders = max(1, files // 20)
pe = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/winver.exe"
rng = random.Random(14)
os.makedirs(tree)
seed_exe = os.path.join(tree, ".seed.exe")
shutil.copy(pe, seed_exe)
seed_zip = os.path.join(tree, ".seed.zip")
with zipfile.ZipFile(seed_zip, "w") as z:
    for i in range(5):
        z.writestr("docs/part%d.txt" % i, "x" * 200)
seed_tgz = os.path.join(tree, ".seed.tgz")
with tarfile.open(seed_tgz, "w:gz") as t:
    data = b"y" * 300
    for i in range(5):
        info = tarfile.TarInfo("lib/file%d.txt" % i)
        info.size = len(data)
        t.addfile(info, io.BytesIO(data))
made = 0
for d in range(folders):
    folder = os.path.join(tree, "top%03d" % (d // 100), "dir%05d" % d)
    os.makedirs(folder)
    for f in range(files // folders + (1 if d < files % folders else 0)):
        made += 1
        path = os.path.join(folder, "f%06d" % made)
        if made % 100 == 0:
            os.link(seed_exe, path + ".exe")
        elif made % 200 == 50:
            os.link(seed_zip if made % 400 == 50 else seed_tgz, path + (".zip" if made % 400 == 50 else ".tgz"))
        else:
            with open(path + ".txt", "wb") as out:
                out.write(rng.randbytes(rng.randint(64, 4096)))
for seed in (seed_exe, seed_zip, seed_tgz):
    os.remove(seed)
PY

python3 - "$here" "$work/walk.cxz" <<'PY'
import gzip, sys
here, out = sys.argv[1], sys.argv[2]
text = open(here + "/scanner/app/data/default-config.xml").read()
for old, new in [
    ('<cfgAllowCmdLineOverride type="enum" value="0" enumlist="0xC00001">No',
     '<cfgAllowCmdLineOverride type="enum" value="1" enumlist="0xC00001">Yes'),
    ('<cfgStoreByDefault type="enum" value="0" enumlist="0xC00001">No',
     '<cfgStoreByDefault type="enum" value="1" enumlist="0xC00001">Yes'),
    # Adds Process Archives and Process GZIP to the default flags.
    ('value="0x6A410080" enumlist="0xC00104">', 'value="0xEA410004" enumlist="0xC00104">'),
]:
    assert old in text, old
    text = text.replace(old, new)
gzip.open(out, "wb").write(text.encode())
PY

win() { echo "Z:${1//\//\\}"; }
echo "tree: $(find "$tree" -type f | wc -l) files in $(find "$tree" -mindepth 1 -type d | wc -l) folders"

# find first, then the walk, then find again: both sides see a warm cache.
t0=$(date +%s.%N)
find_count=$(find "$tree" -type f -printf '%s %T@\n' | wc -l)
t1=$(date +%s.%N)

"$here/tools/wine-session.sh" "$build" /usr/bin/time -f '%M %e' -o "$work/time.txt" \
  "$here/tools/wine-run.sh" "$exe" "-cfg:$(win "$work/walk.cxz")" "-paths:$(win "$tree")" \
  "-l:$(win "$work/scan")" >"$work/console.txt" 2>&1 || true

t2=$(date +%s.%N)
find -L "$tree" -type f -printf '%s %T@\n' | wc -l >/dev/null
t3=$(date +%s.%N)

log="$work/scan.log"
scanned=$(grep -o 'total scanned files: [0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
start=$(grep -m1 ' + scanning software' "$log" | cut -c2-20)
end=$(grep -m1 ' - software scan complete' "$log" | cut -c2-20)
read -r peak_kb wall < "$work/time.txt"
python3 - "$scanned" "$start" "$end" "$find_count" "$t0" "$t1" "$t2" "$t3" "$peak_kb" "$wall" <<'PY'
import sys
from datetime import datetime
scanned, start, end, found = int(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4])
t0, t1, t2, t3 = map(float, sys.argv[5:9])
peak_kb, wall = int(sys.argv[9]), float(sys.argv[10])
fmt = "%Y-%m-%d %H:%M:%S"
walk = (datetime.strptime(end, fmt) - datetime.strptime(start, fmt)).total_seconds() if start and end else wall
walk = max(walk, 1.0)
find_s = min(t1 - t0, t3 - t2)
print("walk:  %d files in %.0f s (log clock) = %.0f files/s; whole run %.1f s" % (scanned, walk, scanned / walk, wall))
print("find:  %d files in %.2f s = %.0f files/s" % (found, find_s, found / find_s))
print("ratio: %.3f of find's rate" % ((scanned / walk) / (found / find_s)))
print("peak memory of the run: %.1f MB" % (peak_kb / 1024.0))
PY
