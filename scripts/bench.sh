#!/usr/bin/env bash
# Adds the benchmarks under bench/ to the build in $1, builds them and runs
# each one. The build type stays the optimised one of that folder.
set -euo pipefail

readonly BUILD="${1:?usage: bench.sh BUILD_DIR}"
cmake -S "$(dirname "${BASH_SOURCE[0]}")/.." -B "$BUILD" -DPELMORA_BENCH=ON >/dev/null
ninja -C "$BUILD"

shopt -s nullglob
benches=("$BUILD"/*_bench)
if ((${#benches[@]} == 0)); then
  echo "No benchmarks yet (bench/*_bench.cpp)."
  exit 0
fi
for bench in "${benches[@]}"; do
  printf '\n=== %s\n' "$(basename "$bench")"
  "$bench" --benchmark_counters_tabular=true
done
