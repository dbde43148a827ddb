#!/usr/bin/env bash
# Compiles each faulty program of ERRORS_DIR (NAME.brm) with bremc from
# inside a scratch directory and checks that bremc exits with status 1, that
# its standard error is exactly NAME.stderr (FILE:LINE:COL: error: MESSAGE,
# the source line, a caret), that its standard output is empty, and that no
# file is left behind.
# Usage: check_diagnostics.sh BREMC ERRORS_DIR
set -u
bremc=$1
dir=$2
source "$(dirname "${BASH_SOURCE[0]}")/scratch.sh"
for src in "$dir"/*.brm; do
  name=$(basename "$src" .brm)
  rm -rf "$work/run"
  mkdir "$work/run"
  cp "$src" "$work/run/"
  (cd "$work/run" && "$bremc" "$name.brm" >"$work/stdout" 2>"$work/stderr")
  status=$?
  [[ $status == 1 ]] || { echo "FAIL: $name: exit status $status, expected 1"; fail=1; }
  if ! cmp -s "$dir/$name.stderr" "$work/stderr"; then
    echo "FAIL: $name: standard error differs (expected, actual):"
    diff "$dir/$name.stderr" "$work/stderr"
    fail=1
  fi
  [[ -s $work/stdout ]] && { echo "FAIL: $name: wrote to standard output"; fail=1; }
  left=$(cd "$work/run" && ls -A | grep -vxF "$name.brm")
  [[ -n $left ]] && { echo "FAIL: $name: left files behind: $left"; fail=1; }
done
[[ $fail == 0 ]] && echo ok
exit $fail
