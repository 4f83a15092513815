#!/usr/bin/env bash
# Runs every benchmark binary the build produced, keeping each one's results
# as JSON, and ends with the table of speed bars (bench/bars.tsv).
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")/.." && pwd)
out="$build/bench/results"
mkdir -p "$out"
shopt -s nullglob
found=0
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  found=1
  name=$(basename "$b")
  rm -f "$out/$name.json"
  "$b" --benchmark_out="$out/$name.json" --benchmark_out_format=json || echo "bench: $name failed"
done
if [ $found -eq 0 ]; then
  echo "bench: no benchmarks built yet"
  exit 0
fi
python3 "$here/tools/bench-bars.py" "$here/bench/bars.tsv" "$out"
