#!/usr/bin/env bash
# Builds the fuzz targets under fuzz/ with clang and libFuzzer in the folder
# $1 (every library instrumented) and runs each for FUZZ_SECONDS (default 60).
# Findings are written to $1/findings/.
set -euo pipefail

readonly ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
readonly BUILD="${1:?usage: fuzz.sh BUILD_DIR}"
readonly SECONDS_PER_TARGET="${FUZZ_SECONDS:-60}"

shopt -s nullglob
sources=("$ROOT"/fuzz/*_fuzz.cpp)
if ((${#sources[@]} == 0)); then
  echo "No fuzz targets yet (fuzz/*_fuzz.cpp)."
  exit 0
fi

CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPELMORA_EMBED_FRONTEND=OFF -DPELMORA_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer" \
  >/dev/null
ninja -C "$BUILD" fuzzers

mkdir -p "$BUILD/findings"
for source in "${sources[@]}"; do
  name=$(basename "$source" .cpp)
  corpus="$BUILD/corpus/$name"
  mkdir -p "$corpus"
  printf '\n=== %s (%ss)\n' "$name" "$SECONDS_PER_TARGET"
  "$BUILD/$name" -max_total_time="$SECONDS_PER_TARGET" \
    -artifact_prefix="$BUILD/findings/$name-" "$corpus"
done
