#!/usr/bin/env bash
# Starts the program of dist/pelmora-VERSION-linux-x86_64.tar.gz on a minimal
# Debian 12 (debootstrap's minbase: no compiler, no development package, none
# of the libraries the build uses) and checks that it prints its banner,
# creates pelmora.db in its working folder and serves the panel. The Debian
# tree is made once in build-dist/debian-12 and reused. Needs root.
set -euo pipefail

readonly ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
readonly VERSION="$(tr -d '[:space:]' <"$ROOT/VERSION")"
readonly ARCHIVE="$ROOT/dist/pelmora-$VERSION-linux-x86_64.tar.gz"
readonly SYSTEM="$ROOT/build-dist/debian-12"

log() { printf 'dist-check: %s\n' "$*"; }
fail() {
  printf 'dist-check: FAILED: %s\n' "$*" >&2
  exit 1
}

[[ -f $ARCHIVE ]] || fail "no $ARCHIVE (make dist)"
[[ $(id -u) -eq 0 ]] || fail "debootstrap and chroot need root"

# The Debian mirror this machine's apt already uses, so that no address is
# written here.
debian_mirror() {
  cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources \
    2>/dev/null | grep -v '^[[:space:]]*#' | grep -Eo '(https?)://[^ ]+/debian/?( |$)' | head -n 1 | tr -d ' '
}

if [[ ! -x $SYSTEM/bin/sh ]]; then
  mirror="$(debian_mirror)"
  [[ -n $mirror ]] || fail "no Debian mirror in this machine's apt sources"
  log "debootstrap --variant=minbase bookworm from $mirror (a few minutes)"
  rm -rf "$SYSTEM"
  debootstrap --variant=minbase bookworm "$SYSTEM" "$mirror" >"$ROOT/build-dist/debootstrap.log"
fi

# A fresh copy of the program and an empty working folder on every run.
rm -rf "$SYSTEM/opt/pelmora" "$SYSTEM/home/docente"
mkdir -p "$SYSTEM/opt/pelmora" "$SYSTEM/home/docente"
tar -C "$SYSTEM/opt/pelmora" --strip-components=1 -xzf "$ARCHIVE"
for library in libsqlite3 libutf8proc libssl libstdc++; do
  if compgen -G "$SYSTEM/usr/lib/x86_64-linux-gnu/$library.so*" >/dev/null; then
    log "note: the minimal system has $library"
  fi
done
log "shared libraries as the minimal system sees them:"
chroot "$SYSTEM" /usr/bin/ldd /opt/pelmora/pelmora | sed 's/^/    /'

output="$(mktemp)"
trap 'rm -f "$output"' EXIT
# A private mount namespace gives the program /proc (for its routes) and
# takes the mount away when it ends.
unshare -m --propagation private sh -c '
  mount -t proc proc "$1/proc" &&
  exec chroot "$1" /bin/sh -c "cd /home/docente && exec timeout 60 /opt/pelmora/pelmora"' \
  sh "$SYSTEM" >"$output" 2>&1 &
program=$!
trap 'kill "$program" 2>/dev/null || true; wait "$program" 2>/dev/null || true; rm -f "$output"' EXIT

for _ in $(seq 100); do
  [[ $(wc -l <"$output") -ge 10 ]] && break
  kill -0 "$program" 2>/dev/null || fail "the program ended: $(cat "$output")"
  sleep 0.2
done
cat "$output"
port="$(sed -n 's|^     http://localhost:\([0-9]*\)$|\1|p' "$output")"
[[ -n $port ]] || fail "no banner"

status=""
for _ in $(seq 50); do
  status="$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/" || true)"
  [[ $status == 200 ]] && break
  sleep 0.2
done
[[ $status == 200 ]] || fail "the panel answered $status"
session="$(curl -s "http://127.0.0.1:$port/api/session")"
[[ -f $SYSTEM/home/docente/pelmora.db ]] || fail "no pelmora.db in the working folder"
log "panel 200, /api/session: $session, pelmora.db created"
log "passed on a minimal Debian 12"
