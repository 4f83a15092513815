#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build for a while each on its scratch
# corpus (started from the seeds), some at a time.
#   tools/run-fuzz.sh BUILD SECONDS [JOBS [TARGET...]]
# Without targets every fuzz_* program of BUILD/fuzz runs. Each run's output
# goes to BUILD/fuzz-logs/<target>.log and an input that fails is kept as
# BUILD/fuzz-crashes/<target>-crash-...; the script answers non-zero when any
# target failed.
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=$2
jobs=${3:-1}
shift $(($# < 3 ? $# : 3))
shopt -s nullglob
# Undefined behaviour stops a run and leaves its input, as a crash does.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export build seconds
mkdir -p "$build/fuzz-logs" "$build/fuzz-crashes"

targets=()
if [ $# -gt 0 ]; then
  for t in "$@"; do targets+=("$build/fuzz/$t"); done
else
  for f in "$build"/fuzz/fuzz_*; do [ -x "$f" ] && targets+=("$f"); done
fi

run_one() {
  local f=$1 name
  name=$(basename "$f")
  mkdir -p "$build/corpus/$name"
  # A run never outlasts its time by much, even when an input hangs.
  if timeout $((seconds + 120)) "$f" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
       -artifact_prefix="$build/fuzz-crashes/$name-" "$build/corpus/$name" >"$build/fuzz-logs/$name.log" 2>&1; then
    echo "fuzz: $name clean for ${seconds}s ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' \
      "$build/fuzz-logs/$name.log" | grep -o '[0-9]*$') runs)"
  else
    echo "fuzz: $name FAILED (see $build/fuzz-logs/$name.log)"
    return 1
  fi
}
export -f run_one

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {}
