#!/usr/bin/env bash
# ssagen and bremc spread the conversion of functions over threads: with one
# thread and with several they must give the same module, messages and
# status. Usage: check_threads.sh BIN_DIR FIXTURE_DIR
set -u
bin=$1
fixtures=$2
source "$(dirname "$0")/scratch.sh"
cd "$work" || exit 1

# Runs ssagen on base with $1 threads; keeps stdout, stderr, status, module.
run_ssagen() {
  local threads=$1 base=$2
  rm -f "$base.7.ssa"
  BREM_THREADS=$threads "$bin/ssagen" "$base" >"out.$threads" 2>"err.$threads"
  echo $? >"status.$threads"
  if [ -f "$base.7.ssa" ]; then mv "$base.7.ssa" "ssa.$threads"; else echo none >"ssa.$threads"; fi
}

# Whether the runs with one thread and with $1 threads agree.
same_as_one() {
  local threads=$1 what=$2
  for part in out err status ssa; do
    cmp -s "$part.1" "$part.$threads" || report "$what: $part differs with $threads threads"
  done
}

# Each fixture: its status and a part of its message, as one thread gives them.
while read -r base status message; do
  cp "$fixtures/$base.6.ins" .
  run_ssagen 1 "$base"
  [ "$(cat status.1)" = "$status" ] || report "$base: status $(cat status.1), not $status"
  [ -z "$message" ] || grep -qF "$message" err.1 || report "$base: no '$message' in: $(cat err.1)"
  for threads in 2 7; do
    run_ssagen $threads "$base"
    same_as_one $threads "$base"
  done
done <<'TABLE'
refused 255 function f3:
numbers 1 Ran out of temporary numbers!
own-numbers 1 Ran out of temporary numbers!
marked 0
TABLE

# Generated programs through the stage programs, and bremc -S.
for seed in 1 2; do
  rm -f g.*  # llvmemit appends to its files
  "$bin/bremgen" 4000 $seed >g.brm
  "$bin/srcparse" g && "$bin/irbuild" -f xml g && "$bin/llvmemit" g || report "stages failed on seed $seed"
  run_ssagen 1 g
  for threads in 3 16; do
    run_ssagen $threads g
    same_as_one $threads "generated program $seed"
  done
  BREM_THREADS=1 "$bin/bremc" -S -o one.ll g.brm || report "bremc failed on seed $seed"
  BREM_THREADS=5 "$bin/bremc" -S -o five.ll g.brm || report "bremc failed on seed $seed"
  cmp -s one.ll five.ll || report "bremc -S: the module differs with 5 threads (seed $seed)"
  cmp -s one.ll ssa.1 || report "bremc -S and ssagen differ (seed $seed)"
done
exit $fail
