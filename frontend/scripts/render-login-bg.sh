#!/usr/bin/env bash
# Renders login-bg.svg to public/login-bg.jpg (1400 by 933) with Chromium, in
# the Lexend face the app uses. Run by hand after editing the picture; the
# JPEG is committed, so building needs neither Chromium nor ImageMagick.
set -euo pipefail

readonly HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
readonly FRONTEND="$(dirname "$HERE")"
readonly FONT="$FRONTEND/node_modules/@fontsource-variable/lexend/files/lexend-latin-wght-normal.woff2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cat >"$work/page.html" <<HTML
<!doctype html>
<style>
  @font-face { font-family: Lexend; src: url('file://$FONT') format('woff2'); font-weight: 300 700; }
  html, body { margin: 0; overflow: hidden; }
  svg { display: block; }
</style>
$(cat "$HERE/login-bg.svg")
HTML

chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --no-first-run \
  --user-data-dir="$work/profile" --window-size=1400,933 --virtual-time-budget=2000 \
  --screenshot="$work/shot.png" "file://$work/page.html" 2>/dev/null
convert "$work/shot.png" -strip -interlace JPEG -sampling-factor 4:2:0 -quality 86 \
  "$FRONTEND/public/login-bg.jpg"
identify "$FRONTEND/public/login-bg.jpg"
