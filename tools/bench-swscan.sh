#!/usr/bin/env bash
# bench-swscan.sh [BUILDDIR] [FILES...]: for each file count (default 100000
# and 1000000) generates a tree (FILES files in FILES/20 folders, or in
# FOLDERS folders when that is set; 1 % executables, 0.5 % archives), lists
# it with the bare FindFirstFileA / FindNextFileA walk (listbench.exe),
# walks it with tallymond.exe under Wine (the embedded default
# configuration, command-line paths allowed so that "-paths:" names the
# tree), ROUNDS times (default 5) each, in turn, in one Wine session. It
# prints each rate, the ratio of the fastest walk to the fastest listing
# (the machine's noise only ever slows a run down, and both get the same
# number of tries) and the walks' peak memory; RUNS=N repeats such a run N
# times on the same tree. A benchmark, not a test: run it pinned, e.g.
#   taskset -c 2-7 tools/bench-swscan.sh build/win64 100000
# The walk is timed from its " + scanning software" log line to its
# " - software scan complete" line, both seen by a watcher that the kernel
# wakes on writes to the log (the log's own clock counts whole seconds only,
# and a polling watcher slowed the walk it timed); the listing by the
# listing program's own clock. Both leave out process start-up.
# EXE=path runs another tallymond.exe (an earlier build, say) on the same terms.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build/win64}" && pwd)
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(100000 1000000)
exe=${EXE:-$build/scanner/app/tallymond.exe}
lister="$build/scanner/swscan/listbench.exe"
for f in "$exe" "$lister"; do [ -f "$f" ] || { echo "no $f" >&2; exit 1; }; done
work=$(mktemp -d /tmp/tm-bench.XXXXXX)
trap '[ -n "${KEEP_BENCH:-}" ] || rm -rf "$work"' EXIT

python3 - "$here" "$work/walk.cxz" <<'PY'
import gzip, sys
here, out = sys.argv[1], sys.argv[2]
text = open(here + "/scanner/app/data/default-config.xml").read()
for old, new in [
    ('<cfgAllowCmdLineOverride type="enum" value="0" enumlist="0xC00001">No',
     '<cfgAllowCmdLineOverride type="enum" value="1" enumlist="0xC00001">Yes'),
]:
    assert old in text, old
    text = text.replace(old, new)
gzip.open(out, "wb").write(text.encode())
PY

win() { echo "Z:${1//\//\\}"; }

# Runs inside one wine session: ROUNDS times a listing and a walk (timed by
# a watcher of its log file, with /usr/bin/time for the peak memory).
cat > "$work/session.sh" <<'SH'
set -uo pipefail
here=$1 exe=$2 lister=$3 work=$4 tree=$5 wtree=$6 wcfg=$7 wlog=$8 rounds=$9
rm -f "$work"/list*.txt "$work"/walk-times*.txt "$work"/time*.txt "$work"/scanned*.txt
for round in $(seq 1 "$rounds"); do
"$here/tools/wine-run.sh" "$lister" "$wtree" > "$work/list$round.txt" 2>/dev/null
rm -rf "$work/log" && mkdir "$work/log"
python3 - "$work/log/scan.log" "$work/walk-times$round.txt" <<'PY' &
# Woken by the kernel when the log's folder changes (the walk writes nothing
# there): a watcher that polled would take the CPU from the walk it times.
import ctypes, os, select, sys, time
log, out = sys.argv[1], sys.argv[2]
libc = ctypes.CDLL("libc.so.6", use_errno=True)
IN_MODIFY, IN_CREATE = 0x2, 0x100
notify = libc.inotify_init1(0)
if notify < 0 or libc.inotify_add_watch(notify, os.path.dirname(log).encode(), IN_MODIFY | IN_CREATE) < 0:
    sys.exit("inotify: %s" % os.strerror(ctypes.get_errno()))
