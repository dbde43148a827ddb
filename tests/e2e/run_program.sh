#!/usr/bin/env bash
# Compiles one brem program with bremc at one optimisation level, runs it and
# compares what it does with the files kept beside the source:
#   NAME.expected  standard output, byte for byte
#   NAME.in        standard input (empty when absent)
#   NAME.status    exit status (0 when absent)
# Standard error may hold only timer lines. Further options (--check) go to
# bremc as well: they must not change what the program does.
# Usage: run_program.sh BREMC SOURCE.brm -On [OPTION...]
set -u
bremc=$1
src=$2
opt=$3
shift 3
base=${src%.brm}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! "$bremc" "$opt" "$@" -o "$work/prog" "$src" 2>"$work/compile.err"; then
  echo "FAIL: bremc $opt $* $src did not compile it:"
  head -c 4000 "$work/compile.err"
  exit 1
fi
input=/dev/null
[[ -f $base.in ]] && input=$base.in
timeout 600 "$work/prog" <"$input" >"$work/stdout" 2>"$work/stderr"
status=$?

fail=0
if ! cmp -s "$base.expected" "$work/stdout"; then
  echo "FAIL: standard output differs (expected, actual):"
  diff "$base.expected" "$work/stdout" | head -n 40
  fail=1
fi
want=0
[[ -f $base.status ]] && want=$(tr -d '[:space:]' <"$base.status")
if [[ $status != "$want" ]]; then
  echo "FAIL: exit status $status, expected $want"
  fail=1
fi
if grep -qvE '^timer: [0-9]+\.[0-9]{6} s$' "$work/stderr"; then
  echo "FAIL: unexpected standard error:"
  head -c 2000 "$work/stderr"
  fail=1
fi
[[ $fail == 0 ]] && echo ok
exit $fail
