#!/usr/bin/env bash
# LLVM removes the checks it can prove: in checks/provable.brm, built with
# --check and optimised by opt-16 -O2, the index checks of the loop that
# stores (line 7) and of the loop that sums (line 10) are gone, while the
# check of an index read from the input (line 12) stays; the module passes
# LLVM's verifier.
# Usage: check_provable.sh BREMC SOURCE
set -u
bremc=$1
src=$2
source "$(dirname "${BASH_SOURCE[0]}")/scratch.sh"
opt=$(command -v opt-16 || command -v opt) || { echo "FAIL: opt-16 not found (package llvm-16)"; exit 1; }

cp "$src" "$work/prog.brm"
(cd "$work" && "$bremc" --check -S -o prog.ll prog.brm) || { echo "FAIL: bremc --check -S"; exit 1; }
"$opt" -passes=verify -disable-output "$work/prog.ll" || report "the checked module does not verify"
"$opt" -O2 -S -o "$work/opt.ll" "$work/prog.ll" || { echo "FAIL: opt -O2"; exit 1; }
# The index checks before and after optimisation, by source line.
lines() { grep -o '@__brem_index_fail(.*' "$1" | grep -oE 'i64 [0-9]+, i64 [0-9]+\)' | awk '{ print $2 }' | tr -d ',' | sort -n -u | tr '\n' ' '; }
before=$(lines "$work/prog.ll")
after=$(lines "$work/opt.ll")
[[ $before == "7 10 12 " ]] || report "index checks before optimisation on lines '$before', expected '7 10 12 '"
[[ $after == "12 " ]] || report "index checks after optimisation on lines '$after', expected '12 '"
[[ $fail == 0 ]] && echo "the loops' checks are removed, the input's check stays"
exit $fail
