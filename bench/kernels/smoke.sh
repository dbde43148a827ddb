#!/usr/bin/env bash
# run.sh and count.sh end to end on tiny inputs, one round: every kernel
# must build both ways at both levels, brem and C must print the same, and
# each table must have a row per kernel (run.sh's also the geometric means).
# No time or count is judged.
# Usage: smoke.sh BIN_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Tiny sizes, in each kernel's input format.
echo 12 >"$work/matmul.in"
echo "1000 2" >"$work/sieve.in"
echo "500 2" >"$work/quicksort.in"
echo 12 >"$work/fib.in"
echo "10 1000" >"$work/ring.in"
echo "5 3" >"$work/trees.in"
echo 40 >"$work/lcs.in"
echo "6 20" >"$work/nbody.in"
for k in "$here"/*.brm; do
  name=$(basename "$k" .brm)
  [[ -f $work/$name.in ]] || { echo "FAIL: no tiny input for the kernel $name"; exit 1; }
  [[ -f $here/$name.c && -f $here/$name.in ]] || { echo "FAIL: $name lacks its .c or .in"; exit 1; }
done
if ! BIN=$1 REPS=1 INPUT_DIR=$work bash "$here/run.sh" >"$work/table" 2>"$work/log"; then
  echo "FAIL: run.sh failed:"; cat "$work/log"; exit 1
fi
kernels=$(ls "$here"/*.brm | wc -l)
rows=$(grep -cE '^\| [a-z]+ \| [0-9.]+ \| [0-9.]+ \| [0-9.]+ \| [0-9.]+ \| [0-9.]+ \| [0-9.]+ \|$' "$work/table")
if [[ $rows != "$kernels" ]] || ! grep -qE '^\| geometric mean \| \| \| [0-9.]+ \| \| \| [0-9.]+ \|$' "$work/table"; then
  echo "FAIL: the table is not complete:"; cat "$work/table"; exit 1
fi
if ! BIN=$1 INPUT_DIR=$work bash "$here/count.sh" >"$work/counts" 2>"$work/log"; then
  echo "FAIL: count.sh failed:"; cat "$work/log"; exit 1
fi
rows=$(grep -cE '^\| [a-z]+ \| [0-9 ]+ \| [0-9]+ \| [0-9]+ \| [0-9.]+ \|$' "$work/counts")
if [[ $rows != "$kernels" ]]; then
  echo "FAIL: the count table is not complete:"; cat "$work/counts"; exit 1
fi
echo "ok: $kernels kernels built, run, counted and matched"
