#!/usr/bin/env bash
# Builds the readers' benchmark (optimised, no sanitizers) and runs it over
# Debian's libwine PE files, beside python3-pefile reading the same files'
# version strings in the same run.   tests/swscan/bench/run.sh [FOLDER]
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
dir=${1:-/usr/lib/x86_64-linux-gnu/wine/x86_64-windows}
out=$root/build/bench
mkdir -p "$out"
g++ -std=c++20 -O2 -DNDEBUG -DTM_SOURCE_DIR="\"$root\"" -I"$root/scanner" -I"$root/tests" -I"$root/tests/swscan" \
  $(wx-config --cxxflags base) "$root/tests/swscan/bench/BenchReaders.cpp" "$root"/scanner/swscan/*.cpp \
  "$root"/scanner/core/ScanLogger.cpp "$root"/scanner/core/MessageText.cpp "$root/tests/support/TestSupport.cpp" \
  $(wx-config --libs base) -o "$out/bench_readers"
"$out/bench_readers" "$dir" 5
python=/usr/bin/python3
if ! $python -c 'import pefile' 2>/dev/null; then echo "python3-pefile is missing: no comparison"; exit 0; fi
n=$(find "$dir" -maxdepth 1 -type f | wc -l)
start=$(date +%s.%N)
find "$dir" -maxdepth 1 -type f | sort | $python "$root/tests/swscan/data/pefile_versions.py" > /dev/null
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" -v n="$n" 'BEGIN { t = e - s; printf "python3-pefile versions:  %8.3f s  %10.0f files/s\n", t, n / t }'
