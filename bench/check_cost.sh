#!/usr/bin/env bash
# The run-time cost of bremc --check: every kernel KERNELS/NAME.brm (with its
# input NAME.in, which gives the size) is built by bremc -O2 with and without
# --check; both must give the same output and status. Then each is run REPS
# times, the two alternating, on one core (taskset), and the medians of the
# wall-clock times are compared. Prints one line per kernel and the
# geometric mean of the ratios.
# Usage: bench/check_cost.sh [KERNELS]   (default bench/kernels)
# Environment: BIN (directory of bremc, default build/bin), REPS (runs per
# build, default 3), CORE (the core to run on, default the last one).
set -u
here=$(cd "$(dirname "$0")" && pwd)
kernels=${1:-$here/kernels}
bin=${BIN:-$here/../build/bin}
reps=${REPS:-3}
core=${CORE:-$(($(nproc) - 1))}
command -v taskset >/dev/null || { echo "check_cost.sh needs taskset (package util-linux)" >&2; exit 1; }
[[ -x $bin/bremc ]] || { echo "no bremc in $bin (set BIN)" >&2; exit 1; }
shopt -s nullglob
sources=("$kernels"/*.brm)
((${#sources[@]})) || { echo "no kernels (*.brm) in $kernels" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# seconds CMD...: the wall-clock seconds of one run, output dropped.
seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo "$(((end - start) / 1000)) 1000000" | awk '{ printf "%.4f\n", $1 / $2 }'
}
# median VALUES...: the median of the numbers.
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-16s %10s %10s %7s\n' kernel "plain (s)" "check (s)" ratio
ratios=()
for src in "${sources[@]}"; do
  name=$(basename "$src" .brm)
  input=${src%.brm}.in
  [[ -f $input ]] || input=/dev/null
  "$bin/bremc" -O2 -o "$work/$name.plain" "$src" || { echo "FAIL: bremc -O2 $src" >&2; exit 1; }
  "$bin/bremc" -O2 --check -o "$work/$name.check" "$src" || { echo "FAIL: bremc -O2 --check $src" >&2; exit 1; }
  "$work/$name.plain" <"$input" >"$work/out.plain" 2>/dev/null; plainStatus=$?
  "$work/$name.check" <"$input" >"$work/out.check" 2>"$work/err.check"; checkStatus=$?
  if ! cmp -s "$work/out.plain" "$work/out.check" || [[ $plainStatus != "$checkStatus" ]]; then
    echo "FAIL: $name behaves differently with --check (status $plainStatus and $checkStatus):" >&2
    head -c 500 "$work/err.check" >&2
    exit 1
  fi
  plain=() check=()
  for ((r = 0; r < reps; r++)); do
    plain+=("$(seconds taskset -c "$core" "$work/$name.plain" <"$input")")
    check+=("$(seconds taskset -c "$core" "$work/$name.check" <"$input")")
  done
  p=$(median "${plain[@]}") c=$(median "${check[@]}")
  ratio=$(awk -v p="$p" -v c="$c" 'BEGIN { printf "%.3f", (p > 0 ? c / p : 1) }')
  ratios+=("$ratio")
  printf '%-16s %10.3f %10.3f %7s\n' "$name" "$p" "$c" "$ratio"
done
printf '%s\n' "${ratios[@]}" | awk '{ s += log($1); n++ } END { printf "geometric mean of the ratios: %.3f over %d kernels\n", exp(s / n), n }'
