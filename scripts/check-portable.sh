#!/usr/bin/env bash
# Checks that a Linux program runs on any x86-64 Linux, whatever C library
# the machine has or lacks: it is fully static (no program interpreter, so
# the system's dynamic loader never runs, and no shared library asked for),
# and the oldest kernel its C library accepts is old enough.
#   check-portable.sh PROGRAM
set -euo pipefail

readonly PROGRAM="${1:?usage: check-portable.sh PROGRAM}"
# Linux 4.4 came out in January 2016: a school machine with a kernel from the
# last ten years must be able to start the program.
readonly OLDEST_KERNEL_NEEDED=4.4

fail() {
  echo "check-portable: $PROGRAM $*" >&2
  exit 1
}

header="$(readelf -hW "$PROGRAM" 2>/dev/null)" || fail "is not an ELF file"
grep -q 'Class:[[:space:]]*ELF64' <<<"$header" && grep -q 'Machine:.*X86-64' <<<"$header" ||
  fail "is not an x86-64 program"

interpreter="$(readelf -lW "$PROGRAM" | sed -n 's/.*Requesting program interpreter: \(.*\)\]/\1/p')"
[[ -z $interpreter ]] || fail "asks for the dynamic loader $interpreter"
needed="$(readelf -dW "$PROGRAM" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')"
[[ -z $needed ]] || fail "needs shared libraries:" $needed

# The C library's note "OS: Linux, ABI: X.Y.Z" names the oldest kernel it runs on.
kernel="$(readelf -nW "$PROGRAM" | sed -n 's/.*OS: Linux, ABI: \([0-9.]*\).*/\1/p' | head -n 1)"
[[ -n $kernel ]] || fail "names no oldest Linux kernel (no ABI note)"
if [[ "$(printf '%s\n%s\n' "$kernel" "$OLDEST_KERNEL_NEEDED" | sort -V | tail -n 1)" != "$OLDEST_KERNEL_NEEDED" ]]; then
  fail "needs Linux $kernel, newer than $OLDEST_KERNEL_NEEDED"
fi
echo "check-portable: $PROGRAM is static: no dynamic loader, no shared library, Linux $kernel or newer"
