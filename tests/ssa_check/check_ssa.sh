#!/usr/bin/env bash
# Checks that ssagen turns every instruction file of the golden cases, and of
# every example program taken through the whole pipeline, into a module that
# LLVM 16 accepts: llvm-as-16 parses it and opt-16 -passes=verify finds no
# fault, for the improved module and for the plain one of --no-opt. Also
# checks that --dump leaves B.7.ssa exactly as without it, and that the
# module's target lines are those clang-16 gives an empty module here.
# Usage: check_ssa.sh GOLDEN_DIR EXAMPLES_DIR BIN_DIR
set -u
golden=$(cd "$1" && pwd)
examples=$(cd "$2" && pwd)
bin=$(cd "$3" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in llvm-as-16 opt-16 clang-16; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "FAIL: $tool not found (install the package llvm-16)"
    exit 1
  fi
done

fail=0
checked=0
# The target lines of this machine, as clang-16 writes them.
target=$(clang-16 -S -emit-llvm -x c -o - - </dev/null | grep -E '^target (datalayout|triple) = ')
if [[ $(wc -l <<<"$target") != 2 ]]; then
  echo "FAIL: clang-16 gave no target lines for an empty module"
  exit 1
fi

# check DIR BASE LABEL: runs ssagen on DIR/BASE.6.ins and verifies the module.
check() {
  local dir=$1 base=$2 label=$3
  if ! (cd "$dir" && "$bin/ssagen" "$base" </dev/null >ssagen.out 2>&1); then
    echo "FAIL: $label: ssagen failed:"; head -n 5 "$dir/ssagen.out"; fail=1; return
  fi
  if ! llvm-as-16 "$dir/$base.7.ssa" -o "$dir/$base.bc" 2>"$dir/as.err"; then
    echo "FAIL: $label: llvm-as-16 rejects $base.7.ssa:"; head -n 5 "$dir/as.err"; fail=1; return
  fi
  if ! opt-16 -passes=verify "$dir/$base.bc" -o /dev/null 2>"$dir/opt.err"; then
    echo "FAIL: $label: opt-16 -passes=verify rejects $base.7.ssa:"; head -n 5 "$dir/opt.err"; fail=1; return
  fi
  if [[ $(head -n 2 "$dir/$base.7.ssa") != "$target" ]]; then
    echo "FAIL: $label: the target lines are not those of clang-16:"; head -n 2 "$dir/$base.7.ssa"; fail=1; return
  fi
  cp "$dir/$base.7.ssa" "$dir/first.ssa"
  if ! (cd "$dir" && "$bin/ssagen" --dump "$base" </dev/null >/dev/null 2>&1) ||
     ! cmp -s "$dir/first.ssa" "$dir/$base.7.ssa"; then
    echo "FAIL: $label: ssagen --dump gives a different $base.7.ssa"; fail=1; return
  fi
  if ! (cd "$dir" && "$bin/ssagen" --no-opt "$base" </dev/null >/dev/null 2>&1) ||
     ! opt-16 -passes=verify "$dir/$base.7.ssa" -o /dev/null 2>"$dir/opt.err"; then
    echo "FAIL: $label: the module of ssagen --no-opt is rejected:"; head -n 5 "$dir/opt.err"; fail=1; return
  fi
  checked=$((checked + 1))
}

for ins in "$golden"/*/expected/*.6.ins; do
  [[ -e $ins ]] || continue
  case_name=$(basename "$(dirname "$(dirname "$ins")")")
  base=$(basename "$ins" .6.ins)
  dir=$work/golden-$case_name
  mkdir -p "$dir"
  cp "$ins" "$dir/"
  check "$dir" "$base" "golden/$case_name"
done

for src in "$examples"/*.brm; do
  [[ -e $src ]] || continue
  base=$(basename "$src" .brm)
  dir=$work/example-$base
  mkdir -p "$dir"
  cp "$src" "$dir/"
  if ! (cd "$dir" && "$bin/srcparse" "$base" && "$bin/irbuild" -f xml "$base" &&
        "$bin/llvmemit" "$base") </dev/null >"$dir/front.out" 2>&1; then
    echo "FAIL: examples/$base.brm: the stages before ssagen failed:"; head -n 5 "$dir/front.out"; fail=1
    continue
  fi
  check "$dir" "$base" "examples/$base.brm"
done

if [[ $checked == 0 ]]; then
  echo "FAIL: no module was checked"
  fail=1
fi
[[ $fail == 0 ]] && echo "ok: $checked modules accepted by LLVM 16"
exit $fail
