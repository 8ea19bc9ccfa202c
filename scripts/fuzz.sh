#!/usr/bin/env bash
# Builds the libFuzzer targets under fuzz/ with clang (address and undefined
# behaviour sanitizers) in the folder $1, compiling only the sources each
# target needs, then:
#   1. replays every saved crash under fuzz/regressions/<target>/ (each must
#      now pass);
#   2. fuzzes each target for FUZZ_SECONDS (default 60), starting from the
#      seeds under fuzz/seeds/<target>/ and the corpus kept in $1/corpus.
# New crashes are written to $1/findings/; the exit status is 1 if any.
set -euo pipefail

readonly ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
readonly BUILD="${1:?usage: fuzz.sh BUILD_DIR}"
readonly SECONDS_PER_TARGET="${FUZZ_SECONDS:-60}"

# libsodium, from the same pinned sources as the CMake builds (fetched there
# by scripts/fetch-sources.sh when missing): linked into every target, as the
# platform layer's shared files use it. Compiled without sanitizers or
# coverage: third-party code, not what is fuzzed; with the defines that
# cmake/third_party.cmake gives it on Linux.
readonly SODIUM="$ROOT/third_party/libsodium"
[[ -f $SODIUM/include/sodium.h ]] || bash "$ROOT/scripts/fetch-sources.sh" >&2

# What each target is built from, besides fuzz/<target>.cpp.
readonly PLATFORM_SOURCES="src/platform/*.cpp src/platform/posix/crypto.cpp src/platform/posix/system.cpp"
readonly ELECTION_SOURCES="src/election/*.cpp $PLATFORM_SOURCES"
declare -A SOURCES=(
  [body_fuzz]="$ELECTION_SOURCES"
  [roll_fuzz]="$ELECTION_SOURCES"
  # The transport's routing alone: it knows nothing of the election.
  [channels_fuzz]="src/auth/channels.cpp $PLATFORM_SOURCES"
  [path_fuzz]="src/http/router.cpp src/http/web.cpp src/http/http.cpp src/http/reply.cpp src/http/gzip.cpp src/http/json_writer.cpp $PLATFORM_SOURCES"
)
declare -A LIBS=(
  [body_fuzz]="-lutf8proc -lcrypto"
  [roll_fuzz]="-lutf8proc -lcrypto"
  [path_fuzz]="-lcrypto -lz"
  [channels_fuzz]="-lcrypto"
)
# Inputs longer than this are rarely more interesting and slow every run.
declare -A MAX_LEN=([body_fuzz]=16384 [roll_fuzz]=4096 [path_fuzz]=1024 [channels_fuzz]=2048)

mkdir -p "$BUILD"
BUILD_ABS="$(cd "$BUILD" && pwd)"

