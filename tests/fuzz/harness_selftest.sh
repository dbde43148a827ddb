#!/usr/bin/env bash
# Runs the misbehaving target on one input per kind of finding and requires
# the fuzzer to report exactly the findings and pass the clean runs.
# Usage: harness_selftest.sh FUZZ_SELFTEST_BINARY
set -u
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
mkdir "$work/tmp"
export TMPDIR=$work/tmp
# input:expected ("pass" = the fuzzer ends with status 0) :words its log must hold
cases=(
  "ok:pass:"
  "error:pass:"
  "written:pass:"
  "silent:find:without a message"
  "partial:find:but wrote out.txt"
  "status:find:ended with status 7"
  "segv:find:sanitizer report"
  "abort:find:died from signal 6"
  "overflow:find:heap-buffer-overflow"
  "ub:find:signed integer overflow"
  "huge:find:allocation-size-too-big"
  "grow:find:KiB of memory"
  "recurse:find:stack-overflow"
  "hang:find:libFuzzer: timeout"
)
for c in "${cases[@]}"; do
  IFS=: read -r input expect words <<<"$c"
  printf '%s' "$input" >"$work/$input"
  # Only the hang case needs a short limit; every other case gets one far
  # beyond what it takes on the slowest machine, so no finding is a timeout.
  limit=600
  [[ $input == hang ]] && limit=3
  timeout 900 "$bin" -runs=1 -timeout=$limit "$work/$input" >"$work/log" 2>&1
  status=$?
  if [[ $expect == pass && $status != 0 ]]; then
    echo "FAIL: '$input' should run cleanly, fuzzer status $status"; tail -n 20 "$work/log"; fail=1
  elif [[ $expect == find && $status == 0 ]]; then
    echo "FAIL: '$input' was not reported"; tail -n 20 "$work/log"; fail=1
  elif [[ -n $words ]] && ! grep -q "$words" "$work/log"; then
    echo "FAIL: '$input': the report lacks '$words'"; tail -n 20 "$work/log"; fail=1
  fi
done
# Every fuzzer process's fork server removes its scratch directory when the
# fuzzer ends, even when a run had to be stopped; a stopped server may take
# a moment to do so, so this waits for it up to a minute.
for ((i = 0; i < 600; i++)); do
  [[ -z $(ls -A "$work/tmp") ]] && break
  sleep 0.1
done
if [[ -n $(ls -A "$work/tmp") ]]; then
  echo "FAIL: scratch directories left behind:"; ls "$work/tmp"; fail=1
fi
[[ $fail == 0 ]] && echo "harness self-test: ${#cases[@]} cases ok"
exit $fail
