#!/usr/bin/env bash
# Starts the program of dist/pelmora-VERSION-linux-x86_64.tar.gz on two
# minimal Debian systems, Debian 11 (glibc 2.31, older than the build's) and
# Debian 12, each debootstrap's minbase (no compiler, no development package,
# none of the libraries the build uses), and checks on each that it prints
# its banner, creates pelmora.db in its working folder, serves the panel and
# creates an administrator who can log in. Each Debian tree is made once in
# build-dist/debian-N and reused. Needs root. Every failure says what failed.
#
# Sourced (by its test), it only defines its functions.
set -Eeuo pipefail

readonly ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Debian release number and its code name.
readonly SYSTEMS=("11 bullseye" "12 bookworm")
# Where apt keeps its sources (the test points it elsewhere).
APT_ETC=${APT_ETC:-/etc/apt}

log() { printf 'dist-check: %s\n' "$*"; }
fail() {
  printf 'dist-check: FAILED: %s\n' "$*" >&2
  exit 1
}

# A command that fails where nothing checks it ends the script under set -e:
# it says which, and where, instead of ending without a word.
report_failures() {
  trap 'fail "line $LINENO: $BASH_COMMAND (exit status $?)"' ERR
}

# The Debian mirror this machine's apt already uses, so that no address is
# written here: the first http(s) address of a .../debian archive in any
# source file there is, one-line ("deb URL suite ...") or deb822 ("URIs:
# URL"). Nothing when there is none.
debian_mirror() {
  local file sources=()
  for file in "$APT_ETC/sources.list" "$APT_ETC"/sources.list.d/*.list \
    "$APT_ETC"/sources.list.d/*.sources; do
    if [[ -f $file ]]; then sources+=("$file"); fi
  done
  ((${#sources[@]})) || return 0
  awk '!/^[[:space:]]*#/ {
         for (i = 1; i <= NF; i++) if ($i ~ /^https?:\/\/.+\/debian\/?$/) { print $i; exit }
       }' "${sources[@]}"
}

# Makes the minimal Debian `codename` in `system` unless it is there.
make_system() {
  local system=$1 codename=$2 mirror
  [[ -x $system/bin/sh ]] && return
  mirror="$(debian_mirror)"
  [[ -n $mirror ]] || fail "no Debian mirror in this machine's apt sources"
  log "debootstrap --variant=minbase $codename from $mirror (a few minutes)"
  rm -rf "$system"
  debootstrap --variant=minbase "$codename" "$system" "$mirror" \
    >"$ROOT/build-dist/debootstrap-$codename.log"
}

# Unpacks a fresh copy of the program, with an empty working folder, into
# `system` and says what that system makes of it.
install_program() {
  local system=$1
  rm -rf "$system/opt/pelmora" "$system/home/docente"
  mkdir -p "$system/opt/pelmora" "$system/home/docente"
  tar -C "$system/opt/pelmora" --strip-components=1 -xzf "$ARCHIVE"
  for library in libsqlite3 libutf8proc libssl libstdc++; do
    if compgen -G "$system/usr/lib/x86_64-linux-gnu/$library.so*" >/dev/null; then
      log "note: the minimal system has $library"
    fi
  done
  log "the system's glibc: $(chroot "$system" /usr/bin/ldd --version | head -n 1 | awk '{ print $NF }')"
  # ldd fails on a program that loads no shared library: its words say so.
  log "its ldd on the program: $(chroot "$system" /usr/bin/ldd /opt/pelmora/pelmora 2>&1 | xargs)"
}

# The program under check and the file of its output, ended and removed on
# every way out.
program=""
output=""
stop_program() {
  if [[ -n $program ]]; then
    kill "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
    program=""
  fi
}

# Starts the program in `system` and checks the banner, the panel and the
# database file, then ends it.
check_program() {
  local system=$1 name=$2 port status session
  : >"$output"
  # A private mount namespace gives the program /proc (for its routes) and
  # takes the mount away when it ends.
  unshare -m --propagation private sh -c '
    mount -t proc proc "$1/proc" &&
    exec chroot "$1" /bin/sh -c "cd /home/docente && exec timeout 60 /opt/pelmora/pelmora"' \
    sh "$system" >"$output" 2>&1 &
  program=$!

  for _ in $(seq 100); do
    [[ $(wc -l <"$output") -ge 10 ]] && break
    kill -0 "$program" 2>/dev/null || fail "on $name the program ended: $(cat "$output")"
    sleep 0.2
  done
  cat "$output"
  port="$(sed -n 's|^     http://localhost:\([0-9]*\)$|\1|p' "$output")"
  [[ -n $port ]] || fail "no banner on $name"

  status=""
  for _ in $(seq 50); do
    status="$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/" || true)"
    [[ $status == 200 ]] && break
    sleep 0.2
  done
  [[ $status == 200 ]] || fail "on $name the panel answered $status"
  session="$(curl -s "http://127.0.0.1:$port/api/session")"
  [[ -f $system/home/docente/pelmora.db ]] || fail "on $name no pelmora.db in the working folder"
  log "panel 200, /api/session: $session, pelmora.db created"

  # The administrator's creation and login run libcrypto's PBKDF2 and random
  # source on that system.
  local account='{"user":"profe","password":"una clave de prueba"}' created login
  created="$(curl -s -H 'Content-Type: application/json' -d "$account" \
    "http://127.0.0.1:$port/api/account")"
  [[ $created == *'"recoveryCode"'* ]] || fail "on $name the administrator was not created: $created"
  login="$(curl -s -H 'Content-Type: application/json' -d "$account" "http://127.0.0.1:$port/api/login")"
  [[ $login == *'"role":"admin"'* ]] || fail "on $name the administrator cannot log in: $login"
  log "administrator created and logged in: $login"
  stop_program
  log "passed on a minimal $name"
}

main() {
  report_failures
  VERSION="$(tr -d '[:space:]' <"$ROOT/VERSION")"
  ARCHIVE="$ROOT/dist/pelmora-$VERSION-linux-x86_64.tar.gz"
  [[ -f $ARCHIVE ]] || fail "no $ARCHIVE (make dist)"
  [[ $(id -u) -eq 0 ]] || fail "debootstrap and chroot need root"
  output="$(mktemp)"
  trap 'stop_program; rm -f "$output"' EXIT
  local entry number codename system
  for entry in "${SYSTEMS[@]}"; do
    read -r number codename <<<"$entry"
    system="$ROOT/build-dist/debian-$number"
    make_system "$system" "$codename"
    install_program "$system"
    check_program "$system" "Debian $number ($codename)"
  done
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  main "$@"
fi
