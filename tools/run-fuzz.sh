#!/usr/bin/env bash
# Runs every fuzz target for a short while on a scratch corpus.
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=$2
shopt -s nullglob
# Undefined behaviour stops a run and leaves its input, as a crash does.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
for f in "$build"/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  corpus="$build/corpus/$(basename "$f")"
  mkdir -p "$corpus"
  echo "fuzz: $(basename "$f") for ${seconds}s"
  "$f" -max_total_time="$seconds" -print_final_stats=0 "$corpus" 2>&1 | tail -n 2
done
