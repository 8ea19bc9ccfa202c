#!/usr/bin/env bash
# scripts/dist-check.sh finds the Debian mirror in whichever apt source files
# a machine has (Debian 12 keeps only the deb822 form), and a command of it
# that fails unchecked says what failed instead of ending without a word.
set -uo pipefail

readonly SCRIPT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts" && pwd)/dist-check.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
expect() {
  local what=$1 wanted=$2 got=$3
  if [[ $got != "$wanted" ]]; then
    printf 'FAILED: %s: wanted "%s", got "%s"\n' "$what" "$wanted" "$got" >&2
    failures=$((failures + 1))
  fi
}

# Each layout in an apt folder of its own; the mirror, and the status.
mirror_in() {
  APT_ETC="$work/$1" bash -c 'source "$1" && debian_mirror; echo "status $?"' _ "$SCRIPT" 2>&1
}

mkdir -p "$work/deb822/sources.list.d"
cat >"$work/deb822/sources.list.d/debian.sources" <<'SOURCES'
# Managed by the installer
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
SOURCES
expect "deb822 only" "$(printf 'http://deb.debian.org/debian\nstatus 0')" "$(mirror_in deb822)"

mkdir -p "$work/one-line/sources.list.d"
cat >"$work/one-line/sources.list" <<'SOURCES'
# deb http://old.example/debian bullseye main
deb [arch=amd64] https://mirror.example/debian/ bookworm main
deb http://security.debian.org/debian-security bookworm-security main
SOURCES
expect "one-line" "$(printf 'https://mirror.example/debian/\nstatus 0')" "$(mirror_in one-line)"

mkdir -p "$work/none"
expect "no source file" "status 0" "$(mirror_in none)"

# A failure nothing checks: named, with its line, on standard error.
said="$(bash -c 'source "$1"; report_failures; tar -xzf "$2/missing.tar.gz" 2>/dev/null; echo after' \
  _ "$SCRIPT" "$work" 2>&1 >/dev/null)"
expect "unchecked failure" "yes" "$([[ $said == "dist-check: FAILED: line "*"tar -xzf"*"(exit status 2)" ]] && echo yes || echo "$said")"

exit $((failures > 0))
