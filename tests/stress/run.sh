#!/usr/bin/env bash
# Scale tests: generates large programs of several shapes (gen.py), runs the
# pipeline on each at two or three sizes, and checks that
#   - every stage ends with its expected status and writes nothing to stderr
#     (so a crash, a sanitizer report or a stack overflow fails the run);
#   - the LLVM module of ssagen is accepted by llvm-as and opt's verifier, and
#     the linked program prints what gen.py computed;
#   - each stage's time grows about linearly with the size: between two sizes
#     the growth exponent log(time ratio) / log(size ratio) must stay at or
#     below 1.5, unless the stage's output itself grows that fast (listings
#     that indent by nesting depth are quadratic in the depth by format).
# Times of both runs below MIN_TIME seconds are too short to judge.
#
# Usage: run.sh [--quick|--full|--deep] [--only SHAPE] [--no-timing] [--keep DIR] BIN_DIR
#   --quick      small sizes, a few seconds in a release build (the CTest set)
#   --full       larger sizes, for measuring by hand
#   --deep       trees a million levels deep through srcparse and irbuild
#   --only SHAPE the cases of one shape (gen.py's shapes, and "lines": the
#                statements shape through srcparse alone)
#   --no-timing  skip the growth and time-limit checks (sanitizer builds) and
#                run only the smallest size of each case
#   --keep DIR   work in DIR and keep the files
set -u

mode=quick
timing=1
keep=
only=
while [[ $# -gt 1 ]]; do
  case $1 in
    --quick|--full|--deep) mode=${1#--} ;;
    --no-timing) timing=0 ;;
    --keep) keep=$2; shift ;;
    --only) only=$2; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
if [[ $# -ne 1 ]]; then
  echo "usage: run.sh [--quick|--full|--deep] [--only SHAPE] [--no-timing] [--keep DIR] BIN_DIR" >&2
  exit 2
fi
bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
MIN_TIME=0.15
MAX_EXPONENT=1.5
STAGE_TIMEOUT=${STAGE_TIMEOUT:-600}
# The compiler keeps its trees until it exits, by design: no leak reports.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

if [[ -n $keep ]]; then
  mkdir -p "$keep"
  work=$(cd "$keep" && pwd)
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

# Cases: "SHAPE LAST SIZE..." where LAST is the last step to run:
#   parse (srcparse), ir (irbuild -f xml), emit (llvmemit), ssa (ssagen),
#   run (check the module with LLVM, link it and run it).
case $mode in
  quick) cases=(
    "lines parse 25000 100000"
    "stmts run 2000 8000"
    "classes run 200 800"
    "temps run 4000 16000"
    "blocks run 800 3200"
    "dead run 3000 8000"
    "nest run 150 600"
    "sum run 1000 4000"
    "fields run 1000 4000"
    "calls run 300 1200"
    "index ir 50000 200000") ;;
  full) cases=(
    "lines parse 100000 200000 400000"
    "stmts run 25000 50000 100000"
    "classes run 1000 2000 4000"
    "temps run 25000 50000 100000"
    "blocks run 5000 10000 20000"
    "dead run 5000 10000 20000"
    "nest run 300 600 1200"
    "sum run 2500 5000 10000"
    "fields run 2500 5000 10000"
    "calls run 1250 2500 5000"
    "index ir 250000 500000 1000000") ;;
  deep) cases=(
    "sum ir 1000000"
    "fields ir 1000000"
    "calls ir 1000000"
    "index ir 1000000") ;;
esac

have_llvm=1
for tool in llvm-as-16 opt-16 clang-16; do
  command -v $tool >/dev/null || { have_llvm=0; echo "note: $tool missing, run steps skipped"; }
done

fail=0
failed() { echo "FAIL: $*"; fail=1; }

# step DIR NAME EXPECTED_STATUS CMD...: runs one stage in DIR, records its
# processor time in seconds in DIR/time.NAME, and checks its status and that stderr stays empty
# (stderr is expected to hold exactly DIR/B.error's message for status 1).
step() {
  local dir=$1 name=$2 want=$3
  shift 3
  local status cpu TIMEFORMAT='%U %S'
  # The processor time (user + system) of the stage and its children: it
  # hardly depends on how busy the machine is, unlike the elapsed time.
  cpu=$( { time (cd "$dir" && timeout "$STAGE_TIMEOUT" "$@" </dev/null >"$dir/out.$name" 2>"$dir/err.$name"
                 echo $? >"$dir/status.$name"); } 2>&1 )
  status=$(cat "$dir/status.$name")
  echo "$cpu" | awk '{ print $1 + $2 }' >"$dir/time.$name"
  if [[ $status != "$want" ]]; then
    failed "$(basename "$dir") $name: exit status $status, expected $want"
    head -c 600 "$dir/err.$name"
    return 1
  fi
  if [[ $want == 0 && -s $dir/err.$name ]]; then
    failed "$(basename "$dir") $name wrote to stderr:"
    head -c 600 "$dir/err.$name"
    return 1
  fi
  return 0
}

# size_of DIR FILES...: the total size of the files in bytes.
size_of() {
  local dir=$1 total=0 f
  shift
  for f in "$@"; do
    [[ -f $dir/$f ]] && total=$((total + $(stat -c %s "$dir/$f")))
  done
  echo $total
}

