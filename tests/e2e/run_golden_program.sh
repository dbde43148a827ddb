#!/usr/bin/env bash
# Compiles the program of a golden case (each base name that its cmd file
# hands to llvmemit or ssagen, when B.brm is one of its inputs) with bremc at
# -O0 and at -O2, runs both with empty standard input, and checks that both
# end normally with the same standard output and exit status. When
# EXPECT_DIR holds CASE.expected (and CASE.status), the output and status
# must also be those. Built with --check at -O2, it must do exactly what it
# does without (standard error included, which is then empty of errors).
# (main's result is the exit status, so a status above
# 128 alone does not mean a crash: only timeouts and the crash signals count.)
# Usage: run_golden_program.sh CASE_DIR BREMC EXPECT_DIR
set -u
case_dir=$1
bremc=$2
expect_dir=$3
name=$(basename "$case_dir")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bases=$(awk '$1 == "llvmemit" || $1 == "ssagen" { print $NF }' "$case_dir/cmd" | sort -u)
fail=0
ran=0
for base in $bases; do
  src=$case_dir/$base.brm
  [[ -f $src ]] || continue
  ran=1
  bad=0
  for opt in -O0 -O2 "-O2 --check"; do
    out=$work/${opt// /}
    mkdir -p "$out"
    # shellcheck disable=SC2086  # the options are words
    if ! "$bremc" $opt -o "$out/prog" "$src" 2>"$out/compile.err"; then
      echo "FAIL: bremc $opt $base.brm:"
      head -c 4000 "$out/compile.err"
      bad=1
      continue
    fi
    timeout 600 "$out/prog" </dev/null >"$out/stdout" 2>"$out/stderr.raw"
    echo $? >"$out/status"
    sed -E 's/^timer: [0-9]+\.[0-9]{6} s$/timer: (time) s/' "$out/stderr.raw" >"$out/stderr"  # times vary
    status=$(cat "$out/status")
    # 124: timed out; 128 + SIGILL, SIGABRT, SIGBUS, SIGFPE, SIGSEGV: crashed.
    if [[ " 124 132 134 135 136 139 " == *" $status "* ]]; then
      echo "FAIL: $base.brm at $opt ended with status $status (timed out or crashed)"
      bad=1
    fi
  done
  if [[ $bad == 1 ]]; then
    fail=1
    rm -rf "$work"/-O*
    continue
  fi
  if ! cmp -s "$work/-O0/stdout" "$work/-O2/stdout" || ! cmp -s "$work/-O0/status" "$work/-O2/status"; then
    echo "FAIL: $base.brm behaves differently at -O0 and -O2 (status $(cat "$work/-O0/status") and $(cat "$work/-O2/status")):"
    diff "$work/-O0/stdout" "$work/-O2/stdout" | head -n 20
    fail=1
  fi
  for part in stdout stderr status; do
    if ! cmp -s "$work/-O2/$part" "$work/-O2--check/$part"; then
      echo "FAIL: $base.brm: its $part with --check differs from the one without:"
      diff "$work/-O2/$part" "$work/-O2--check/$part" | head -n 20
      fail=1
    fi
  done
  if [[ -f $expect_dir/$name.expected ]]; then
    if ! cmp -s "$expect_dir/$name.expected" "$work/-O2/stdout"; then
      echo "FAIL: standard output differs from $name.expected:"
      diff "$expect_dir/$name.expected" "$work/-O2/stdout" | head -n 40
      fail=1
    fi
    want=0
    [[ -f $expect_dir/$name.status ]] && want=$(tr -d '[:space:]' <"$expect_dir/$name.status")
    if [[ $(cat "$work/-O2/status") != "$want" ]]; then
      echo "FAIL: exit status $(cat "$work/-O2/status"), expected $want"
      fail=1
    fi
  fi
  rm -rf "$work"/-O*
done
if [[ $ran == 0 ]]; then
  echo "FAIL: no program of this case could be found"
  fail=1
fi
[[ $fail == 0 ]] && echo ok
exit $fail
