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

# llvmemit with one thread and with several: the same three listings.
# Runs it on base with $1 threads, after removing what it appends to.
run_llvmemit() {
  local threads=$1 base=$2
  rm -f "$base.4.stm" "$base.5.ins" "$base.6.ins"
  BREM_THREADS=$threads "$bin/llvmemit" "$base" || report "llvmemit failed on $base with $threads threads"
  for f in 4.stm 5.ins 6.ins; do mv "$base.$f" "$f.$threads"; done
}
same_listings() {
  local threads=$1 what=$2
  for f in 4.stm 5.ins 6.ins; do cmp -s "$f.1" "$f.$threads" || report "$what: B.$f differs with $threads threads"; done
}

# A program with a function too large to be generated apart (it goes in its
# turn between the others), and generated programs.
{
  echo 'public int main() {'
  echo '  int x = 0;'
  for i in $(seq 1 4000); do echo "  if (x < $i) { x = x + $i; } else { x = x - 1; }"; done
  echo '  putnum(x); return 0;'
  echo '}'
  for c in 1 2 3 4 5 6; do
    echo "public class C$c {"
    echo "  int f;"
    echo "  public int m(int a) { while (a > 0) { if (a > 3) { this.f = this.f + a; } a = a - 1; } return this.f; }"
    echo "}"
  done
} >big.brm
"$bin/srcparse" big && "$bin/irbuild" -f xml big || report "the large program does not build"
run_llvmemit 1 big
for threads in 2 9; do
  run_llvmemit $threads big
  same_listings $threads "large program"
done

# Generated programs through the stage programs, and bremc -S.
for seed in 1 2; do
  rm -f g.*  # llvmemit appends to its files
  "$bin/bremgen" 4000 $seed >g.brm
  "$bin/srcparse" g && "$bin/irbuild" -f xml g || report "stages failed on seed $seed"
  run_llvmemit 1 g
  run_llvmemit 6 g
  same_listings 6 "generated program $seed"
  for f in 4.stm 5.ins 6.ins; do cp "$f.1" "g.$f"; done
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
