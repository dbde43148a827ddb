#!/usr/bin/env bash
# Counts the machine instructions each kernel executes, brem against C, at
# -O2 (or LEVEL), under valgrind's cachegrind. Unlike times, the counts do
# not depend on what else the machine is doing, so they show whether the two
# programs do the same work; what they cannot show is the cost of memory
# (cache misses, the size of objects) and of stalls.
#
# Each kernel runs on a smaller input than NAME.in (cachegrind is about 50
# times slower than the program): the sizes below, or INPUT_DIR/NAME.in.
# Every pair must print the same output; the script fails when one does not.
#
# Environment: BIN (bremc and libbremrt.a, default build/bin), LEVEL (default
# O2), CLANG (default clang-16), INPUT_DIR, KERNELS (names to count, default
# every NAME.brm here). The table goes to standard output in Markdown.
set -u
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${BIN:-$here/../../build/bin}" && pwd)
level=${LEVEL:-O2}
clang=${CLANG:-clang-16}
kernels=${KERNELS:-$(cd "$here" && ls *.brm | sed 's/\.brm$//')}

for tool in "$clang" valgrind; do
  command -v "$tool" >/dev/null 2>&1 || { echo "count.sh: $tool not found (packages clang-16, valgrind)" >&2; exit 1; }
done
[[ -x $bin/bremc && -f $bin/libbremrt.a ]] || { echo "count.sh: no bremc and libbremrt.a in $bin" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The input of kernel NAME: INPUT_DIR/NAME.in, or the size of this table.
input() {
  if [[ -n ${INPUT_DIR:-} ]]; then cat "$INPUT_DIR/$1.in"; return; fi
  case $1 in
    fib) echo 30 ;;
    lcs) echo 3000 ;;
    matmul) echo 300 ;;
    nbody) echo "64 3000" ;;
    quicksort) echo "200000 2" ;;
    ring) echo "1000 5000000" ;;
    sieve) echo "1000000 2" ;;
    trees) echo "14 4" ;;
    *) cat "$here/$1.in" ;;
  esac
}

# count PROGRAM INPUT: the instructions PROGRAM executes on INPUT; its output
# is kept in PROGRAM.out.
count() {
  valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null \
    "$work/$1" <"$2" 2>"$work/$1.log" >"$work/$1.out"
  sed -n 's/.*I *refs: *//p' "$work/$1.log" | tr -d ,
}

fail=0
echo "| kernel | input | brem instructions | C instructions | brem/C |"
echo "|---|---|---:|---:|---:|"
for k in $kernels; do
  "$bin/bremc" -"$level" -o "$work/$k-brem" "$here/$k.brm" || { echo "count.sh: bremc $k.brm failed" >&2; exit 1; }
  "$clang" -"$level" -ffp-contract=off -I "$here" -o "$work/$k-c" "$here/$k.c" "$bin/libbremrt.a" ||
    { echo "count.sh: $clang $k.c failed" >&2; exit 1; }
  input "$k" >"$work/$k.in"
  b=$(count "$k-brem" "$work/$k.in")
  c=$(count "$k-c" "$work/$k.in")
  if [[ -z $b || -z $c ]]; then
    echo "count.sh: $k: cachegrind gave no count" >&2
    exit 1
  fi
  if ! cmp -s "$work/$k-brem.out" "$work/$k-c.out"; then
    echo "count.sh: $k: brem and C print different outputs" >&2
    fail=1
  fi
  ratio=$(awk -v b="$b" -v c="$c" 'BEGIN { printf "%.3f", b / c }')
  echo "| $k | $(tr '\n' ' ' <"$work/$k.in" | sed 's/ *$//') | $b | $c | $ratio |"
done
exit $fail
