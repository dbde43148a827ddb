#!/usr/bin/env bash
# Checks that the generated LLVM IR is accepted by LLVM 16: for every golden
# case whose expected files hold a B.5.ins, each function of its final
# instruction listings whose temporaries are each defined once is put into a
# module of its own, together with declarations of the run-time routines and
# of the other functions it names, and must pass llvm-as-16 (which also runs
# the verifier). Functions that define a temporary twice are not yet SSA and
# are counted as skipped. Fails when no function at all was checked.
# Usage: check.sh GOLDEN_DIR
set -u
golden=$1
llvm_as=${LLVM_AS:-llvm-as-16}
if ! command -v "$llvm_as" >/dev/null 2>&1; then
  echo "FAIL: $llvm_as not found (scripts/setup.sh installs llvm-16)"
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

runtime='declare i64* @malloc(i64)
declare i64 @getint()
declare double @getfloat()
declare i64 @getch()
declare i64 @getarray(i64*)
declare i64 @getfarray(i64*)
declare void @putint(i64)
declare void @putfloat(double)
declare void @putch(i64)
declare void @putarray(i64, i64*)
declare void @putfarray(i64, i64*)
declare void @starttime()
declare void @stoptime()'
runtime_names=" malloc getint getfloat getch getarray getfarray putint putfloat putch putarray putfarray starttime stoptime "

checked=0
skipped=0
fail=0
for ins in "$golden"/*/expected/B.5.ins; do
  [[ -f $ins ]] || continue
  case_name=$(basename "$(dirname "$(dirname "$ins")")")
  rm -f "$work"/f.*
  # Split the final listings into one file per function (define ... }).
  awk -v dir="$work" '
    /^------~Final traced AS instructions/ { inlist = 1; next }
    /^------/ { inlist = 0 }
    inlist && /^define / { n++; file = sprintf("%s/f.%04d", dir, n); infn = 1 }
    inlist && infn { print > file }
    inlist && infn && /^}$/ { infn = 0; close(file) }
  ' "$ins"
  for fn in "$work"/f.*; do
    [[ -f $fn ]] || continue
    name=$(sed -n '1s/^define [a-z0-9]* @\([^(]*\)(.*/\1/p' "$fn")
    # Definitions: the parameters and every "%rN =" at the start of a line.
    dups=$( { sed -n '1p' "$fn" | grep -o '%r[0-9]*'; grep -o '^%r[0-9]* =' "$fn" | cut -d' ' -f1; } |
      sort | uniq -d)
    if [[ -n $dups ]]; then
      skipped=$((skipped + 1))
      continue
    fi
    {
      echo "$runtime"
      grep -o '@[A-Za-z0-9_$.-]*' "$fn" | sed 's/^@//' | sort -u | while read -r ref; do
        [[ $ref == "$name" || $runtime_names == *" $ref "* ]] && continue
        echo "declare void @$ref()"
      done
      cat "$fn"
    } >"$work/module.ll"
    if "$llvm_as" "$work/module.ll" -o /dev/null 2>"$work/err"; then
      checked=$((checked + 1))
    else
      echo "FAIL: $case_name: function $name is not accepted:"
      cat "$work/err"
      fail=1
    fi
  done
done
echo "$checked functions accepted, $skipped skipped (a temporary defined twice)"
if [[ $checked == 0 && $fail == 0 ]]; then
  echo "FAIL: no function was checked"
  fail=1
fi
[[ $fail == 0 ]] && echo ok
exit $fail
