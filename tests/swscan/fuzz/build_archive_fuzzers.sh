#!/usr/bin/env bash
# Builds one libFuzzer binary per archive lister into OUTDIR (default build/fuzz):
#   tests/swscan/fuzz/build_archive_fuzzers.sh OUTDIR
# then e.g. TZ=UTC0 OUTDIR/arcfuzz-zip -max_total_time=600 -max_len=16384 CORPUS
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
out=${1:-$root/build/fuzz}
mkdir -p "$out/obj"
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
       -Wno-ignored-attributes -I"$root/scanner" $(wx-config --cxxflags base))
objs=()
for src in swscan/ArchiveInput swscan/QSEDirSearchARC swscan/QSEDirSearchBasic swscan/ffAttribBits \
           swscan/FileIdentify core/BitSet core/GZipFileInputStream core/ScanLogger core/MessageText; do
    obj="$out/obj/$(basename "$src").o"
    clang++ "${flags[@]}" -c "$root/scanner/$src.cpp" -o "$obj" &
    objs+=("$obj")
done
wait
for pair in arj:1 zip:2 arc:4 lzh:6 tar:8 gz:12 cab:14; do
    name=${pair%%:*}
    clang++ "${flags[@]}" -fsanitize=fuzzer -DFUZZ_ARC_TYPE=${pair##*:} "$root/tests/swscan/fuzz/ArchiveListFuzz.cpp" \
        "${objs[@]}" $(wx-config --libs base) -lz -o "$out/arcfuzz-$name" &
done
wait
ls "$out"/arcfuzz-*
