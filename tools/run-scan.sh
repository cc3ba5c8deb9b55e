#!/usr/bin/env bash
# run-scan.sh BUILDDIR: one real scan under Wine with the embedded default
# configuration; its outputs land in out/. The scan's own prefix offers C:
# and O: (out/) as local drives, no Z: (the host's root), so a walk of all
# local drives stays on them.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build/win64}" && pwd)
out="$here/out"
mkdir -p "$out"
rm -f "$out"/scan.*
exe="$build/scanner/app/tallymond.exe"
export WINEPREFIX="$here/build/wineprefix-scan"
"$here/tools/drive-prefix.sh" "$WINEPREFIX" "O=$out" || exit 1
# Without Z: the program reaches its own file (and appended data) only on a drive.
mkdir -p "$WINEPREFIX/drive_c/tallymond"
cp "$exe" "$WINEPREFIX/drive_c/tallymond/tallymond.exe" || exit 1
"$here/tools/wine-session.sh" "$build" "$here/tools/wine-run.sh" 'C:\tallymond\tallymond.exe' "-l:O:\\scan"
rc=$?
echo
echo "tallymond.exe exited with $rc; outputs in $out:"
ls -l "$out"
exit $rc
