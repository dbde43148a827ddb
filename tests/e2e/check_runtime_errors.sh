#!/usr/bin/env bash
# The run-time errors of compiled programs: every case of the table
# (checks/cases.txt) is compiled by bremc at -O0 and at -O2, run, and must
# write exactly its standard output, its one line on standard error, and end
# with its exit status.
# Usage: check_runtime_errors.sh BREMC CASES
set -u
bremc=$1
cases=$2
source "$(dirname "${BASH_SOURCE[0]}")/scratch.sh"
count=0

# Splits the table into one folder per case: settings in "settings", the
# program in "prog.brm".
awk -v dir="$work" '
  /^=== / { n++; d = dir "/case" n; system("mkdir -p \"" d "\""); print substr($0, 5) > (d "/name"); part = "settings"; next }
  n == 0 { next }
  part == "settings" && /^---$/ { part = "prog.brm"; next }
  { print > (d "/" part) }
' "$cases"

# setting DIR KEY DEFAULT: the value of "KEY: value" in the case's settings.
setting() {
  local line
  line=$(grep -m1 "^$2:" "$1/settings")
  if [[ -z $line ]]; then printf '%s' "$3"; else line=${line#"$2":}; printf '%s' "${line# }"; fi
}

for dir in "$work"/case*; do
  name=$(cat "$dir/name")
  flags=$(setting "$dir" flags --check)
  want_out=$(setting "$dir" stdout "")
  want_err=$(setting "$dir" stderr "")
  want_status=$(setting "$dir" status 3)
  for opt in -O0 -O2; do
    count=$((count + 1))
    # shellcheck disable=SC2086  # flags are words
    if ! (cd "$dir" && "$bremc" $opt $flags -o prog prog.brm 2>compile.err); then
      echo "FAIL: $name ($opt): bremc $opt $flags failed:"; head -c 2000 "$dir/compile.err"; fail=1; continue
    fi
    # The stack overflow cases need a limited stack, as systems give by default.
    (cd "$dir" && ulimit -s 8192 && timeout 120 ./prog </dev/null >stdout 2>stderr; echo $? >status)
    got_out=$(cat "$dir/stdout")
    got_err=$(cat "$dir/stderr")
    got_status=$(cat "$dir/status")
    if [[ $got_out != "$want_out" || $got_err != "$want_err" || $got_status != "$want_status" ]]; then
      echo "FAIL: $name ($opt $flags)"
      echo "  stdout: '$got_out', expected '$want_out'"
      echo "  stderr: '$got_err', expected '$want_err'"
      echo "  status: $got_status, expected $want_status"
      fail=1
    fi
  done
done
[[ $fail == 0 ]] && echo "all $count runs of the run-time error table behave as listed"
exit $fail
