#!/usr/bin/env bash
# Checks every translation unit of the fuzz build (the libraries, programs,
# modules and fuzz targets it compiles) once with clang, syntax only. The
# fuzz build uses clang and the others g++; a construct g++ takes and clang
# refuses would otherwise be met only when fuzzing. The tests and benchmarks
# are left out: no clang build compiles them, and they would double the time.
#   tools/clang-syntax.sh BUILD [JOBS]
# BUILD is a clang build folder of its own (configured here); the script
# answers non-zero, with the compiler's messages, when a unit fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
jobs=${2:-$(nproc)}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DQZ_FUZZ=ON -DQZ_TESTS=OFF -DQZ_BENCH=OFF >/dev/null
build=$(cd "$build" && pwd)
cmake -DIN="$build/compile_commands.json" -DBINARY="$build" -DOUT="$build/syntax-commands.sh" \
      -P cmake/SyntaxCommands.cmake
units=$(wc -l <"$build/syntax-commands.sh")
# Each unit's messages are kept apart and shown once it failed.
if xargs -d '\n' -n 1 -P "$jobs" bash -c 'out=$(eval "$1" 2>&1) || { printf "%s\n" "$out"; exit 1; }' _ \
     <"$build/syntax-commands.sh"; then
  echo "clang: $units units checked"
else
  echo "clang: some of the $units units failed (above)"
  exit 1
fi