# run_case SHAPE LAST N: generates and runs one program; prints one line per
# stage "STAGE SECONDS OUTPUT_BYTES" into DIR/report.
run_case() {
  local shape=$1 last=$2 n=$3
  local dir=$work/$shape-$n
  rm -rf "$dir"
  local program=$shape
  [[ $shape == lines ]] && program=stmts
  python3 "$here/gen.py" "$program" "$n" "$dir" || { failed "gen.py $program $n"; return; }
  : >"$dir/report"
  local want_ir=0
  [[ -f $dir/B.error ]] && want_ir=1

  step "$dir" srcparse 0 "$bin/srcparse" B || return
  echo "srcparse $(cat "$dir/time.srcparse") $(size_of "$dir" B.1.src B.2.ast)" >>"$dir/report"
  [[ $last == parse ]] && return

  step "$dir" irbuild $want_ir "$bin/irbuild" -f xml B || return
  echo "irbuild $(cat "$dir/time.irbuild") $(size_of "$dir" B.3.irp)" >>"$dir/report"
  if [[ $want_ir == 1 ]]; then
    local expected
    expected=$(cut -d' ' -f3- "$dir/B.error")
    # AddressSanitizer warns when a fatal exit leaves a very deep stack; that
    # warning is the sanitizer's, not the stage's.
    local message
    message=$(grep -v -e 'WARNING: ASan is ignoring requested __asan_handle_no_return' \
                      -e '^False positive error reports may follow' \
                      -e '^For details see https://github.com/google/sanitizers/issues/189' \
                      "$dir/err.irbuild")
    [[ $message == "$expected" ]] ||
      failed "$shape-$n irbuild: stderr '$(head -c 200 "$dir/err.irbuild")', expected '$expected'"
    [[ -e $dir/B.3.irp ]] && failed "$shape-$n irbuild: B.3.irp written despite the error"
    return
  fi
  [[ $last == ir ]] && return

  step "$dir" llvmemit 0 "$bin/llvmemit" B || return
  echo "llvmemit $(cat "$dir/time.llvmemit") $(size_of "$dir" B.4.stm B.5.ins B.6.ins)" >>"$dir/report"
  [[ $last == emit ]] && return

  step "$dir" ssagen 0 "$bin/ssagen" B || return
  echo "ssagen $(cat "$dir/time.ssagen") $(size_of "$dir" B.7.ssa)" >>"$dir/report"
  [[ $last == ssa || $have_llvm == 0 ]] && return

  step "$dir" llvm-as 0 llvm-as-16 B.7.ssa -o B.bc || return
  step "$dir" verify 0 opt-16 -passes=verify -disable-output B.bc || return
  step "$dir" link 0 clang-16 -O0 -Wno-override-module B.bc "$bin/libbremrt.a" -o B.exe || return
  step "$dir" program 0 ./B.exe || return
  cmp -s "$dir/out.program" "$dir/B.expected" ||
    failed "$shape-$n program printed '$(head -c 200 "$dir/out.program")', expected '$(cat "$dir/B.expected")'"
  rm -f "$dir/B.bc" "$dir/B.exe"
}

# compare_sizes SHAPE N1 N2: the growth exponents of time and output size per
# stage between two sizes; fails a stage that grows faster than allowed.
compare_sizes() {
  local shape=$1 n1=$2 n2=$3
  local r1=$work/$shape-$n1/report r2=$work/$shape-$n2/report
  local stage t1 o1 t2 o2
  while read -r stage t1 o1; do
    read -r _ t2 o2 < <(grep "^$stage " "$r2") || continue
    [[ -n $t2 ]] || continue
    local verdict
    verdict=$(python3 - "$n1" "$n2" "$t1" "$t2" "$o1" "$o2" "$MIN_TIME" "$MAX_EXPONENT" <<'EOF'
import math, sys
n1, n2, t1, t2, o1, o2, min_time, max_exp = map(float, sys.argv[1:])
lr = math.log(n2 / n1)
te = math.log(max(t2, 1e-3) / max(t1, 1e-3)) / lr
oe = math.log(max(o2, 1) / max(o1, 1)) / lr
judged = t2 >= min_time
bad = judged and te > max_exp and te > oe + 0.3
note = "" if judged else " (too short to judge)"
if judged and te > max_exp and not bad:
    note = " (output grows as fast: format-inherent)"
print("%s time x%.2f exponent %.2f, output x%.2f exponent %.2f%s"
      % ("BAD" if bad else "ok", t2 / max(t1, 1e-6), te, o2 / max(o1, 1), oe, note))
EOF
)
    printf '  %-8s %-9s %7s -> %-7s %s\n' "$shape" "$stage" "$n1" "$n2" "$verdict"
    if [[ $timing == 1 && $verdict == BAD* ]]; then
      failed "$shape $stage grows faster than linearly ($n1 -> $n2)"
    fi
  done <"$r1"
}

for c in "${cases[@]}"; do
  read -r shape last sizes <<<"$c"
  [[ -n $only && $shape != "$only" ]] && continue
  # Without timing checks one size shows what a run can show: the smallest.
  [[ $timing == 0 ]] && sizes=${sizes%% *}
  prev=
  for n in $sizes; do
    run_case "$shape" "$last" "$n"
    # Listings of large programs are large: keep only the measurements.
    [[ -z $keep ]] && rm -f "$work/$shape-$n"/B.*
    while read -r stage secs bytes; do
      printf '%-8s %8s %-9s %8.3f s %12s bytes\n' "$shape" "$n" "$stage" "$secs" "$bytes"
    done <"$work/$shape-$n/report"
    [[ -n $prev ]] && compare_sizes "$shape" "$prev" "$n"
    prev=$n
  done
done

# A 100,000-statement program is parsed and written well within a second.
if [[ $timing == 1 && -f $work/lines-100000/time.srcparse ]]; then
  secs=$(cat "$work/lines-100000/time.srcparse")
  if (( $(echo "$secs >= 1" | bc -l) )); then
    failed "srcparse took $secs s on 100000 lines"
  fi
fi

[[ $fail == 0 ]] && echo "stress: all ok"
exit $fail
