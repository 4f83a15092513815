#!/usr/bin/env bash
# Runs every benchmark binary the build produced.
set -euo pipefail
build=$1
shopt -s nullglob
found=0
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  found=1
  "$b"
done
[ $found -eq 1 ] || echo "bench: no benchmarks built yet"
