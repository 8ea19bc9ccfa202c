#!/usr/bin/env bash
# Writes the release archives into dist/:
#   pelmora-VERSION-windows-x86_64.zip    pelmora.exe (from make windows) and LEEME.txt
#   pelmora-VERSION-linux-x86_64.tar.gz   pelmora-VERSION/ with the program and LEEME.txt
# VERSION is the one line of the file VERSION. The Linux program is built in
# build-dist/ with the front end embedded, the libraries linked in and the
# flags of the tested build (RelWithDebInfo: -O2, asserts off) as a fully
# static program, glibc included, checked to need no dynamic loader and no
# shared library, then stripped.
#   dist.sh [linux|windows|all]      (all by default)
set -euo pipefail

readonly ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
readonly DIST="$ROOT/dist"
readonly WINDOWS_PROGRAM="$ROOT/build-windows/pelmora.exe"
readonly LINUX_BUILD="$ROOT/build-dist"

log() { printf 'dist: %s\n' "$*"; }
fail() {
  printf 'dist: %s\n' "$*" >&2
  exit 1
}

read_version() {
  local version
  version="$(tr -d '[:space:]' <"$ROOT/VERSION")"
  [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "VERSION must hold X.Y.Z, not '$version'"
  printf '%s' "$version"
}
readonly VERSION="$(read_version)"
# Archive members carry the time of the last commit, so that two runs on
# the same commit give the same members.
readonly STAMP="$(git -C "$ROOT" log -1 --format=%ct 2>/dev/null || date +%s)"

# LEEME.txt with the version filled in; for Windows with CRLF line ends, as
# older versions of Notepad need.
write_leeme() {
  local source=$1 target=$2 line_end=$3
  sed -e "s/@VERSION@/$VERSION/g" -e "s/\$/$line_end/" "$source" >"$target"
  touch -d "@$STAMP" "$target"
}

windows_archive() {
  [[ -f $WINDOWS_PROGRAM ]] || fail "falta $WINDOWS_PROGRAM: ejecuta make windows"
  local stage archive="$DIST/pelmora-$VERSION-windows-x86_64.zip"
  stage="$(mktemp -d)"
  trap 'rm -rf "$stage"' RETURN
  cp "$WINDOWS_PROGRAM" "$stage/pelmora.exe"
  touch -d "@$STAMP" "$stage/pelmora.exe"
  write_leeme "$ROOT/packaging/windows/LEEME.txt" "$stage/LEEME.txt" $'\r'
  rm -f "$archive"
  # -X: no Unix owners or extra times; -j: both files at the top, where
  # «Extraer todo» puts them into one folder named after the archive.
  (cd "$stage" && zip -q -X -j "$archive" pelmora.exe LEEME.txt)
  log "$archive"
}

linux_archive() {
  local launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ROOT}"
  fi
  cmake -S "$ROOT" -B "$LINUX_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPELMORA_EMBED_FRONTEND=ON -DPELMORA_PORTABLE=ON "${launcher[@]}" >/dev/null
  ninja -C "$LINUX_BUILD" pelmora
  bash "$ROOT/scripts/check-portable.sh" "$LINUX_BUILD/pelmora"

  local stage folder="pelmora-$VERSION" archive="$DIST/pelmora-$VERSION-linux-x86_64.tar.gz"
  stage="$(mktemp -d)"
  trap 'rm -rf "$stage"' RETURN
  mkdir "$stage/$folder"
  strip -o "$stage/$folder/pelmora" "$LINUX_BUILD/pelmora"
  write_leeme "$ROOT/packaging/linux/LEEME.txt" "$stage/$folder/LEEME.txt" ''
  touch -d "@$STAMP" "$stage/$folder" "$stage/$folder/pelmora"
  tar -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner -cf - "$folder" |
    gzip -n -9 >"$archive"
  log "$archive"
}

mkdir -p "$DIST"
case "${1:-all}" in
  linux) linux_archive ;;
  windows) windows_archive ;;
  all)
    windows_archive
    linux_archive
    ;;
  *) fail "usage: dist.sh [linux|windows|all]" ;;
esac
