#!/usr/bin/env bash
# Builds every libFuzzer harness with clang in BUILD and fuzzes each for
# SECONDS from its seeds (tools/fuzz-run.sh), JOBS at a time:
#   tools/fuzz.sh [--smoke] BUILD SECONDS
# Crashing inputs land in BUILD/fuzz-out/crashes/<harness>/; exits non-zero
# when a harness does not build or any run failed. --smoke (`make test`):
# without clang and its fuzzer runtime say so and succeed; start every
# harness from its seeds alone, in BUILD/smoke-out, so that the corpus a long
# run grew does not lengthen it.
set -euo pipefail
smoke=0
[ "${1:-}" = --smoke ] && { smoke=1; shift; }
build=$(realpath -m "$1") seconds=$2
jobs=${JOBS:-$(nproc)}
cd "$(dirname "$0")/.."
if ! command -v clang++ >/dev/null || ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
     clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
  echo "fuzz: clang with libFuzzer is missing; the harnesses were not built" >&2
  exit $((1 - smoke))
fi
# A tree configured with the harnesses (the Makefile's sanitizer build) is
# used as it is; any other folder gets a harness-only tree.
if ! grep -qs '^TALLYMOND_FUZZ:BOOL=ON' "$build/CMakeCache.txt"; then
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
    -DTALLYMOND_FUZZ=ON -DTALLYMOND_TESTS=OFF > /dev/null
fi
cmake --build "$build" --target tm_fuzzers -j "$jobs"
export FUZZ_OUT=$build/fuzz-out
if [ $smoke = 1 ]; then
  FUZZ_OUT=$build/smoke-out
  rm -rf "$FUZZ_OUT"
fi
rm -rf "$FUZZ_OUT/results"
status=0
FUZZ_SECONDS=$seconds ctest --test-dir "$build" -L fuzz -j "$jobs" --timeout $((seconds + 300)) \
  --output-on-failure || status=$?
cat "$FUZZ_OUT"/results/*.txt 2>/dev/null || true
[ $status -eq 0 ] || echo "fuzz: a harness failed; its input is in $FUZZ_OUT/crashes/" >&2
exit $status
