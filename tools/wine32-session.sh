#!/usr/bin/env bash
# wine32-session.sh win32|wow64 COMMAND...: runs COMMAND with one persistent
# wineserver for a 32-bit prefix, made first if needed, and stops the server
# afterwards. win32 (build/wineprefix32) is a pure 32-bit prefix, where the
# 32-bit program takes its 32-bit-only path (driver, helper); wow64
# (build/wineprefix32-wow64) runs it as 64-bit Windows does. WINEPREFIX
# overrides the folder. Programs run through tools/wine32-run.sh.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-}; shift
case "$kind" in
  win32) default="$here/build/wineprefix32"; arch=win32 ;;
  wow64) default="$here/build/wineprefix32-wow64"; arch=win64 ;;
  *) echo "usage: $0 win32|wow64 COMMAND..." >&2; exit 2 ;;
esac
source "$here/tools/wine32/env.sh" || exit 1
# The lines tools/check_scan32.py looks for around the server's output.
SERVER_STARTED="wine32-session.sh: server started for"
SERVER_STOPPED="wine32-session.sh: server stopped"
export WINEPREFIX=${WINEPREFIX:-$default}
"$here/tools/wine32/make-prefix.sh" "$arch" "$WINEPREFIX" || exit 1

# As tools/wine-session.sh: the server and Wine's services keep the first
# program's stdio open, so start them detached before the real command.
# WINE32_SYSTEM_LOG names a file for the trace of Wine's services and device
# hosts (channels WINE32_SYSTEM_DEBUG), which they inherit from that program;
# WINE32_SERVER_LOG one for what the server itself writes, between a line
# saying this session started the server for WINEPREFIX and one saying it
# stopped it: a log without both was not written by this session's server,
# or not to the end.
server_log=${WINE32_SERVER_LOG:-/dev/null}
[ "$server_log" = /dev/null ] || : >"$server_log"
# Appending: the session's lines and the server's own go into one file.
$WINE32_SERVER -p </dev/null >/dev/null 2>>"$server_log"; started=$?
if [ $started -eq 0 ]; then
  echo "$SERVER_STARTED $WINEPREFIX" >>"$server_log"
else
  # 2: a server of this prefix was already running; its output goes elsewhere.
  echo "wine32-session.sh: no server started for $WINEPREFIX (exit $started)" >>"$server_log"
fi
if [ -n "${WINE32_SYSTEM_LOG:-}" ]; then
  WINEDEBUG=${WINE32_SYSTEM_DEBUG:-+service,+ntoskrnl} "$WINE32" cmd /c exit </dev/null >/dev/null 2>"$WINE32_SYSTEM_LOG"
else
  "$WINE32" cmd /c exit </dev/null >/dev/null 2>&1
fi
"$@"; rc=$?
$WINE32_SERVER -k </dev/null >/dev/null 2>&1; killed=$?
$WINE32_SERVER -w </dev/null >/dev/null 2>&1
# Only a server that lived to the end is stopped here.
[ $started -eq 0 ] && [ $killed -eq 0 ] && echo "$SERVER_STOPPED" >>"$server_log"
exit $rc
