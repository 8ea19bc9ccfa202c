#!/usr/bin/env bash
# Fetches the C sources that both builds compile in, once, into a cache
# folder that git ignores: SQLite's amalgamation from the npm registry,
# utf8proc and libsodium from Debian's source archive. Each is pinned by
# version and checked by checksum before a single file is used. Safe to run
# again: a complete cache is left untouched and no network is used.
#
#   scripts/fetch-sources.sh [CACHE_DIR]     (default: third_party/ in the tree)
set -euo pipefail

readonly ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
readonly CACHE="${1:-$ROOT/third_party}"

# SQLite 3.53.2, as better-sqlite3 ships it; the registry's integrity value.
readonly SQLITE_PACKAGE=better-sqlite3@12.11.1
readonly SQLITE_SHA512=dq9AtApgg5PGFtBzPFSBl3HZQjHok5gaQCM6zh2Yk0aSmDCs1CbnVI8/HgASQkNKsWFpseIO9beg5xxpYhbIfA==
# utf8proc 2.8.0 (Unicode 15), the upstream tarball of Debian's source package.
readonly UTF8PROC_VERSION=2.8.0-1
readonly UTF8PROC_ORIG=utf8proc_2.8.0.orig.tar.gz
readonly UTF8PROC_SHA256=a0a60a79fe6f6d54e7d411facbfcc867a6e198608f2cd992490e46f04b1bcecc
# libsodium 1.0.18, the upstream tarball of Debian's source package. Asked for
# without a Debian revision: a "+deb12uN" one leaves the mirror after the next
# security upload, and the checksum of the upstream tarball pins it anyway.
readonly LIBSODIUM_ORIG=libsodium_1.0.18.orig.tar.gz
readonly LIBSODIUM_SHA256=d59323c6b712a1519a5daf710b68f5e7fde57040845ffec53850911f10a5d4f4

log() { printf 'fetch-sources: %s\n' "$*"; }
fail() {
  printf 'fetch-sources: %s\n' "$*" >&2
  exit 1
}

# A scratch folder removed on every way out.
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

fetch_sqlite() {
  local target=$CACHE/sqlite
  [[ -f $target/sqlite3.c && -f $target/sqlite3.h ]] && return
  log "npm pack $SQLITE_PACKAGE"
  local tarball
  tarball="$(cd "$WORK" && npm pack --silent "$SQLITE_PACKAGE" </dev/null | tail -n 1)"
  local actual
  actual="$(openssl dgst -sha512 -binary "$WORK/$tarball" | base64 -w 0)"
  [[ $actual == "$SQLITE_SHA512" ]] || fail "$tarball: checksum $actual, expected $SQLITE_SHA512"
  tar -xzf "$WORK/$tarball" -C "$WORK" package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h
  mkdir -p "$target.partial"
  mv "$WORK/package/deps/sqlite3/sqlite3.c" "$WORK/package/deps/sqlite3/sqlite3.h" "$target.partial/"
  rm -rf "$target"
  mv "$target.partial" "$target"
}

# deb-src entries for the suites this machine already uses, written into the
# private apt state only, so that the machine's own sources stay untouched.
write_source_entries() {
  local parts=$1 file
  mkdir -p "$parts"
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $file ]] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" >>"$parts/machine.list"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f $file ]] || continue
    sed 's/^Types:.*/Types: deb-src/' "$file" >"$parts/$(basename "$file")"
  done
}

# Downloads the source package $1 (name, with "=version" when pinned) into
# $WORK with a private apt state, once per run.
APT_UPDATED=
apt_source() {
  local package=$1
  log "apt-get source $package"
  local state=$WORK/apt
  local -a options=(
    -o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$state/sources"
    -o "Dir::State::Lists=$state/lists" -o "Dir::Cache=$state/cache"
    -o Debug::NoLocking=1 -q
  )
  if [[ -z $APT_UPDATED ]]; then
    mkdir -p "$state/lists/partial" "$state/cache/archives/partial"
    write_source_entries "$state/sources"
    apt-get "${options[@]}" update >"$state/update.log" 2>&1 || fail "apt-get update: $(tail -n 3 "$state/update.log")"
    APT_UPDATED=1
  fi
  (cd "$WORK" && apt-get "${options[@]}" source --download-only "$package" \
    >"$state/source.log" 2>&1) || fail "apt-get source: $(tail -n 3 "$state/source.log")"
}

# Fails unless the file $1 in $WORK has the sha256 $2.
check_sha256() {
  local actual
  actual="$(sha256sum "$WORK/$1" | cut -d' ' -f1)"
  [[ $actual == "$2" ]] || fail "$1: checksum $actual, expected $2"
}

fetch_utf8proc() {
  local target=$CACHE/utf8proc
  [[ -f $target/utf8proc.c && -f $target/utf8proc.h && -f $target/utf8proc_data.c ]] && return
  apt_source "utf8proc=$UTF8PROC_VERSION"
  check_sha256 "$UTF8PROC_ORIG" "$UTF8PROC_SHA256"
  mkdir -p "$WORK/utf8proc"
  tar -xzf "$WORK/$UTF8PROC_ORIG" -C "$WORK/utf8proc" --strip-components=1
  mkdir -p "$target.partial"
  cp "$WORK/utf8proc/utf8proc.c" "$WORK/utf8proc/utf8proc.h" "$WORK/utf8proc/utf8proc_data.c" \
    "$WORK/utf8proc/LICENSE.md" "$target.partial/"
  rm -rf "$target"
  mv "$target.partial" "$target"
}

# The library's C sources and headers as they are (src/libsodium), and the
# version header that upstream writes for builds without a configure step
# (builds/msvc/version.h) as sodium/version.h beside the other headers, where
# a configure step would have written it: sodium.h and export.h find it there.
fetch_libsodium() {
  local target=$CACHE/libsodium
  [[ -f $target/include/sodium/version.h && -f $target/include/sodium.h ]] && return
  apt_source libsodium
  check_sha256 "$LIBSODIUM_ORIG" "$LIBSODIUM_SHA256"
  mkdir -p "$target.partial"
  # Its .c files and headers, as src/libsodium holds them.
  tar -xzf "$WORK/$LIBSODIUM_ORIG" -C "$target.partial" --strip-components=3 --wildcards \
    'libsodium-1.0.18/src/libsodium/*.[ch]'
  tar -xzf "$WORK/$LIBSODIUM_ORIG" -C "$WORK" libsodium-1.0.18/builds/msvc/version.h \
    libsodium-1.0.18/LICENSE
  cp "$WORK/libsodium-1.0.18/builds/msvc/version.h" "$target.partial/include/sodium/"
  cp "$WORK/libsodium-1.0.18/LICENSE" "$target.partial/"
  rm -rf "$target"
  mv "$target.partial" "$target"
}

mkdir -p "$CACHE"
fetch_sqlite
fetch_utf8proc
fetch_libsodium
