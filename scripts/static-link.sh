#!/usr/bin/env bash
# Runs a link command and passes on all it prints but the warnings that
# glibc attaches to dlopen, getaddrinfo and gethostbyname in a static link,
# and only where libcrypto.a's code calls them: its DSO loader (engines,
# providers and configuration modules loaded from files) and its own name
# lookups (BIO connections), neither of which the program uses. Every other
# warning, from any other object or about any other call, still shows.
#   static-link.sh LINK-COMMAND...
set -uo pipefail

messages="$(mktemp)"
trap 'rm -f "$messages"' EXIT
"$@" 2>"$messages"
status=$?
# ld writes each warning as two lines: where ("libcrypto.a(member): in
# function `f':") and what.
awk '
  pending != "" {
    if ($0 ~ /: warning: Using .(dlopen|getaddrinfo|gethostbyname). in statically linked applications requires at runtime the shared libraries from the glibc version used for linking$/) {
      pending = ""
      next
    }
    print pending
    pending = ""
  }
  /\/libcrypto\.a\([^)]*\): in function / { pending = $0; next }
  { print }
  END { if (pending != "") print pending }
' "$messages" >&2
exit "$status"
