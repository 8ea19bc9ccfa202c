#!/usr/bin/env bash
# Runs every test suite against the build in $1 (already built with the front
# end embedded): the C++ tests through ctest (with the end-to-end tests also
# against pelmora.exe under Wine when the build was configured with
# PELMORA_WINDOWS_BINARY), the Windows unit tests of the build in $2 (if
# given) under Wine, then the front end's type check, unit tests and browser
# suite. Every suite runs even when an earlier one
# fails, so that one run shows all failures; the exit status is 1 if any did.
set -uo pipefail

readonly BUILD="$(cd "${1:?usage: test.sh BUILD_DIR [WINDOWS_BUILD_DIR]}" && pwd)"
readonly WINDOWS_BUILD="${2:-}"
readonly FRONTEND="$(cd "$(dirname "${BASH_SOURCE[0]}")/../frontend" && pwd)"
failed=()

run_suite() {
  local name=$1
  shift
  printf '\n=== %s\n' "$name"
  if ! "$@"; then
    failed+=("$name")
  fi
}

run_suite "C++ (ctest)" ctest --test-dir "$BUILD" --output-on-failure --no-tests=ignore --timeout 300
if [[ -n $WINDOWS_BUILD ]]; then
  run_suite "C++ for Windows (ctest, Wine)" ctest --test-dir "$WINDOWS_BUILD" --output-on-failure \
    --no-tests=ignore --timeout 300
fi
cd "$FRONTEND"
run_suite "front end: types" npx --no-install tsc --noEmit
run_suite "front end: unit" npx --no-install vitest run
run_suite "front end: browser" env PELMORA_BINARY="$BUILD/pelmora" \
  npx --no-install vitest run --config vitest.e2e.config.ts
# The libFuzzer targets, 20 s each, built with clang in build-fuzz/.
run_suite "fuzzing" env FUZZ_SECONDS=20 bash "$FRONTEND/../scripts/fuzz.sh" "$FRONTEND/../build-fuzz"

if ((${#failed[@]})); then
  printf '\nFAILED: %s\n' "${failed[@]}" >&2
  exit 1
fi
printf '\nAll suites passed.\n'
