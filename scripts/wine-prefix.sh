#!/usr/bin/env bash
# Starts or ends the private Wine prefix in which the tests run pelmora.exe.
#   wine-prefix.sh up PREFIX     makes the prefix once and starts a
#                                persistent wineserver for it
#   wine-prefix.sh down PREFIX   ends that prefix's wineserver (only that one)
# A persistent server keeps Wine's helpers from holding the program's
# standard error open after it ends, and makes each start quick.
set -euo pipefail

readonly ACTION="${1:?usage: wine-prefix.sh up|down PREFIX}"
readonly PREFIX="${2:?usage: wine-prefix.sh up|down PREFIX}"
export WINEPREFIX="$PREFIX" WINEDEBUG=-all
unset DISPLAY

case $ACTION in
  up)
    mkdir -p "$PREFIX"
    # Fails harmlessly when this prefix's server runs already.
    wineserver -p >/dev/null 2>&1 </dev/null || true
    # wineboot prints nothing we need; its errors show in the tests anyway.
    wineboot -i >/dev/null 2>&1 </dev/null
    ;;
  down)
    wineserver -k 2>/dev/null || true
    ;;
  *)
    echo "usage: wine-prefix.sh up|down PREFIX" >&2
    exit 2
    ;;
esac
