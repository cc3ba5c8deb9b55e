#!/usr/bin/env bash
# run-scan.sh BUILDDIR: one real scan under Wine with the embedded default
# configuration; its outputs land in out/.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build/win64}" && pwd)
out="$here/out"
mkdir -p "$out"
rm -f "$out"/scan.*
exe="$build/scanner/app/tallymond.exe"
winout="Z:${out//\//\\}"
"$here/tools/wine-session.sh" "$build" "$here/tools/wine-run.sh" "$exe" "-l:$winout\\scan"
rc=$?
echo
echo "tallymond.exe exited with $rc; outputs in $out:"
ls -l "$out"
exit $rc
