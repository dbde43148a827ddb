#!/usr/bin/env bash
# Runs every brem program of the examples and of the golden cases through the
# four stages by hand (srcparse, irbuild -f xml, llvmemit, ssagen), checks the
# LLVM module with llvm-as and opt's verifier, links it with the run-time
# library, runs it and compares its output and exit status with the example's
# expectation. Golden cases that reach code generation are built and verified,
# and run where tests/e2e/golden-runs holds what they print; cases whose
# stages are meant to fail are left out. Every stage must end cleanly with nothing on
# stderr.
# Usage: pipeline.sh BIN_DIR SOURCE_DIR
set -u
bin=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in llvm-as-16 opt-16 clang-16; do
  command -v $tool >/dev/null || { echo "FAIL: $tool not found"; exit 1; }
done

fail=0
count=0
failed() { echo "FAIL: $*"; fail=1; }

# build NAME DIR: runs the stages and the LLVM checks in DIR on B.brm and
# links B.exe; returns non-zero after reporting the first failing step.
build() {
  local name=$1 dir=$2 s
  for s in "srcparse B" "irbuild -f xml B" "llvmemit B" "ssagen B"; do
    read -r -a argv <<<"$s"
    if ! (cd "$dir" && "$bin/${argv[0]}" "${argv[@]:1}" </dev/null >out 2>err) || [[ -s $dir/err ]]; then
      failed "$name: '$s' failed: $(head -c 300 "$dir/err")"
      return 1
    fi
  done
  if ! (cd "$dir" && llvm-as-16 B.7.ssa -o B.bc 2>err && opt-16 -passes=verify -disable-output B.bc 2>>err); then
    failed "$name: B.7.ssa rejected by LLVM: $(head -c 300 "$dir/err")"
    return 1
  fi
  if ! (cd "$dir" && clang-16 -O0 -Wno-override-module B.bc "$bin/libbremrt.a" -o B.exe 2>err); then
    failed "$name: link failed: $(head -c 300 "$dir/err")"
    return 1
  fi
  count=$((count + 1))
}

# The examples: output and status as written down beside each.
for f in "$src"/examples/*.brm; do
  name=$(basename "$f" .brm)
  dir=$work/ex-$name
  mkdir -p "$dir"
  cp "$f" "$dir/B.brm"
  build "example $name" "$dir" || continue
  input=/dev/null
  [[ -f $src/examples/$name.in ]] && input=$src/examples/$name.in
  (cd "$dir" && timeout 600 ./B.exe <"$input" >run.out 2>run.err)
  status=$?
  want=0
  [[ -f $src/examples/$name.status ]] && want=$(tr -d '[:space:]' <"$src/examples/$name.status")
  [[ $status == "$want" ]] || failed "example $name: exit status $status, expected $want"
  cmp -s "$dir/run.out" "$src/examples/$name.expected" || failed "example $name: output differs"
done

# The golden cases that run through code generation without an error; those
# with a hand-written run expectation (tests/e2e/golden-runs) are also run.
runs=$src/tests/e2e/golden-runs
for c in "$src"/tests/golden/*/; do
  name=$(basename "$c")
  [[ -f $c/B.brm && -f $c/cmd ]] || continue
  grep -qE '^(llvmemit|ssagen) ' "$c/cmd" || continue
  ls "$c"/expected/*.status >/dev/null 2>&1 && grep -qv '^0$' "$c"/expected/*.status && continue
  dir=$work/golden-$name
  mkdir -p "$dir"
  cp "$c/B.brm" "$dir/"
  build "golden $name" "$dir" || continue
  [[ -f $runs/$name.expected ]] || continue
  (cd "$dir" && timeout 600 ./B.exe </dev/null >run.out 2>run.err)
  status=$?
  want=0
  [[ -f $runs/$name.status ]] && want=$(tr -d '[:space:]' <"$runs/$name.status")
  [[ $status == "$want" ]] || failed "golden $name: exit status $status, expected $want"
  cmp -s "$dir/run.out" "$runs/$name.expected" || failed "golden $name: output differs"
done

echo "$count programs built and verified"
[[ $fail == 0 ]] && echo "pipeline: all ok"
exit $fail
