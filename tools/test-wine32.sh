#!/usr/bin/env bash
# test-wine32.sh BUILDDIR: the 32-bit program's tests under emulated 32-bit
# Wine: its checked real scans (tools/check-scan32.sh), then BUILDDIR's test
# programs in the pure 32-bit prefix and its registry-view tests in a WoW64
# one. Exits 1 when any failed.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build/win32}" && pwd)
jobs=${JOBS:-2}
start=$(date +%s)
"$here/tools/check-scan32.sh" "$build"; scans=$?
echo "32-bit scans: $(( $(date +%s) - start )) s"
start=$(date +%s)
"$here/tools/wine32-session.sh" win32 ctest --test-dir "$build" -j "$jobs" --output-on-failure; tests=$?
echo "32-bit test programs: $(( $(date +%s) - start )) s"
# The registry views and the version record of a 32-bit program under WOW64,
# which a pure 32-bit prefix does not have.
start=$(date +%s)
"$here/tools/wine32-session.sh" wow64 "$here/tools/wine32-run.sh" "$build/tests/tm_core_tests.exe" \
  '--gtest_filter=RegistryTest.*:WindowsVersion.*'; wow64=$?
echo "32-bit registry and version tests under WOW64: $(( $(date +%s) - start )) s"
# The SMBIOS sources of a 32-bit program under WOW64: the firmware table,
# which a pure 32-bit prefix never reaches.
start=$(date +%s)
"$here/tools/wine32-session.sh" wow64 "$here/tools/wine32-run.sh" "$build/tests/tm_detect_tests.exe" \
  '--gtest_filter=SmbiosSourcesWin.*'; smbios=$?
echo "32-bit SMBIOS source tests under WOW64: $(( $(date +%s) - start )) s"
[ $scans -eq 0 ] && [ $tests -eq 0 ] && [ $wow64 -eq 0 ] && [ $smbios -eq 0 ]
