#!/usr/bin/env bash
# Adds the benchmarks under bench/ to the build in $1, builds them and runs:
#   1. each micro-benchmark bench/*_bench.cpp;
#   2. the election-day load driver (bench/load), which prints one Markdown
#      table and writes it with the storm chart to bench/results/;
#   3. the crash-safety test with CRASH_ROUNDS rounds (default 50).
# The build type stays the optimised one of that folder.
set -euo pipefail

readonly ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
readonly BUILD="${1:?usage: bench.sh BUILD_DIR}"
cmake -S "$ROOT" -B "$BUILD" -DPELMORA_BENCH=ON >/dev/null
ninja -C "$BUILD"

shopt -s nullglob
for bench in "$BUILD"/*_bench; do
  printf '\n=== %s\n' "$(basename "$bench")"
  "$bench" --benchmark_counters_tabular=true
done

printf '\n=== election day (pelmora_load)\n'
"$BUILD/pelmora_load" --results "$ROOT/bench/results"

printf '\n=== crash safety, %s rounds\n' "${CRASH_ROUNDS:-50}"
PELMORA_CRASH_ROUNDS="${CRASH_ROUNDS:-50}" PELMORA_BINARY="$BUILD/pelmora" \
  "$BUILD/test_program" --gtest_filter='CrashTest.*' --gtest_brief=1
