#!/usr/bin/env bash
# Builds the stream and masking benchmarks optimised, without sanitizers.
#   tests/core/bench/build.sh [OUTDIR]    (default build/bench); run OUTDIR/stream_bench [MB] [elements] [folder]
#   or OUTDIR/mask_bench [LOGINS] [MB]
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
out=${1:-$root/build/bench}
mkdir -p "$out"
core=$root/scanner/core
read -r -a wxflags <<< "$(wx-config --cxxflags base,xml)"
read -r -a wxlibs <<< "$(wx-config --libs base,xml)"
g++ -std=c++20 -O2 -DNDEBUG -I "$root/scanner" "${wxflags[@]}" "$root/tests/core/bench/StreamBench.cpp" \
  "$core/Crc16.cpp" "$core/QSEStream.cpp" "$core/QSEFileStream.cpp" "$core/QSEGoodCompressor.cpp" \
  "$core/QSECompressedStream.cpp" "$core/BasicXmlWriter.cpp" "$core/ScanLogger.cpp" "$core/MessageText.cpp" \
  "${wxlibs[@]}" -lz -o "$out/stream_bench"
g++ -std=c++20 -O2 -DNDEBUG -I "$root/scanner" "${wxflags[@]}" "$root/tests/core/bench/MaskBench.cpp" \
  "$core/Credentials.cpp" "$core/CodePage.cpp" "$core/CommandLineArguments.cpp" "$core/GuardedMutex.cpp" \
  "$core/TextHelpers.cpp" "$core/PathHelpers.cpp" "$core/ScanLogger.cpp" "$core/MessageText.cpp" \
  "${wxlibs[@]}" -lz -o "$out/mask_bench"
