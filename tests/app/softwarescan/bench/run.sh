#!/usr/bin/env bash
# Builds the walk's benchmark without sanitizers (build/bench-walk) and runs
# it on FILES files (default 100000); with COUNT=1 under callgrind, printing
# the instructions of the walk's steps, which the machine's load does not
# change.   tests/app/softwarescan/bench/run.sh [FILES]
set -euo pipefail
root=$(cd "$(dirname "$0")/../../../.." && pwd)
out=$root/build/bench-walk
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLYMOND_SANITIZE=OFF > /dev/null
cmake --build "$out" --target tm_walk_bench > /dev/null
bench=$out/tests/tm_walk_bench
if [ "${COUNT:-0}" = 1 ]; then
  valgrind --tool=callgrind --callgrind-out-file="$out/walk.callgrind" "$bench" "${1:-100000}"
  callgrind_annotate --inclusive=yes "$out/walk.callgrind" | grep -m1 'CQSESoftwareScanStatus::ScanFile()'
else
  "$bench" "${1:-100000}"
fi
