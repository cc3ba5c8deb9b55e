#!/usr/bin/env bash
# The two deliverables must be console programs of the right architecture.
set -euo pipefail
b=${1:-build}
check() { # file pattern
  local out; out=$(file -b "$1")
  if [[ "$out" != $2 ]]; then echo "unexpected binary type for $1: $out" >&2; exit 1; fi
}
check "$b/win32/scanner/app/tallymond.exe" "PE32 executable (console) Intel 80386*"
check "$b/win64/scanner/app/tallymond.exe" "PE32+ executable (console) x86-64*"
check "$b/win32/driver/morvik.sys" "PE32 executable (native) Intel 80386*"
