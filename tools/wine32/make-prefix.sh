#!/usr/bin/env bash
# make-prefix.sh win32|win64 PREFIX: a headless prefix for 32-bit Wine, made
# once (the environment of tools/wine32/env.sh must be set). win64 is a WoW64
# prefix, made by the 64-bit wineboot from the i386 DLLs.
set -uo pipefail
arch=$1 prefix=$2
[ -f "$prefix/.tallymond-ready" ] && exit 0
here=$(cd "$(dirname "$0")" && pwd)
source "$here/env.sh" || exit 1
echo "creating 32-bit Wine prefix $prefix ($arch)" >&2
rm -rf "$prefix"; mkdir -p "$prefix"
export WINEPREFIX=$prefix WINEARCH=$arch
if [ "$arch" = win64 ]; then boot=$WINE32_WOW64; else boot=$WINE32; fi
"$boot" wineboot --init </dev/null >/dev/null 2>&1
# Headless: without this, window creation fails and waits can hang.
"$WINE32" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1 || exit 1
# No debugger on a crash even when run without this environment.
"$WINE32" reg add 'HKCU\Software\Wine\DllOverrides' /v winedbg.exe /d '' /f </dev/null >/dev/null 2>&1 || exit 1
"$WINE32_SERVER" -w
touch "$prefix/.tallymond-ready"
