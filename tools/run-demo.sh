#!/usr/bin/env bash
# Plays the demo title: in a window when a display exists, else headless with
# PNG frames written to the output folder.
set -euo pipefail
build=$1
out=$2
player="$build/bin/qzplayer"
title="$build/demo/demo.qzr"
if [ ! -f "$title" ]; then title="demo/demo.qzr"; fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # A display that does not answer (a stale DISPLAY or WAYLAND_DISPLAY): the
  # player says so and plays the title headless without writing frames; the
  # demo then plays again headless, with its frames.
  said=$(mktemp)
  status=0
  { "$player" "$title" 2>&1 1>&3 3>&- | tee "$said" >&2; } 3>&1 || status=$?
  if ! grep -q "no display" "$said"; then
    rm -f "$said"
    exit "$status"
  fi
  rm -f "$said"
fi
mkdir -p "$out"
# Two and a half minutes: the whole tour, a frame every half second.
"$player" --headless --until 150000 --every 500 --out "$out" "$title"
echo "demo: headless frames in $out"
