#!/usr/bin/env bash
# Runs one 32-bit Windows program under 32-bit Wine (emulated by
# qemu-i386-static) in a prefix made by tools/wine32-session.sh (default:
# the pure 32-bit one, build/wineprefix32).
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/tools/wine32/env.sh" || exit 1
export WINEPREFIX=${WINEPREFIX:-$here/build/wineprefix32}
exec "$WINE32" "$@"
