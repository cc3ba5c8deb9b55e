#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang and makes their seed corpora.
#   tests/core/fuzz/build.sh [OUTDIR]    (default build/fuzz)
# Run:  OUTDIR/container_fuzz OUTDIR/corpus/container -max_total_time=300
#       OUTDIR/gzip_fuzz OUTDIR/corpus/gzip -max_total_time=300
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
out=${1:-$root/build/fuzz}
mkdir -p "$out"
core=$root/scanner/core
common=("$core/Crc16.cpp" "$core/QSEStream.cpp" "$core/QSEFileStream.cpp" "$core/QSEGoodCompressor.cpp"
        "$core/QSECompressedStream.cpp" "$core/FileCompressInputStream.cpp" "$core/GZipFileInputStream.cpp"
        "$core/ScanLogger.cpp" "$core/MessageText.cpp")
flags=(-std=c++20 -O1 -g -Wno-ignored-attributes -fsanitize=fuzzer,address,undefined -I "$root/scanner")
read -r -a wxflags <<< "$(wx-config --cxxflags base,xml)"
read -r -a wxlibs <<< "$(wx-config --libs base,xml)"
for h in container:ContainerReader gzip:GZipInput; do
  clang++ "${flags[@]}" "${wxflags[@]}" "$root/tests/core/fuzz/${h#*:}_fuzz.cpp" "${common[@]}" \
    "${wxlibs[@]}" -lz -o "$out/${h%%:*}_fuzz"
done
python3 "$root/tests/core/fuzz/make_seeds.py" "$out/corpus"
