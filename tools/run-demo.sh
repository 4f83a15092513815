#!/usr/bin/env bash
# Plays the demo title: in a window when a display answers, else headless
# with PNG frames written to the output folder.
set -euo pipefail
build=$1
out=$2
player="$build/bin/qzplayer"
title="$build/demo/demo.qzr"
if [ ! -f "$title" ]; then title="demo/demo.qzr"; fi
# The player's own choice of a window or none, asked before the demo plays
# (a DISPLAY or WAYLAND_DISPLAY that does not answer is said here, once).
if "$build/bin/qzdisplay"; then
  exec "$player" "$title"
fi
mkdir -p "$out"
# Two and a half minutes: the whole tour, a frame every half second.
"$player" --headless --until 150000 --every 500 --out "$out" "$title"
echo "demo: headless frames in $out"
