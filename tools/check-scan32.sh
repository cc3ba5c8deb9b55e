#!/usr/bin/env bash
# check-scan32.sh BUILDDIR [wow64|win32]...: real scans by BUILDDIR's 32-bit
# program under emulated 32-bit Wine, each in a prefix of its own that offers
# C: and O: (build/scan32-KIND) as drives and no Z:, checked by
# tools/check_scan32.py from the exit code, scan file, debug log, console
# output, the trace of Wine's service manager and device hosts, the Wine
# server's output, and the prefix. wow64 scans as
# on 64-bit Windows (no driver, no helper); win32 takes the 32-bit-only path,
# with a "-t:" folder of 150 characters, too deep for the 16-bit loader to
# start the helper there (it takes paths of at most 127), which must leave
# nothing in it either.
# Exits 1 when any check fails. A scan still running after SCAN32_TIMEOUT
# seconds is stopped and fails.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build/win32}" && pwd); shift
kinds=("$@"); [ ${#kinds[@]} -gt 0 ] || kinds=(wow64 win32)
source "$here/tools/wine32/env.sh" || exit 1
# Measured: 5-7 s in a WoW64 prefix, 10-25 s in the pure 32-bit one.
limit=${SCAN32_TIMEOUT:-180}
failed=0
for kind in "${kinds[@]}"; do
  case "$kind" in win32) arch=win32 ;; wow64) arch=win64 ;; *) echo "unknown kind $kind" >&2; exit 2 ;; esac
  prefix="$here/build/wineprefix32-check-$kind" out="$here/build/scan32-$kind"
  rm -rf "$out"; mkdir -p "$out"
  "$here/tools/wine32/make-prefix.sh" "$arch" "$prefix" || exit 1
  DRIVE_PREFIX_WINE=$WINE32 "$here/tools/drive-prefix.sh" "$prefix" "O=$out" || exit 1
  # What an earlier run left does not count against this one.
  find "$prefix"/drive_c/users/*/Temp "$prefix/drive_c/windows/temp" -mindepth 1 -delete 2>/dev/null
  mkdir -p "$prefix/drive_c/tallymond"
  cp "$build/scanner/app/tallymond.exe" "$prefix/drive_c/tallymond/tallymond.exe" || exit 1
  options=()
  if [ "$kind" = win32 ]; then
    # C:\tallymond\ and 137 characters: 150.
    temp_name=$(printf 'long-temporary-folder-%0115d' 0)
    rm -rf "$prefix/drive_c/tallymond/$temp_name"; mkdir -p "$prefix/drive_c/tallymond/$temp_name"
    options=("-t:C:\\tallymond\\$temp_name")
  fi
  start=$(date +%s)
  # From its folder: the 16-bit helper needs a current folder on a drive.
  (cd "$prefix/drive_c/tallymond" &&
    WINEPREFIX=$prefix WINE32_SYSTEM_LOG="$out/system.log" WINE32_SERVER_LOG="$out/server.log" \
      "$here/tools/wine32-session.sh" "$kind" \
      bash -c 'timeout -k 10 "$3" "$1" "C:\\tallymond\\tallymond.exe" "-l:O:\\scan" -log:debug "${@:4}" \
                 > "$2/console.log" 2>&1
               echo $? > "$2/rc"' \
      _ "$here/tools/wine32-run.sh" "$out" "$limit" "${options[@]}")
  echo "32-bit scan in a $kind prefix: $(( $(date +%s) - start )) s, outputs in $out"
  case $(cat "$out/rc" 2>/dev/null) in
    124|137) echo "check-scan32.sh: the 32-bit scan in the $kind prefix did not end within $limit s; stopped" >&2 ;;
  esac
  python3 "$here/tools/check_scan32.py" "$kind" "$prefix" "$out" "$out/system.log" || failed=1
  if [ "$kind" = win32 ]; then
    left=$(find "$prefix/drive_c/tallymond/$temp_name" -mindepth 1 2>/dev/null)
    if [ -z "$left" ]; then echo "ok   win32: nothing left in the -t: folder"
    else echo "FAIL win32: nothing left in the -t: folder: $left"; failed=1; fi
  fi
done
exit $failed
