#!/usr/bin/env bash
# srcparse, irbuild, llvmemit, ssagen and bremc spread their work over
# threads: with one thread and with several they must give the same files,
# messages and status. Usage: check_threads.sh BIN_DIR FIXTURE_DIR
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

# irbuild translates the classes on workers: the same IR file in both
# forms, and the first error in class order, whatever the threads.
# Runs irbuild with $1 threads and the rest as its arguments; keeps stdout,
# stderr, status and the IR file (or that there is none).
run_irbuild() {
  local threads=$1 base=${*: -1}
  shift
  rm -f "$base.3.irp"
  BREM_THREADS=$threads "$bin/irbuild" "$@" >"out.$threads" 2>"err.$threads"
  echo $? >"status.$threads"
  if [ -f "$base.3.irp" ]; then mv "$base.3.irp" "ssa.$threads"; else echo none >"ssa.$threads"; fi
}
# Classes with an error in the third and the fifth: the third's is reported.
{
  echo 'public int main() { putnum(1); return 0; }'
  echo 'public class A1 { int f; public int m(int a) { return a + this.f; } }'
  echo 'public class A2 extends A1 { public int n(int a) { return a * 2; } }'
  echo 'public class A3 { public int m(int a) { return undefinedOne; } }'
  echo 'public class A4 { public int m(int a) { while (a > 0) { a = a - 1; } return a; } }'
  echo 'public class A5 { public int m(int a) { return undefinedTwo; } }'
} >e.brm
# An error in main only, after classes that are fine.
{
  echo 'public int main() { putnum(undefinedInMain); return 0; }'
  for c in 1 2 3 4 5 6 7; do echo "public class C$c { public int m(int a) { return a + $c; } }"; done
} >f.brm
"$bin/bremgen" 3000 4 >h.brm
# A syntax tree of more than 8 MiB: with several threads it is checked in parts.
"$bin/bremgen" 18000 5 >l.brm
for base in e f h l; do "$bin/srcparse" $base || report "srcparse failed on $base"; done
# Two classes the syntax tree reader refuses (an unknown operator each,
# read on the workers): the first one's message.
awk 'index($0, "<op>") && ++c % 500 == 0 && c <= 1000 { sub(/<op>[^<]*<\/op>/, "<op>BOGUS" c "</op>") } { print }' \
  h.2.ast >hm.2.ast
while read -r base status form message; do
  run_irbuild 1 -f "$form" $base
  [ "$(cat status.1)" = "$status" ] || report "irbuild $base: status $(cat status.1), not $status"
  [ -z "$message" ] || grep -qF "$message" err.1 || report "irbuild $base: no '$message' in: $(cat err.1)"
  for threads in 3 11; do
    run_irbuild $threads -f "$form" $base
    same_as_one $threads "irbuild -f $form $base"
  done
done <<'TABLE'
e 1 xml (line:4 col:48) Undefined variable!
f 1 xml (line:1 col:28) Undefined variable!
h 0 xml
h 0 paren
hm 1 xml unknown operator 'BOGUS500'
l 0 xml
TABLE

# Lists llvmemit reads early, as the check scan passes each function, or
# refuses: whatever the threads, the same messages, status and files.
# Runs llvmemit on base with $1 threads; keeps stdout, stderr, status and
# the listings (or that there are none).
run_emit_any() {
  local threads=$1 base=$2
  rm -f "$base.4.stm" "$base.5.ins" "$base.6.ins"
  BREM_THREADS=$threads "$bin/llvmemit" "$base" >"out.$threads" 2>"err.$threads"
  echo $? >"status.$threads"
  cat "$base.4.stm" "$base.5.ins" "$base.6.ins" >"ssa.$threads" 2>/dev/null || echo none >"ssa.$threads"
}
# Line n of the file that equals $2 becomes $3.
nth_line() { awk -v n="$1" -v from="$2" -v to="$3" '$0 == from && ++c == n { $0 = to } { print }'; }
"$bin/bremgen" 300 3 >m.brm
"$bin/srcparse" m && "$bin/irbuild" -f xml m || report "the program of the refusals does not build"
mv m.3.irp m.orig
first_end=$(grep -n -m1 '^</FuncDecl>$' m.orig | cut -d: -f1)
lines=$(wc -l <m.orig)
links=$(grep -c '^<FuncDeclList>$' m.orig)
while read -r name status message; do
  case $name in
    whole) cp m.orig m.3.irp ;;
    # The first link's rest comes before its function: read again in list order.
    rest-first) { sed -n 1,2p m.orig; sed -n "$((first_end + 1)),$((lines - 1))p" m.orig
                  sed -n "3,${first_end}p" m.orig; sed -n "${lines}p" m.orig; } >m.3.irp ;;
    no-function) nth_line 5 '<FuncDecl>' '<FuncDecX>' <m.orig | nth_line 5 '</FuncDecl>' '</FuncDecX>' >m.3.irp ;;
    # The 7th list element and its end tag (the 7th from the last) renamed.
    no-rest) nth_line 7 '<FuncDeclList>' '<FuncDeclLisX>' <m.orig |
               nth_line $((links - 6)) '</FuncDeclList>' '</FuncDeclLisX>' >m.3.irp ;;
    bad-function) awk 'index($0, "<IntConst>") && ++c == 200 { gsub(/IntConst/, "IntKonst") } { print }' \
                    m.orig >m.3.irp ;;
    mismatch) nth_line 300 '</Seq>' '</Sq>' <m.orig >m.3.irp ;;
    cut) head -c 100000 m.orig >m.3.irp ;;
  esac
  run_emit_any 1 m
  [ "$(cat status.1)" = "$status" ] || report "$name: status $(cat status.1), not $status"
  [ -z "$message" ] || grep -qF "$message" err.1 || report "$name: no '$message' in: $(cat err.1)"
  for threads in 4 13; do
    run_emit_any $threads m
    same_as_one $threads "llvmemit, $name"
  done
done <<'TABLE'
whole 0
rest-first 0
no-function 255 missing child <FuncDecl>
no-rest 255 missing child <FuncDeclList>
bad-function 255 IntKonst
mismatch 255 Sq
cut 255 ends early
TABLE

# Generated programs through the stage programs, and bremc -S; the last one
# large enough for llvmemit's and ssagen's check scans to run in parts.
for seed in 1 2 3; do
  rm -f g.*  # llvmemit appends to its files
  "$bin/bremgen" $((seed == 3 ? 18000 : 4000)) $seed >g.brm
  BREM_THREADS=1 "$bin/srcparse" g && mv g.1.src src.1 && mv g.2.ast ast.1 || report "srcparse failed on seed $seed"
  BREM_THREADS=7 "$bin/srcparse" g && cmp -s src.1 g.1.src && cmp -s ast.1 g.2.ast ||
    report "srcparse: the listing or the tree differs with 7 threads (seed $seed)"
  "$bin/irbuild" -f xml g || report "irbuild failed on seed $seed"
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
