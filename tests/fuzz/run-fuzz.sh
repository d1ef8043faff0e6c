#!/bin/bash
# Builds the project reader's libFuzzer target with clang in build-fuzz/ (the reader's sources with
# ASan + UBSan and coverage; the modules plain, as clang cannot link its runtime into them) and runs it
# through CTest for SONOREL_FUZZ_SECONDS (default 60). Exit status: 0 when no crash or report.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${1:-$root/build-fuzz}"
seconds="${SONOREL_FUZZ_SECONDS:-60}"
mkdir -p "$build"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSONOREL_FUZZ_SECONDS="$seconds" >"$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j"$(nproc)" --target project_reader_fuzz
cd "$build" && ctest --output-on-failure --no-tests=error -L fuzz
