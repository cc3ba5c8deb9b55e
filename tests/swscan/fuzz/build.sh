#!/usr/bin/env bash
# Builds the libFuzzer harnesses of the software-scan readers with clang,
# address and undefined-behaviour sanitizers:
#   tests/swscan/fuzz/build.sh OUTDIR
# then e.g. OUTDIR/fuzz_read_version_info -max_total_time=600 CORPUS
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
out=${1:-$root/build/fuzz}
mkdir -p "$out"
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -Wno-ignored-attributes
       -I"$root/scanner" -I"$root/tests/swscan" $(wx-config --cxxflags base))
libs=$(wx-config --libs base)
sources=("$root"/scanner/swscan/*.cpp "$root"/scanner/core/ScanLogger.cpp "$root"/scanner/core/MessageText.cpp)
for h in IdentifyExecutable IdentifyArchive ReadVersionInfo; do
  name=fuzz_$(echo "$h" | sed -E 's/([a-z])([A-Z])/\1_\2/g' | tr 'A-Z' 'a-z')
  clang++ "${flags[@]}" "$root/tests/swscan/fuzz/Fuzz$h.cpp" "${sources[@]}" $libs -o "$out/$name" &
done
wait
ls "$out"/fuzz_*
