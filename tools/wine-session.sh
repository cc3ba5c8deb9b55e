#!/usr/bin/env bash
# wine-session.sh BUILDDIR COMMAND...: runs COMMAND with one persistent
# wineserver for the project's prefix, and stops the server afterwards.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$here/build/wineprefix}
export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
shift
wine=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver64

if [ ! -f "$WINEPREFIX/.tallymond-ready" ]; then
  echo "creating Wine prefix $WINEPREFIX" >&2
  rm -rf "$WINEPREFIX"; mkdir -p "$WINEPREFIX"
  $wine wineboot --init </dev/null >/dev/null 2>&1
  # Headless: without this, window creation fails and waits can hang.
  $wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
  $server -w
  touch "$WINEPREFIX/.tallymond-ready"
fi

# The server and Wine's services keep the first program's stdio open, so
# start them detached from any pipe before the real command runs.
$server -p </dev/null >/dev/null 2>&1
$wine cmd /c exit </dev/null >/dev/null 2>&1
"$@"; rc=$?
$server -k </dev/null >/dev/null 2>&1
$server -w </dev/null >/dev/null 2>&1
exit $rc
