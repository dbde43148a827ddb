#!/usr/bin/env bash
# Smoke test of the generator and the benchmark script; judges no timing.
#
# Usage: smoke.sh BIN_DIR BENCH_SOURCE_DIR
#
#  - bremgen's output is the same on every run and differs between seeds;
#    its line count is within 5% of the one asked for; bad arguments fail;
#  - programs of two seeds pass srcparse, irbuild -f xml, llvmemit and ssagen,
#    build with bremc at -O0 and -O2, end with status 0 on an empty input and
#    print the same at both levels;
#  - a 2000-line program holds every construct the benchmark relies on;
#  - run.sh runs end to end on a tiny size with one repetition, prints a row
#    for every stage and for the whole compile, and removes its scratch files.
set -u
bin=$1
src=$2
failures=0
passes=0

# Records one check's result.
check() {
  local what=$1
  shift
  if "$@"; then
    passes=$((passes + 1))
  else
    echo "FAIL: $what"
    failures=$((failures + 1))
  fi
}

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-smoke.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# --- the generator on its own
"$bin/bremgen" 300 1 >a.brm
"$bin/bremgen" 300 1 >b.brm
"$bin/bremgen" 300 2 >c.brm
check "same LINES and SEED give the same bytes" cmp -s a.brm b.brm
check "another seed gives another program" bash -c '! cmp -s a.brm c.brm'
for lines in 300 5000; do
  n=$("$bin/bremgen" "$lines" 3 | wc -l)
  check "bremgen $lines 3 has $n lines, within 5%" test $((n * 100)) -ge $((lines * 95)) -a $((n * 100)) -le $((lines * 105))
done
for args in "" "300" "abc 1" "300 -1" "99 1" "300 1 2"; do
  # shellcheck disable=SC2086
  "$bin/bremgen" $args >/dev/null 2>err.txt
  status=$?
  check "bremgen '$args' is refused with status 2 and a message" test $status -eq 2 -a -s err.txt
done

# --- generated programs through the pipeline and run
for seed in 1 2; do
  dir=p$seed
  mkdir "$dir"
  "$bin/bremgen" 300 "$seed" >"$dir/B.brm"
  (
    cd "$dir" || exit 1
    "$bin/srcparse" B >/dev/null 2>stage.err || { echo "srcparse failed"; cat stage.err; exit 1; }
    "$bin/irbuild" -f xml B >/dev/null 2>stage.err || { echo "irbuild failed"; cat stage.err; exit 1; }
    "$bin/llvmemit" B >/dev/null 2>stage.err || { echo "llvmemit failed"; cat stage.err; exit 1; }
    "$bin/ssagen" B >/dev/null 2>stage.err || { echo "ssagen failed"; cat stage.err; exit 1; }
    for f in B.1.src B.2.ast B.3.irp B.4.stm B.5.ins B.6.ins B.7.ssa; do
      [[ -s $f ]] || { echo "$f is missing or empty"; exit 1; }
    done
    grep -q 'define .*@main' B.7.ssa || { echo "B.7.ssa defines no main"; exit 1; }
  )
  check "seed $seed: every stage succeeds" test $? -eq 0
  for opt in O0 O2; do
    "$bin/bremc" -$opt -o "$dir/prog$opt" "$dir/B.brm" 2>"$dir/bremc.err"
    check "seed $seed: bremc -$opt builds the program" test $? -eq 0
    timeout 60 "$dir/prog$opt" </dev/null >"$dir/out$opt" 2>"$dir/err$opt"
    check "seed $seed: the -$opt program ends with status 0 on an empty input" test $? -eq 0
  done
  check "seed $seed: -O0 and -O2 print the same" cmp -s "$dir/outO0" "$dir/outO2"
  check "seed $seed: the program prints its timers" grep -q '^timer: ' "$dir/errO0"
done

# --- constructs in a program of realistic size
"$bin/bremgen" 2000 5 >big.brm
while IFS='|' read -r what pattern; do
  check "2000 lines hold: $what" grep -Eq -- "$pattern" big.brm
done <<'EOF'
subclass|^public class [A-Za-z0-9]+ extends [A-Z][A-Za-z]*[0-9]+ \{
int field|^  int [a-z0-9]+ = -?[0-9]+;
float field|^  float [a-z0-9]+ = [0-9]+\.[0-9]+;
int[] field|^  int\[\] [a-z0-9]+ = \{
float[] field|^  float\[\] [a-z0-9]+ = \{
object field|^  class [A-Za-z0-9]+ [a-z0-9]+;
int local|^    int [a-z0-9]+ = 
float local|^    float [a-z0-9]+ = 
int[] local|^    int\[\] [a-z0-9]+
float[] local|^    float\[\] [a-z0-9]+
object local|^    class [A-Za-z0-9]+ [a-z0-9]+;
object formal|\(([a-z]+(\[\])? [a-z0-9]+, )*class [A-Za-z0-9]+ [a-z0-9]+
array formal|\(([a-z]+ [a-z0-9]+, )*(int|float)\[\] [a-z0-9]+[,)]
if/else|\} else \{
else if|\} else if \(
nested loops|^      while \(
break|break;
continue|continue;
while without a body|^ *while \(.*\);$
escape expression|\(\{ .* \} 
escape as a place|^ *\(\{ .* \} [a-z0-9]+\) = 
new int[n]|new int\[
new float[n]|new float\[
array init|\[\] = \{
length|length\(
object creation|= new [A-Z][A-Za-z0-9]*\(\);
setup after new|^ *[a-z0-9.]+\.setup\(
call through a field|this\.[a-z0-9]+\.[a-z0-9]+\(
this|this\.
unary minus|[(=,] -[a-z(]
not|!\(
and, or|&&.*\|\||\|\|.*&&
comparisons|<=.*>=|>=.*<=
equality|==.*!=|!=.*==
getnum|getnum\(\)
getch|getch\(\)
getarray|getarray\(
putnum|putnum\(
putch|putch\(
putarray|putarray\(
starttime|starttime\(\)
stoptime|stoptime\(\)
EOF
# Expression size by binary operators per line: mostly small, a few deep ones.
read -r total deep small < <(awk '{ n = gsub(/ (\+|-|\*|\/|&&|\|\||<|<=|>|>=|==|!=) /, "&"); if (n >= 10) d++; if (n <= 3) s++ } END { print NR, d + 0, s + 0 }' big.brm)
check "2000 lines hold a few lines of 10 or more operators ($deep)" test "$deep" -ge 1 -a $((deep * 100)) -le "$total"
check "most lines have at most 3 operators ($small of $total)" test $((small * 100)) -ge $((total * 80))

# --- run.sh end to end, one repetition of a tiny size
mkdir scratch
BIN=$bin REPS=1 BENCH_DIR=$work/scratch bash "$src/run.sh" 500 >table.md 2>run.err
check "run.sh 500 succeeds" test $? -eq 0
for row in "srcparse" "irbuild -f xml" "llvmemit" "ssagen"; do
  check "run.sh prints a row for $row" grep -Eq "^\| 500 \| $row \|( [^|]+ \|){6}$" table.md
done
check "run.sh prints the whole-compile row" grep -Eq '^\| 500 \|( [^|]+ \|){10}$' table.md
check "run.sh removes its scratch directory" test -z "$(ls -A scratch)"
BIN=$bin bash "$src/run.sh" 12x >/dev/null 2>&1
check "run.sh refuses a size that is not a number" test $? -eq 2

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
