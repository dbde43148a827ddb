#!/usr/bin/env bash
# Runs one golden case: copies the case's input files into a fresh directory,
# runs each line of its `cmd` file there (a program of BIN_DIR and its
# arguments, standard input empty), and compares byte for byte:
#   - step N's standard output, standard error and exit status with
#     expected/N.stdout, expected/N.stderr and expected/N.status (an absent
#     file means empty output, respectively status 0);
#   - every other file of expected/ with the file of that name afterwards;
#   - and checks that no file other than the inputs and those is left behind.
# A module's target lines name the machine: in a .7.ssa file they are read
# as 'target datalayout = "HOST"' and 'target triple = "HOST"' (the ssa
# check compares the real lines with what clang-16 says).
# Usage: run_golden.sh CASE_DIR BIN_DIR
set -u
case_dir=$1
bin_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for f in "$case_dir"/*; do
  name=$(basename "$f")
  [[ $name == cmd || $name == expected || $name == README ]] && continue
  cp "$f" "$work/"
done
inputs=$(cd "$work" && ls -A)

fail=0
report() { echo "FAIL: $*"; fail=1; }

# compare EXPECTED_FILE ACTUAL_FILE LABEL: byte comparison with a short diff.
compare() {
  if ! cmp -s "$1" "$2"; then
    report "$3 differs"
    diff <(head -c 200000 "$1") <(head -c 200000 "$2") | head -n 40
  fi
}

step=0
while IFS= read -r line || [[ -n $line ]]; do
  [[ -z $line || $line == \#* ]] && continue
  step=$((step + 1))
  read -r -a argv <<<"$line"
  prog=${argv[0]}
  (cd "$work" && "$bin_dir/$prog" "${argv[@]:1}" </dev/null >"$work/.out.$step" 2>"$work/.err.$step")
  status=$?
  exp=$case_dir/expected
  for stream in stdout stderr; do
    actual=$work/.out.$step
    [[ $stream == stderr ]] && actual=$work/.err.$step
    if [[ -f $exp/$step.$stream ]]; then
      compare "$exp/$step.$stream" "$actual" "step $step ($line) $stream"
    elif [[ -s $actual ]]; then
      report "step $step ($line) wrote to $stream:"
      head -c 2000 "$actual"
    fi
  done
  want=0
  [[ -f $exp/$step.status ]] && want=$(tr -d '[:space:]' <"$exp/$step.status")
  [[ $status != "$want" ]] && report "step $step ($line) exit status $status, expected $want"
done <"$case_dir/cmd"

# Output files: each expected one must match; nothing unexpected may exist.
for f in "$case_dir"/expected/*; do
  [[ -e $f ]] || continue
  name=$(basename "$f")
  [[ $name =~ ^[0-9]+\.(stdout|stderr|status)$ ]] && continue
  if [[ -f $work/$name && $name == *.7.ssa ]]; then
    sed -E '1,2s/^(target (datalayout|triple) = )"[^"]*"$/\1"HOST"/' "$work/$name" >"$work/.masked"
    compare "$f" "$work/.masked" "$name"
  elif [[ -f $work/$name ]]; then
    compare "$f" "$work/$name" "$name"
  else
    report "$name was not written"
  fi
done
for f in "$work"/*; do
  [[ -e $f ]] || continue
  name=$(basename "$f")
  grep -qxF "$name" <<<"$inputs" && continue
  [[ -f $case_dir/expected/$name ]] || report "unexpected file $name was written"
done

if [[ $fail == 0 ]]; then echo "ok"; fi
exit $fail
