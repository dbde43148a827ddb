#!/usr/bin/env bash
# Runs the run-time library's check program on its fixed input and compares
# its standard output and its single timer line on standard error; then runs
# the program that reads arrays with counts far beyond its input.
# Usage: check_runtime.sh PROGRAM COUNTS_PROGRAM E2E_DIR
set -u
prog=$1
counts=$2
dir=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$prog" <"$dir/runtime_check.in" >"$work/stdout" 2>"$work/stderr"
status=$?
fail=0
[[ $status == 0 ]] || { echo "FAIL: exit status $status"; fail=1; }
if ! cmp -s "$dir/runtime_check.expected" "$work/stdout"; then
  echo "FAIL: standard output differs (expected, actual):"
  diff "$dir/runtime_check.expected" "$work/stdout"
  fail=1
fi
if ! grep -qxE 'timer: [0-9]+\.[0-9]{6} s' "$work/stderr" || [[ $(wc -l <"$work/stderr") != 1 ]]; then
  echo "FAIL: standard error is not one timer line:"
  cat "$work/stderr"
  fail=1
fi
# A count of 10^22 with three numbers behind it reads them and stops; the
# limit only turns a hang into a failure, it never bounds a correct run.
timeout 300 "$counts" <"$dir/runtime_counts.in" >"$work/counts" 2>&1
status=$?
[[ $status == 0 ]] || { echo "FAIL: the huge counts: exit status $status"; fail=1; }
if ! cmp -s "$dir/runtime_counts.expected" "$work/counts"; then
  echo "FAIL: the huge counts: output differs (expected, actual):"
  diff "$dir/runtime_counts.expected" "$work/counts"
  fail=1
fi
[[ $fail == 0 ]] && echo ok
exit $fail
