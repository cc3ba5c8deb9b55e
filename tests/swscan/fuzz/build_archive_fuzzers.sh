#!/bin/sh
# Builds one libFuzzer binary per archive lister into $1 (default build/fuzz).
# Run e.g.: build/fuzz/arcfuzz-zip -max_total_time=600 -max_len=8192 corpus-zip/
set -e
root=$(cd "$(dirname "$0")/../../.." && pwd)
out=${1:-$root/build/fuzz}
mkdir -p "$out"
srcs="$root/scanner/swscan/ArchiveInput.cpp $root/scanner/swscan/QSEDirSearchARC.cpp
      $root/scanner/swscan/QSEDirSearchBasic.cpp $root/scanner/swscan/ffAttribFlags.cpp
      $root/scanner/swscan/FileIdentify.cpp $root/scanner/core/ScanLogger.cpp $root/scanner/core/MessageText.cpp"
for pair in arj:1 zip:2 arc:4 lzh:6 tar:8 gz:12 cab:14; do
    name=${pair%%:*}
    type=${pair##*:}
    clang++ -std=c++20 -g -O1 -Wno-ignored-attributes -fsanitize=fuzzer,address,undefined -DFUZZ_ARC_TYPE=$type \
        -I"$root/scanner" $(wx-config --cxxflags base) \
        "$root/tests/swscan/fuzz/ArchiveListFuzz.cpp" $srcs \
        $(wx-config --libs base) -lz -o "$out/arcfuzz-$name"
done
