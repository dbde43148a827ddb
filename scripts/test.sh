#!/usr/bin/env bash
# Builds everything and runs the whole test suite twice, in a release build
# and in a build with AddressSanitizer and UndefinedBehaviorSanitizer, then
# runs every fuzz target for a minute.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
# The compiler keeps its trees until it exits, by design: no leak reports.
export ASAN_OPTIONS=detect_leaks=0

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBREM_SANITIZE=ON
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

# A short fuzzing run of every target on its seed corpus: any finding fails.
bash scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
