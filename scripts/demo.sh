#!/usr/bin/env bash
# Builds everything, then compiles a bundled example with bremc and runs it,
# and runs a second one that reads its input straight through bremc --run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)"

echo
echo "== bremc -o build/shapes examples/shapes.brm && build/shapes"
build/bin/bremc -o build/shapes examples/shapes.brm
build/shapes

echo
echo "== bremc --run examples/input.brm < examples/input.in"
build/bin/bremc --run examples/input.brm <examples/input.in
