#!/usr/bin/env bash
# run-scan.sh BUILDDIR [win32]: one real scan under Wine with the embedded
# default configuration; its outputs land in out/. The scan's own prefix
# offers C: and O: (out/) as local drives, no Z: (the host's root), so a walk
# of all local drives stays on them. With win32, BUILDDIR's 32-bit program
# scans in a pure 32-bit prefix under emulated 32-bit Wine (its driver and
# helper run there); outputs in out32/. A scan still running after
# SCAN_TIMEOUT seconds is stopped and fails.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build/win64}" && pwd)
kind=${2:-win64}
exe="$build/scanner/app/tallymond.exe"
if [ "$kind" = win32 ]; then
  out="$here/out32"
  export WINEPREFIX="$here/build/wineprefix32-scan"
  source "$here/tools/wine32/env.sh" || exit 1
  "$here/tools/wine32/make-prefix.sh" win32 "$WINEPREFIX" || exit 1
  export DRIVE_PREFIX_WINE=$WINE32
  session=("$here/tools/wine32-session.sh" win32)
  run="$here/tools/wine32-run.sh"
else
  out="$here/out"
  export WINEPREFIX="$here/build/wineprefix-scan"
  session=("$here/tools/wine-session.sh" "$build")
  run="$here/tools/wine-run.sh"
fi
mkdir -p "$out"
rm -f "$out"/scan.*
"$here/tools/drive-prefix.sh" "$WINEPREFIX" "O=$out" || exit 1
# Without Z: the program reaches its own file (and appended data) only on a drive.
mkdir -p "$WINEPREFIX/drive_c/tallymond"
cp "$exe" "$WINEPREFIX/drive_c/tallymond/tallymond.exe" || exit 1
# Started from its folder: the 16-bit helper needs a current folder on a drive.
cd "$WINEPREFIX/drive_c/tallymond" || exit 1
# Measured: 10-25 s emulated, a few seconds under 64-bit Wine.
limit=${SCAN_TIMEOUT:-180}
"${session[@]}" timeout -k 10 "$limit" "$run" 'C:\tallymond\tallymond.exe' "-l:O:\\scan"
rc=$?
echo
case $rc in
  124|137) echo "run-scan.sh: the $kind scan did not end within $limit s; stopped" >&2 ;;
esac
echo "tallymond.exe exited with $rc; outputs in $out:"
ls -l "$out"
exit $rc