# One ninja file, so that a second run rebuilds only what changed.
write_ninja() {
  local sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
  # The same warnings as the CMake build's own targets, errors here too.
  local warnings="-Wall -Wextra -Wno-unused-parameter -Werror"
  {
    echo "cxxflags = -std=c++20 -O1 -g -fno-omit-frame-pointer $warnings $sanitize -fsanitize=fuzzer-no-link -I$ROOT/src -DSODIUM_STATIC -isystem $SODIUM/include"
    echo "cflags = -O2 -w -DSODIUM_STATIC -DHAVE_TI_MODE -DHAVE_EXPLICIT_BZERO -I$SODIUM/include -I$SODIUM/include/sodium"
    echo "ldflags = -fsanitize=fuzzer $sanitize"
    echo "rule cxx"
    echo "  command = clang++ \$cxxflags -MMD -MF \$out.d -c \$in -o \$out"
    echo "  depfile = \$out.d"
    echo "  deps = gcc"
    echo "rule cc"
    echo "  command = clang \$cflags -MMD -MF \$out.d -c \$in -o \$out"
    echo "  depfile = \$out.d"
    echo "  deps = gcc"
    echo "rule archive"
    echo "  command = rm -f \$out && ar rcs \$out \$in"
    echo "rule link"
    echo "  command = clang++ \$ldflags \$in -o \$out \$libs"
    local target source object objects sodium_objects=""
    while IFS= read -r source; do
      object="obj/sodium/${source%.c}.o"
      sodium_objects+=" $object"
      echo "build $object: cc $SODIUM/$source"
    done < <(cd "$SODIUM" && find . -name '*.c' | sed 's|^\./||' | sort)
    echo "build libsodium.a: archive$sodium_objects"
    declare -A compiled=()
    for target in "${!SOURCES[@]}"; do
      objects="obj/fuzz/$target.o"
      echo "build obj/fuzz/$target.o: cxx $ROOT/fuzz/$target.cpp"
      for source in $(cd "$ROOT" && echo ${SOURCES[$target]}); do
        object="obj/${source%.cpp}.o"
        objects+=" $object"
        if [[ -z "${compiled[$object]:-}" ]]; then
          echo "build $object: cxx $ROOT/$source"
          compiled[$object]=1
        fi
      done
      echo "build $target: link $objects libsodium.a"
      echo "  libs = ${LIBS[$target]}"
    done
  } >"$BUILD_ABS/build.ninja.new"
  # Rewritten only when it changed, so that ninja keeps its state.
  if ! cmp -s "$BUILD_ABS/build.ninja.new" "$BUILD_ABS/build.ninja"; then
    mv "$BUILD_ABS/build.ninja.new" "$BUILD_ABS/build.ninja"
  else
    rm "$BUILD_ABS/build.ninja.new"
  fi
}

# Runs the saved crashes of $1 once each; they must all pass now.
replay_regressions() {
  local target=$1
  shopt -s nullglob
  local cases=("$ROOT/fuzz/regressions/$target"/*)
  shopt -u nullglob
  ((${#cases[@]} == 0)) && return 0
  "$BUILD_ABS/$target" -runs=1 "${cases[@]}" >"$BUILD_ABS/logs/$target-regressions.log" 2>&1 || {
    tail -n 40 "$BUILD_ABS/logs/$target-regressions.log"
    return 1
  }
  echo "  ${#cases[@]} saved crash input(s) replayed: all pass"
}

fuzz_target() {
  local target=$1
  local corpus="$BUILD_ABS/corpus/$target"
  local log="$BUILD_ABS/logs/$target.log"
  mkdir -p "$corpus"
  local seeds=()
  [[ -d "$ROOT/fuzz/seeds/$target" ]] && seeds=("$ROOT/fuzz/seeds/$target")
  local dictionary=()
  [[ -f "$ROOT/fuzz/$target.dict" ]] && dictionary=("-dict=$ROOT/fuzz/$target.dict")
  if "$BUILD_ABS/$target" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 \
    -rss_limit_mb=2048 -max_len="${MAX_LEN[$target]}" -print_final_stats=1 \
    "${dictionary[@]}" -artifact_prefix="$BUILD_ABS/findings/$target-" \
    "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    echo "  $(grep -m1 -o 'Done [0-9]* runs in [0-9]* second(s)' "$log"), corpus $(ls "$corpus" | wc -l) inputs"
  else
    tail -n 60 "$log"
    echo "  CRASH: input saved under $BUILD_ABS/findings/ (log: $log)"
    return 1
  fi
}

write_ninja
ninja -C "$BUILD_ABS" >/dev/null
mkdir -p "$BUILD_ABS/findings" "$BUILD_ABS/logs"
failed=()
for target in $(printf '%s\n' "${!SOURCES[@]}" | sort); do
  printf '\n=== %s (%ss)\n' "$target" "$SECONDS_PER_TARGET"
  replay_regressions "$target" || failed+=("$target (regressions)")
  fuzz_target "$target" || failed+=("$target")
done
if ((${#failed[@]})); then
  printf '\nFuzzing FAILED: %s\n' "${failed[@]}" >&2
  exit 1
fi
