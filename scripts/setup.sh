#!/usr/bin/env bash
# Installs what building and testing Pelmora needs on Debian 12, and nothing
# more: apt packages only when they are absent, the front end's node_modules
# only when missing or older than its lock file. Safe to run again and again;
# a machine that has everything is left untouched and no network is used.
set -euo pipefail

readonly ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
readonly FRONTEND="$ROOT/frontend"

# SQLite, utf8proc and libsodium are compiled from sources that
# scripts/fetch-sources.sh fetches (dpkg-dev for apt-get source); pelmora.exe
# is cross-built with MinGW-w64 and tested under Wine (wine64 holds the 64-bit
# loader). The browser tests run Chromium, Firefox ESR and WebKitGTK's
# MiniBrowser (it comes with its WebDriver) on a virtual display, drawing with
# Mesa, and record their test network with tcpdump.
readonly APT_PACKAGES=(
  g++ cmake ninja-build pkg-config dpkg-dev
  sqlite3 libboost-dev nlohmann-json3-dev libssl-dev libutf8proc-dev zlib1g-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  g++-mingw-w64-x86-64-posix wine wine64 libz-mingw-w64-dev
  chromium firefox-esr webkit2gtk-driver xvfb libgl1-mesa-dri
  iproute2 tcpdump clang libclang-rt-14-dev
  zip binutils debootstrap curl
)

log() { printf 'setup: %s\n' "$*"; }

is_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# Runs a command as root: directly when we are root, else through sudo.
as_root() {
  if [[ $(id -u) -eq 0 ]]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    log "hace falta ser root para instalar paquetes: $*" >&2
    exit 1
  fi
}

missing_apt_packages() {
  local package
  for package in "${APT_PACKAGES[@]}"; do
    is_installed "$package" || printf '%s\n' "$package"
  done
  # Node and npm may come from elsewhere than Debian (NodeSource ships npm
  # inside its nodejs package): installing Debian's would downgrade them, so
  # they are asked for only when the commands themselves are missing.
  command -v node >/dev/null || printf '%s\n' nodejs
  command -v npm >/dev/null || printf '%s\n' npm
}

install_apt_packages() {
  local -a missing
  mapfile -t missing < <(missing_apt_packages)
  if [[ ${#missing[@]} -eq 0 ]]; then
    return
  fi
  log "instalando ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update -q </dev/null
  as_root apt-get install -y -q "${missing[@]}" </dev/null
}

node_modules_stale() {
  local marker="$FRONTEND/node_modules/.package-lock.json"
  [[ ! -f $marker || $FRONTEND/package-lock.json -nt $marker ]]
}

install_node_modules() {
  if ! node_modules_stale; then
    return
  fi
  log "npm ci en frontend/"
  (cd "$FRONTEND" && npm ci --no-audit --no-fund </dev/null)
  # npm ci keeps the lock file's time; mark the install as newer so that
  # the next run sees it as current.
  touch "$FRONTEND/node_modules/.package-lock.json"
}

install_apt_packages
install_node_modules
