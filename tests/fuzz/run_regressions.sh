#!/usr/bin/env bash
# Runs every kept fuzzer finding through the real program of its folder and
# requires a clean end: status 0, or 1, 2 or 255 with a message on standard
# error or output and none of the program's output files written (never a
# signal, a sanitizer report, silence on failure or half-written output).
# Usage: run_regressions.sh REGRESSIONS_DIR BIN_DIR
set -u
dir=$1
bin=$(cd "$2" && pwd)
fail=0
work=$(mktemp -d)

# outputs PROGRAM: the files PROGRAM writes when it succeeds.
outputs() {
  case $1 in
    srcparse) echo B.1.src B.2.ast ;;
    irbuild) echo B.3.irp ;;
    llvmemit) echo B.4.stm B.5.ins B.6.ins ;;
    ssagen) echo B.7.ssa ;;
  esac
}
trap 'rm -rf "$work"' EXIT
for input in "$dir"/*/*; do
  [[ -f $input ]] || continue
  target=$(basename "$(dirname "$input")")
  rm -rf "${work:?}"/*
  # The commands of the input's target, run in turn while each succeeds.
  case $target in
    srcparse) cp "$input" "$work/B.brm"; cmds=("srcparse B") ;;
    xml | irbuild) cp "$input" "$work/B.2.ast"; cmds=("irbuild -f xml B") ;;
    llvmemit) cp "$input" "$work/B.3.irp"; cmds=("llvmemit B") ;;
    ssagen) cp "$input" "$work/B.6.ins"; cmds=("ssagen B") ;;
    pipeline) cp "$input" "$work/B.brm"; cmds=("srcparse B" "irbuild -f xml B" "llvmemit B" "ssagen B") ;;
    *) continue ;;
  esac
  for cmd in "${cmds[@]}"; do
    # shellcheck disable=SC2086
    (cd "$work" && timeout 600 "$bin"/$cmd </dev/null >"$work/.out" 2>"$work/.err")
    status=$?
    case $status in
      0) ;;
      1 | 2 | 255)
        if [[ ! -s $work/.out && ! -s $work/.err ]]; then
          echo "FAIL: $input: $cmd: status $status without a message"; fail=1
        fi ;;
      *) echo "FAIL: $input: $cmd: status $status"; head -c 3000 "$work/.err"; fail=1 ;;
    esac
    if grep -q "Sanitizer\|runtime error" "$work/.err"; then
      echo "FAIL: $input: $cmd: sanitizer report"; head -c 3000 "$work/.err"; fail=1
    fi
    if [[ $status != 0 ]]; then
      for out in $(outputs "${cmd%% *}"); do
        [[ -e $work/$out ]] && { echo "FAIL: $input: $cmd: failed but wrote $out"; fail=1; }
      done
      break
    fi
  done
done
[[ $fail == 0 ]] && echo ok
exit $fail
