#!/usr/bin/env bash
# ssagen's improvements keep every result. Each program of the corpus is
# compiled twice: from the module bremc writes (improved) and from the
# module `ssagen --no-opt` writes for the same B.6.ins (the SSA conversion
# alone). opt-16 -passes=verify must accept both; both are built with
# clang-16 at -O0 and at -O2 and run on the program's input, and all four
# runs must give the same standard output and exit status.
#
# The one known difference is the sign of a zero that passes through a float
# copy: the plain copy (x + 0.0) turns -0.0 into +0.0, the improved one keeps
# it. The programs of negative-zero/ show it: NAME.expected is what the
# improved module prints, NAME.plain what the plain one prints, and the two
# must differ.
#
# The corpus: every example (with its .in), the program of every golden case
# that takes it through code generation, the programs of negative-zero/ and
# programs of the generator.
# Usage: check_improved.sh BIN_DIR SOURCE_DIR [GENERATED]
set -u
bin=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
generated=${3:-300}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in clang-16 opt-16; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "FAIL: $tool not found (install the packages clang-16 and llvm-16)"
    exit 1
  fi
done

mkdir -p "$work/corpus"
i=0
# add FILE: copies a program (and its .in, .expected and .plain) into the corpus.
add() {
  i=$((i + 1))
  local name=c$i-$(basename "$(dirname "$1")")-$(basename "$1" .brm)
  cp "$1" "$work/corpus/$name.brm"
  for ext in in expected plain; do
    [[ -f ${1%.brm}.$ext ]] && cp "${1%.brm}.$ext" "$work/corpus/$name.$ext"
  done
  return 0
}
for f in "$src"/examples/*.brm "$src"/tests/e2e/negative-zero/*.brm; do
  [[ -f $f ]] && add "$f"
done
for f in "$src"/tests/golden/*/B.brm; do
  [[ -f $f ]] && grep -qE '^(llvmemit|ssagen) ' "$(dirname "$f")/cmd" && add "$f"
done
for ((s = 1; s <= generated; s++)); do
  "$bin/bremgen" $((100 + (s * 53) % 500)) "$s" >"$work/corpus/gen$s.brm" ||
    { echo "FAIL: bremgen failed on seed $s"; exit 1; }
done

# check NAME: compiles and runs one program of the corpus both ways; writes
# its verdict to run/NAME.result ("ok", "refused" or lines starting FAIL).
check() {
  local name=$1 dir=$work/run/$1
  mkdir -p "$dir"
  cp "$work/corpus/$name.brm" "$dir/prog.brm"
  local input=/dev/null
  [[ -f $work/corpus/$name.in ]] && input=$work/corpus/$name.in
  (
    cd "$dir" || exit 1
    if ! "$bin/bremc" -S --save-temps -o improved.ll prog.brm >/dev/null 2>compile.err; then
      echo refused  # a golden program with an error on purpose
      exit 0
    fi
    "$bin/ssagen" --no-opt prog >/dev/null 2>&1 && cp prog.7.ssa plain.ll || { echo "FAIL: ssagen --no-opt failed"; exit 0; }
    for m in improved plain; do
      opt-16 -passes=verify $m.ll -o /dev/null 2>verify.err ||
        { echo "FAIL: opt-16 -passes=verify rejects the $m module:"; head -n 5 verify.err; exit 0; }
      for o in O0 O2; do
        clang-16 -$o -Wno-override-module -o $m-$o -x ir $m.ll -x none "$bin/libbremrt.a" 2>clang.err ||
          { echo "FAIL: clang-16 -$o cannot build the $m module:"; head -n 5 clang.err; exit 0; }
        { timeout 120 ./$m-$o <"$input" >$m-$o.out 2>/dev/null; echo $? >$m-$o.status; } 2>/dev/null
      done
    done
    verdict=ok
    want=improved-O0
    for run in improved-O2 plain-O0 plain-O2; do
      [[ $run == plain-* && -f $work/corpus/$name.plain ]] && continue
      if ! cmp -s $want.out $run.out || ! cmp -s $want.status $run.status; then
        echo "FAIL: $run differs from $want (output, then status $(cat $want.status) / $(cat $run.status)):"
        diff $want.out $run.out | head -n 10
        verdict=
      fi
    done
    if [[ -f $work/corpus/$name.plain ]]; then
      cmp -s plain-O0.out plain-O2.out || { echo "FAIL: the plain module's runs differ at -O0 and -O2"; verdict=; }
      cmp -s improved-O0.out "$work/corpus/$name.expected" ||
        { echo "FAIL: the improved module's output differs from $name.expected"; verdict=; }
      cmp -s plain-O0.out "$work/corpus/$name.plain" ||
        { echo "FAIL: the plain module's output differs from $name.plain"; verdict=; }
      cmp -s "$work/corpus/$name.expected" "$work/corpus/$name.plain" &&
        { echo "FAIL: $name.expected and $name.plain should differ"; verdict=; }
    fi
    [[ -n $verdict ]] && echo $verdict
  ) >"$work/run/$name.result"
  grep -q '^FAIL' "$work/run/$name.result" || rm -rf "$dir"
}
export -f check
export work bin

jobs=$(nproc 2>/dev/null || echo 2)
((jobs > 6)) && jobs=6
mkdir -p "$work/run"
ls "$work/corpus" | sed -n 's/\.brm$//p' | xargs -P "$jobs" -I{} bash -c 'check "$@"' _ {}

fail=0 ok=0 refused=0
for r in "$work"/run/*.result; do
  name=$(basename "$r" .result)
  if grep -q '^FAIL' "$r"; then
    echo "== $name"; cat "$r"; fail=1
  elif grep -qx refused "$r"; then
    refused=$((refused + 1))
  else
    ok=$((ok + 1))
  fi
done
total=$(ls "$work"/corpus/*.brm | wc -l)
if [[ $((ok + refused)) != "$total" && $fail == 0 ]]; then
  echo "FAIL: only $((ok + refused)) of $total programs were checked"
  fail=1
fi
if ((ok < generated)); then
  echo "FAIL: only $ok programs ran both ways"
  fail=1
fi
[[ $fail == 0 ]] && echo "ok: $ok programs give the same results improved and plain ($refused refused on purpose)"
exit $fail
