#!/usr/bin/env bash
# Fuzzes one libFuzzer harness for $FUZZ_SECONDS (default 5) from its seeds:
#   tools/fuzz-run.sh HARNESS SEEDS OUT   ($FUZZ_OUT, when set, replaces OUT)
# New inputs go to OUT/corpus/NAME (SEEDS is only read; it may be missing),
# a crashing input to OUT/crashes/NAME/, the log to OUT/logs/NAME.log and a
# one-line result to OUT/results/NAME.txt. Exits non-zero when the harness
# crashed, hung, ran out of memory or leaked. NAME.options beside the seed
# folder (tests/AREA/fuzz/NAME.options) adds libFuzzer flags, one a line,
# such as -max_len for a harness whose inputs must be large.
set -uo pipefail
harness=$1 seeds=$2 out=${FUZZ_OUT:-$3}
seconds=${FUZZ_SECONDS:-5}
name=$(basename "$harness")
corpus=$out/corpus/$name crashes=$out/crashes/$name log=$out/logs/$name.log
mkdir -p "$corpus" "$crashes" "$out/logs" "$out/results"
dirs=("$corpus")
[ -d "$seeds" ] && dirs+=("$seeds")
flags=()
options=$(dirname "$seeds")/../$name.options
[ -f "$options" ] && mapfile -t flags < <(grep -v -e '^[[:space:]]*#' -e '^[[:space:]]*$' "$options")
# The stack the Windows program reserves for its main thread (2 MB, not
# Linux's 8), so that recursion too deep for it fails here as well.
ulimit -S -s 2048 2>/dev/null
# Archive times are local times: one zone for every run.
TZ=UTC0 "$harness" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$crashes/" "${flags[@]}" "${dirs[@]}" > "$log" 2>&1
rc=$?
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
seedcount=0
[ -d "$seeds" ] && seedcount=$(find "$seeds" -type f | wc -l)
if [ $rc -eq 0 ]; then
  result="$name: ${runs:-0} runs in ${seconds} s from $seedcount seeds, no crash"
else
  found=$(sed -n 's/.*Test unit written to //p' "$log" | tail -n 1)
  result="$name: FAILED (exit $rc) after ${runs:-?} runs; input: ${found:-none written}; log: $log"
  tail -n 40 "$log"
fi
echo "$result" | tee "$out/results/$name.txt"
exit $rc
