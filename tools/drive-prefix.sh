#!/usr/bin/env bash
# drive-prefix.sh PREFIX [LETTER=FOLDER[,TYPE]]...: a Wine prefix for real
# scans whose drives are C: and the ones given, and no Z: (Wine's view of the
# host's root, which a walk of all local drives must never be offered).
# TYPE is Wine's drive type: hd (default), cdrom, network or floppy. The
# prefix is made once; each call leaves C: and sets the letters it names.
# DRIVE_PREFIX_WINE names another loader (32-bit Wine: the prefix exists).
set -uo pipefail
prefix=$1; shift
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=${DRIVE_PREFIX_WINE:-/usr/lib/wine/wine64}
server=/usr/lib/wine/wineserver64

if [ ! -f "$prefix/.tallymond-ready" ]; then
  echo "creating Wine prefix $prefix" >&2
  rm -rf "$prefix"; mkdir -p "$prefix"
  $wine wineboot --init </dev/null >/dev/null 2>&1
  $wine reg add 'HKCU\Software\Wine\Drives' /f </dev/null >/dev/null 2>&1
  # Headless: without this, window creation fails and waits can hang.
  $wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
  $server -w
  touch "$prefix/.tallymond-ready"
fi

# Wine links the user's shell folders (Desktop, Documents, Templates...) to
# the host's home folder: a walk of C: would leave the prefix through them,
# once per link. Plain empty folders in their place.
find "$prefix/drive_c/users" -type l -print0 2>/dev/null | while IFS= read -r -d '' link; do
  rm -f "$link" && mkdir -p "$link"
done

# Only C: and the letters given: no Z:, nothing left from an earlier call.
for link in "$prefix"/dosdevices/?:; do
  [ "${link##*/}" = "c:" ] || rm -f "$link"
done
for mapping in "$@"; do
  letter=$(printf '%s' "${mapping%%=*}" | tr 'A-Z' 'a-z')
  rest=${mapping#*=}
  folder=${rest%%,*}
  type=hd
  [ "$rest" != "$folder" ] && type=${rest#*,}
  mkdir -p "$folder"
  ln -sfn "$(cd "$folder" && pwd)" "$prefix/dosdevices/$letter:"
  $wine reg add 'HKLM\Software\Wine\Drives' /v "$letter:" /d "$type" /f </dev/null >/dev/null 2>&1
done
# The drive manager reads the types when it starts.
$server -k </dev/null >/dev/null 2>&1
$server -w </dev/null >/dev/null 2>&1
exit 0
