#!/usr/bin/env bash
# Checks that a Linux program runs on a plain Debian 12 or Ubuntu 24.04
# machine with no development packages: the shared libraries it asks for are
# glibc's own, and no symbol needs a glibc newer than those systems ship.
#   check-portable.sh PROGRAM
set -euo pipefail

readonly PROGRAM="${1:?usage: check-portable.sh PROGRAM}"
# glibc's libraries, present on every Debian and Ubuntu system.
readonly ALLOWED='^(libc\.so\.6|libm\.so\.6|libpthread\.so\.0|libdl\.so\.2|librt\.so\.1|ld-linux-x86-64\.so\.2)$'
# Debian 12 ships glibc 2.36, Ubuntu 24.04 ships 2.39. (Ubuntu 22.04 has 2.35, but
# libstdc++.a of Debian 12 calls arc4random, new in 2.36, from code that
# every C++ exception type pulls in.)
readonly NEWEST_GLIBC=2.36

needed="$(objdump -p "$PROGRAM" | awk '$1 == "NEEDED" { print $2 }')"
if [[ -z $needed ]]; then
  echo "check-portable: $PROGRAM names no shared library (not a dynamic ELF program?)" >&2
  exit 1
fi
foreign="$(grep -Ev "$ALLOWED" <<<"$needed" || true)"
if [[ -n $foreign ]]; then
  echo "check-portable: $PROGRAM needs libraries outside glibc:" $foreign >&2
  exit 1
fi

newest="$(objdump -T "$PROGRAM" | grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' | sort -V | tail -n 1)"
if [[ "$(printf '%s\n%s\n' "$newest" "$NEWEST_GLIBC" | sort -V | tail -n 1)" != "$NEWEST_GLIBC" ]]; then
  echo "check-portable: $PROGRAM needs glibc $newest, newer than $NEWEST_GLIBC" >&2
  exit 1
fi
echo "check-portable: $PROGRAM needs only" $needed "(glibc $newest or newer)"