marks = {}
seen, pos, deadline = "", 0, time.monotonic() + 7200
while time.monotonic() < deadline and "end" not in marks:
    if select.select([notify], [], [], 1.0)[0]:
        os.read(notify, 65536)
    try:
        with open(log, "rb") as f:
            f.seek(pos)
            chunk = f.read()
    except FileNotFoundError:
        chunk = b""
    now = time.monotonic()
    if chunk:
        pos += len(chunk)
        seen = (seen + chunk.decode("latin-1"))[-4096:]
        if "start" not in marks and " + scanning software" in seen:
            marks["start"] = now
        if "start" in marks and " - software scan complete" in seen:
            marks["end"] = now
    if os.path.exists(out + ".stop"):
        break
with open(out, "w") as f:
    f.write("%s %s\n" % (marks.get("start", 0), marks.get("end", 0)))
PY
watcher=$!
/usr/bin/time -f '%M %e' -o "$work/time$round.txt" "$here/tools/wine-run.sh" "$exe" "-cfg:$wcfg" "-paths:$wtree" \
  "-l:$wlog" > "$work/console.txt" 2>&1
touch "$work/walk-times$round.txt.stop"
wait "$watcher"
rm -f "$work/walk-times$round.txt.stop"
grep -o 'total scanned files: [0-9]*' "$work/log/scan.log" | grep -o '[0-9]*$' > "$work/scanned$round.txt"
done
exit 0
SH

bench_one() {
  local files=$1 tree="$work/tree"
  rm -rf "$tree"
python3 - "$tree" "$files" <<'PY'
import io, os, random, shutil, sys, tarfile, zipfile
tree, files = sys.argv[1], int(sys.argv[2])
folders = int(os.environ.get("FOLDERS") or 0) or max(1, files // 20)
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

  echo "== $files files: $(find "$tree" -type f | wc -l) files in $(find "$tree" -mindepth 1 -type d | wc -l) folders"
  local run
  for run in $(seq 1 "${RUNS:-1}"); do
  [ "${RUNS:-1}" = 1 ] || echo "-- run $run"
  "$here/tools/wine-session.sh" "$build" bash "$work/session.sh" "$here" "$exe" "$lister" "$work" "$tree" \
    "$(win "$tree")" "$(win "$work/walk.cxz")" "$(win "$work/log/scan")" "${ROUNDS:-5}"
  python3 - "$work" "${ROUNDS:-5}" <<'PY'
import sys
work, rounds = sys.argv[1], int(sys.argv[2])
def read(name):
    try:
        return open(work + "/" + name).read().split()
    except OSError:
        return []
lists, walks, peaks = [], [], []
for i in range(1, rounds + 1):
    fields = read("list%d.txt" % i)
    if len(fields) == 3:
        lists.append((int(fields[0]), int(fields[1]), float(fields[2]) / 1000.0))
for i in range(1, rounds + 1):
    marks, scanned, timed = read("walk-times%d.txt" % i), read("scanned%d.txt" % i), read("time%d.txt" % i)
    if len(marks) == 2 and scanned and float(marks[1]) > float(marks[0]) > 0:
        walks.append((int(scanned[0]), float(marks[1]) - float(marks[0]), float(timed[-1]) if timed else 0.0))
    if len(timed) >= 2:
        peaks.append(int(timed[-2]))
if not lists or not walks:
    sys.exit("walk or listing did not finish; see " + work)
for i, (files, folders, secs) in enumerate(lists, 1):
    print("listing %d: %d files in %d folders in %.2f s = %.0f files/s" % (i, files, folders, secs, files / secs))
for i, (scanned, secs, wall) in enumerate(walks, 1):
    print("walk %d:    %d files in %.2f s = %.0f files/s (whole run %.1f s)" % (i, scanned, secs, scanned / secs, wall))
list_rate = max(f / s for f, _, s in lists)
walk_rate = max(n / s for n, s, _ in walks)
print("ratio:     %.3f (fastest walk against fastest listing)" % (walk_rate / list_rate))
print("peak memory of the walks: %.1f MB" % (max(peaks) / 1024.0))
PY
  done
  [ -n "${KEEP_BENCH:-}" ] || rm -rf "$tree"
}

for n in "${counts[@]}"; do bench_one "$n"; done
