#!/usr/bin/env bash
# Times the compute kernels of this directory, each written twice: NAME.brm
# built by bremc and NAME.c built by clang-16 (with the same run-time
# library), at -O0 and at -O2, each run on NAME.in. Every pair must print
# the same output; the script fails when one does not.
#
# Runs are pinned to one core and interleaved (per round every kernel, level
# and language once, brem and C in turn first), and the median of REPS
# rounds is shown. The table, in Markdown on standard output, gives the
# median seconds, brem/C for each level, and the geometric means of the
# ratios; progress goes to standard error.
#
# Environment: BIN (bremc and libbremrt.a, default build/bin), REPS (default
# 3), CPU (the core to pin to, default the last one allowed), CLANG (default
# clang-16), INPUT_DIR (where NAME.in is read, default this directory),
# KERNELS (names to run, default every NAME.brm here).
set -u
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${BIN:-$here/../../build/bin}" && pwd)
reps=${REPS:-3}
clang=${CLANG:-clang-16}
inputs=${INPUT_DIR:-$here}
# The last core this process may run on.
cpu=${CPU:-$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | tail -n 1 | sed 's/.*-//')}
kernels=${KERNELS:-$(cd "$here" && ls *.brm | sed 's/\.brm$//')}

for tool in "$clang" taskset; do
  command -v "$tool" >/dev/null 2>&1 || { echo "run.sh: $tool not found (packages clang-16, util-linux)" >&2; exit 1; }
done
[[ -x $bin/bremc && -f $bin/libbremrt.a ]] || { echo "run.sh: no bremc and libbremrt.a in $bin" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

echo "building" >&2
for k in $kernels; do
  for o in O0 O2; do
    "$bin/bremc" -$o -o "$work/$k-brem-$o" "$here/$k.brm" || { echo "run.sh: bremc -$o $k.brm failed" >&2; exit 1; }
    "$clang" -$o -ffp-contract=off -I "$here" -o "$work/$k-c-$o" "$here/$k.c" "$bin/libbremrt.a" ||
      { echo "run.sh: $clang -$o $k.c failed" >&2; exit 1; }
  done
done

# run PROGRAM KERNEL: one pinned run; appends its seconds to PROGRAM.times
# and keeps its output in PROGRAM.out.
run() {
  local start end
  start=$(date +%s%N)
  taskset -c "$cpu" "$work/$1" <"$inputs/$2.in" >"$work/$1.out" 2>/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000)) >>"$work/$1.times"
}

for ((r = 1; r <= reps; r++)); do
  echo "round $r of $reps" >&2
  for k in $kernels; do
    for o in O0 O2; do
      if (((r + ${#k}) % 2)); then run "$k-brem-$o" "$k"; run "$k-c-$o" "$k"
      else run "$k-c-$o" "$k"; run "$k-brem-$o" "$k"; fi
      if ! cmp -s "$work/$k-brem-$o.out" "$work/$k-c-$o.out"; then
        echo "run.sh: $k at -$o: brem and C print different outputs:" >&2
        diff "$work/$k-brem-$o.out" "$work/$k-c-$o.out" | head -n 6 >&2
        fail=1
      fi
    done
  done
done

# median FILE: the median of the microseconds in FILE, in seconds.
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f", m / 1e6 }'; }

echo "| kernel | brem -O0 (s) | C -O0 (s) | brem/C -O0 | brem -O2 (s) | C -O2 (s) | brem/C -O2 |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for k in $kernels; do
  line="| $k"
  for o in O0 O2; do
    b=$(median "$work/$k-brem-$o.times")
    c=$(median "$work/$k-c-$o.times")
    ratio=$(awk -v b="$b" -v c="$c" 'BEGIN { printf "%.2f", (c > 0 ? b / c : 0) }')
    echo "$ratio" >>"$work/ratios-$o"
    line="$line | $b | $c | $ratio"
  done
  echo "$line |"
done
geo() { awk '$1 > 0 { s += log($1); n++ } END { printf "%.2f", n ? exp(s / n) : 0 }' "$work/ratios-$1"; }
echo "| geometric mean | | | $(geo O0) | | | $(geo O2) |"
exit $fail
