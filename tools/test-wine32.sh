#!/usr/bin/env bash
# test-wine32.sh BUILDDIR: the 32-bit program's tests under emulated 32-bit
# Wine: its checked real scans (tools/check-scan32.sh), then BUILDDIR's test
# programs in the pure 32-bit prefix and the tests only a WoW64 prefix can
# run. Every GoogleTest skip is listed (tools/test_skips.py) and
# one not allowed in tests/expected_skips.txt fails. Exits 1 when any failed.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build/win32}" && pwd)
jobs=${JOBS:-2}
start=$(date +%s)
"$here/tools/check-scan32.sh" "$build"; scans=$?
echo "32-bit scans: $(( $(date +%s) - start )) s"
start=$(date +%s)
"$here/tools/wine32-session.sh" win32 ctest --test-dir "$build" -j "$jobs" --output-on-failure; tests=$?
python3 "$here/tools/test_skips.py" win32 "$build/Testing/Temporary/LastTest.log" || tests=1
echo "32-bit test programs: $(( $(date +%s) - start )) s"
# The registry views, the version record, the installed applications and
# the SMBIOS sources (the firmware table) of a 32-bit program under WOW64,
# which a pure 32-bit prefix never reaches: the prefix must be a WoW64 one
# and each filter must select tests.
start=$(date +%s)
logs="$build/wow64-tests"
rm -rf "$logs"; mkdir -p "$logs"
# Measured: 3-12 s each; a hang is stopped.
limit=${WOW64_TEST_TIMEOUT:-300}
"$here/tools/wine32-session.sh" wow64 bash -c '
  run=$1 tests=$2 logs=$3 limit=$4 rc=0
  if ! head -5 "$WINEPREFIX/system.reg" | grep -q "^#arch=win64"; then
    echo "test-wine32.sh: $WINEPREFIX is no WoW64 prefix" >&2; exit 1
  fi
  while read -r name filter; do
    timeout -k 10 "$limit" "$run" "$tests/tm_${name}_tests.exe" "--gtest_filter=$filter" > "$logs/$name.log" 2>&1
    status=$?
    cat "$logs/$name.log"
    case $status in
      0) ;;
      124|137) echo "test-wine32.sh: tm_${name}_tests.exe under WOW64 did not end within $limit s; stopped" >&2; rc=1 ;;
      *) rc=1 ;;
    esac
  done <<LIST
core RegistryTest.*:WindowsVersion.*
detect InstalledAppsWin.EachViewIsReadOnceAndUsageNeedsAWholeRecord:InstalledAppsWin.SqlServerEditionsComeFromBothViews:SmbiosSourcesWin.*
LIST
  exit $rc' _ "$here/tools/wine32-run.sh" "$build/tests" "$logs" "$limit"; wow64=$?
python3 "$here/tools/test_skips.py" --ran wow64 "$logs/core.log" "$logs/detect.log" || wow64=1
echo "32-bit registry-view, version, installed-application and SMBIOS source tests under WOW64: $(( $(date +%s) - start )) s"
[ $scans -eq 0 ] && [ $tests -eq 0 ] && [ $wow64 -eq 0 ]
