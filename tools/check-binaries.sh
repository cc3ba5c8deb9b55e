#!/usr/bin/env bash
# The deliverables must be programs of the right architecture: the two
# scanners, the driver (a native image that imports only those functions of
# the kernel and the HAL that 32-bit XP SP3 exports) and the 16-bit helper
# inside the 32-bit scanner.
set -euo pipefail
b=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
check() { # file pattern
  local out; out=$(file -b "$1")
  if [[ "$out" != $2 ]]; then echo "unexpected binary type for $1: $out" >&2; exit 1; fi
}
check "$b/win32/scanner/app/tallymond.exe" "PE32 executable (console) Intel 80386*"
check "$b/win64/scanner/app/tallymond.exe" "PE32+ executable (console) x86-64*"
check "$b/win32/driver/morvik.sys" "PE32 executable (native) Intel 80386*"
# The distribution's python carries pefile (tools/setup.sh installs it).
py=python3
"$py" -c 'import pefile' 2>/dev/null || py=/usr/bin/python3
"$py" "$here/check_binaries.py" --driver "$b/win32/driver/morvik.sys" --helper-in "$b/win32/scanner/app/tallymond.exe"
# The 32-bit scanner must start on 32-bit Windows XP SP3.
"$py" "$here/check_xp_imports.py" "$b/win32/scanner/app/tallymond.exe"
