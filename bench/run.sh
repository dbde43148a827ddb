#!/usr/bin/env bash
# Compile-time benchmark of the pipeline on large generated programs.
#
# Usage: bench/run.sh [LINES...]          (default: 25000 50000 100000 200000)
#
# For each size, bremgen writes a program of that many lines (seed 1); each
# stage program runs on it REPS times (default 3) and the table shows the
# median wall time, the median time of the stage's I/O floor (reading its
# input files with cat and writing as many bytes as it wrote with dd, in the
# same directory), their ratio, and the peak resident memory. Then bremc -S
# is set against clang -O0 -c and clang -O2 -c on the module bremc produced.
#
# Environment:
#   BIN        directory of bremgen and the compiler programs (default build/bin)
#   REPS       runs per measurement; the median is shown (default 3)
#   CLANG      the clang to compare with (default clang-16)
#   BENCH_DIR  where the scratch directory is made (default $TMPDIR or /tmp);
#              it is removed at the end
set -euo pipefail

sizes=("$@")
if [[ ${#sizes[@]} -eq 0 ]]; then sizes=(25000 50000 100000 200000); fi
for n in "${sizes[@]}"; do
  if ! [[ $n =~ ^[0-9]+$ ]] || (( n < 100 )); then
    echo "run.sh: sizes are line counts of at least 100, not '$n'" >&2
    exit 2
  fi
done
REPS=${REPS:-3}
if ! [[ $REPS =~ ^[1-9][0-9]*$ ]]; then
  echo "run.sh: REPS must be a positive number, not '$REPS'" >&2
  exit 2
fi
CLANG=${CLANG:-clang-16}

# BIN as given, else relative to the repository root.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BIN=${BIN:-build/bin}
if [[ ! -d $BIN && $BIN != /* && -d $root/$BIN ]]; then BIN=$root/$BIN; fi
BIN=$(cd "$BIN" 2>/dev/null && pwd) || { echo "run.sh: no directory BIN=$BIN (build first, or set BIN)" >&2; exit 2; }
for prog in bremgen srcparse irbuild llvmemit ssagen bremc; do
  [[ -x $BIN/$prog ]] || { echo "run.sh: $BIN/$prog is missing (build the project, or set BIN)" >&2; exit 2; }
done
if ! /usr/bin/time -f %M true >/dev/null 2>&1; then
  echo "run.sh: peak memory is measured with GNU time as /usr/bin/time; install the package 'time' (apt-get install time)" >&2
  exit 2
fi
if ! command -v "$CLANG" >/dev/null 2>&1; then
  echo "run.sh: $CLANG is not on the PATH; install the package 'clang-16' or set CLANG" >&2
  exit 2
fi

base=${BENCH_DIR:-${TMPDIR:-/tmp}}
work=$(mktemp -d "$base/bremc-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# Microseconds since the epoch, without starting a process.
now_us() { local t=${EPOCHREALTIME/[.,]/}; echo "$t"; }

# The median of the numbers given.
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# Seconds from microseconds, three decimals.
secs() { awk -v u="$1" 'BEGIN {printf "%.3f", u / 1e6}'; }

# MiB from KiB, one decimal.
mib() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }

# A byte count in readable units.
size() { awk -v b="$1" 'BEGIN {if (b >= 1048576) printf "%.1f MiB", b / 1048576; else if (b >= 1024) printf "%.1f KiB", b / 1024; else printf "%d B", b}'; }

# time/floor, two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "-"}'; }

# Total bytes of the files given that exist.
bytes() {
  local total=0 f
  for f in "$@"; do [[ -f $f ]] && total=$((total + $(stat -c %s "$f"))); done
  echo "$total"
}

# Runs a command once under GNU time; sets run_us (wall time) and run_kb (peak
# RSS of the command and the processes it waited for). A failure stops the
# benchmark with the command's messages.
measure() {
  local start end
  start=$(now_us)
  if ! /usr/bin/time -f %M -o time.out "$@" >cmd.out 2>cmd.err; then
    echo "run.sh: '$*' failed in $work:" >&2
    cat cmd.out cmd.err >&2
    exit 1
  fi
  end=$(now_us)
  run_us=$((end - start))
  run_kb=$(tail -n 1 time.out)
}

# The I/O floor of a stage: cat of its inputs to /dev/null and dd writing the
# sizes of its outputs (given as FILE=BYTES) into this directory; sets floor_us.
floor() {
  local -a inputs=() outputs=()
  local arg
  for arg in "$@"; do
    if [[ $arg == *=* ]]; then outputs+=("$arg"); else inputs+=("$arg"); fi
  done
  local start end out
  start=$(now_us)
  cat "${inputs[@]}" >/dev/null
  for out in "${outputs[@]}"; do
    dd if=/dev/zero of="floor.${out%%=*}" bs=1M count="${out#*=}" iflag=count_bytes status=none
  done
  end=$(now_us)
  floor_us=$((end - start))
  rm -f floor.*
}

stage_rows=()
compile_rows=()

# Measures one stage REPS times: name, inputs, outputs, then the command.
stage() {
  local name=$1 ins=$2 outs=$3
  shift 3
  local -a times=() floors=() mems=()
  local r in_bytes out_bytes
  # shellcheck disable=SC2086
  in_bytes=$(bytes $ins)
  for ((r = 0; r < REPS; r++)); do
    # shellcheck disable=SC2086
    rm -f $outs
    measure "$@"
    times+=("$run_us")
    mems+=("$run_kb")
  done
  local -a sized=()
  local f
  for f in $outs; do [[ -f $f ]] && sized+=("$f=$(stat -c %s "$f")"); done
  # shellcheck disable=SC2086
  out_bytes=$(bytes $outs)
  for ((r = 0; r < REPS; r++)); do
    # shellcheck disable=SC2086
    floor $ins "${sized[@]}"
    floors+=("$floor_us")
  done
  local t fl
  t=$(median "${times[@]}")
  fl=$(median "${floors[@]}")
  stage_rows+=("| $lines | $name | $(size "$in_bytes") | $(size "$out_bytes") | $(secs "$t") | $(secs "$fl") | $(ratio "$t" "$fl") | $(mib "$(median "${mems[@]}")") |")
}

# Measures a whole compile REPS times; sets c_us and c_kb (medians).
compile() {
  local -a times=() mems=()
  local r
  for ((r = 0; r < REPS; r++)); do
    measure "$@"
    times+=("$run_us")
    mems+=("$run_kb")
  done
  c_us=$(median "${times[@]}")
  c_kb=$(median "${mems[@]}")
}

for lines in "${sizes[@]}"; do
  "$BIN/bremgen" "$lines" 1 >B.brm
  echo "run.sh: $lines lines, $(size "$(bytes B.brm)") of source" >&2
  stage srcparse "B.brm" "B.1.src B.2.ast" "$BIN/srcparse" B
  stage "irbuild -f xml" "B.2.ast" "B.3.irp" "$BIN/irbuild" -f xml B
  # llvmemit appends to its outputs: stage() removes them before every run.
  stage llvmemit "B.3.irp" "B.4.stm B.5.ins B.6.ins" "$BIN/llvmemit" B
  stage ssagen "B.6.ins" "B.7.ssa B.7.dfa" "$BIN/ssagen" B

  compile "$BIN/bremc" -S -o B.ll B.brm
  b_us=$c_us b_kb=$c_kb
  compile "$CLANG" -O0 -c -x ir B.ll -o B.o
  o0_us=$c_us o0_kb=$c_kb
  compile "$CLANG" -O2 -c -x ir B.ll -o B.o
  o2_us=$c_us o2_kb=$c_kb
  compile_rows+=("| $lines | $(size "$(bytes B.brm)") | $(size "$(bytes B.ll)") | $(secs "$b_us") | $(mib "$b_kb") | $(secs "$o0_us") | $(mib "$o0_kb") | $(ratio "$b_us" "$o0_us") | $(secs "$o2_us") | $(mib "$o2_kb") | $(ratio "$b_us" "$o2_us") |")
  rm -f B.*
done

echo "Stage programs (median of $REPS runs; floor: cat of the inputs and dd of the same output bytes):"
echo
echo "| lines | stage | input | output | time (s) | I/O floor (s) | time/floor | peak RSS (MiB) |"
echo "|---:|---|---:|---:|---:|---:|---:|---:|"
printf '%s\n' "${stage_rows[@]}"
echo
echo "Whole compile: bremc -S against $CLANG -c -x ir on the module bremc wrote (median of $REPS runs):"
echo
echo "| lines | source | module (.ll) | bremc -S (s) | RSS (MiB) | clang -O0 (s) | RSS (MiB) | bremc/clang -O0 | clang -O2 (s) | RSS (MiB) | bremc/clang -O2 |"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
printf '%s\n' "${compile_rows[@]}"
