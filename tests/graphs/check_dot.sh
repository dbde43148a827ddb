#!/usr/bin/env bash
# Graphviz draws every flow graph the compiler writes: for every example and
# every golden program that compiles, and every golden instruction file
# ssagen converts, `ssagen --dot` writes B.7.dot beside a B.7.ssa of the same
# bytes as without --dot, `dot -Tsvg` renders it with no message at all and
# one SVG per function of the module, and `bremc --emit=cfg` writes the same
# B.7.dot in one process (and nothing when the program has an error).
# Usage: check_dot.sh SOURCE_DIR BIN_DIR
set -u
src=$(cd "$1" && pwd)
bin=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! command -v dot >/dev/null 2>&1; then
  echo "FAIL: dot not found (install the package graphviz)"
  exit 1
fi

fail=0
drawn=0
examples=0  # examples taken through to their drawing
report() { echo "FAIL: $*"; fail=1; }

# render DIR BASE LABEL: dot draws DIR/BASE.7.dot silently, a graph per function.
render() {
  local dir=$1 base=$2 label=$3
  if ! dot -Tsvg "$dir/$base.7.dot" >"$dir/$base.svg" 2>"$dir/dot.err" || [[ -s $dir/dot.err ]]; then
    report "$label: dot -Tsvg complains about $base.7.dot:"; head -n 5 "$dir/dot.err"; return
  fi
  local functions graphs
  functions=$(grep -c '^define ' "$dir/$base.7.ssa")
  graphs=$(grep -c '<svg' "$dir/$base.svg")
  if [[ $functions != "$graphs" ]]; then
    report "$label: $graphs graphs drawn for $functions functions"; return
  fi
  drawn=$((drawn + graphs))
}

# convert DIR BASE LABEL: ssagen with and without --dot on DIR/BASE.6.ins;
# returns 1 when plain ssagen refuses the file (then --dot must too, and
# leave no B.7.dot).
convert() {
  local dir=$1 base=$2 label=$3
  if ! (cd "$dir" && "$bin/ssagen" "$base" </dev/null >plain.out 2>&1); then
    if (cd "$dir" && "$bin/ssagen" --dot "$base" </dev/null >/dev/null 2>&1) || [[ -e $dir/$base.7.dot ]]; then
      report "$label: ssagen --dot accepts what ssagen refuses, or leaves a B.7.dot"
    fi
    return 1
  fi
  cp "$dir/$base.7.ssa" "$dir/plain.ssa"
  if ! (cd "$dir" && "$bin/ssagen" --dot "$base" </dev/null >dot.out 2>&1); then
    report "$label: ssagen --dot failed:"; head -n 5 "$dir/dot.out"; return 1
  fi
  if ! cmp -s "$dir/plain.ssa" "$dir/$base.7.ssa"; then
    report "$label: ssagen --dot changes $base.7.ssa"; return 1
  fi
  return 0
}

for ins in "$src"/tests/golden/*/*.6.ins "$src"/tests/golden/*/expected/*.6.ins; do
  [[ -e $ins ]] || continue
  base=$(basename "$ins" .6.ins)
  dir=$work/ins-$(echo "$ins" | md5sum | cut -c1-12)
  mkdir -p "$dir"
  cp "$ins" "$dir/"
  label=${ins#"$src"/}
  convert "$dir" "$base" "$label" && render "$dir" "$base" "$label"
done

for program in "$src"/examples/*.brm "$src"/tests/golden/*/*.brm; do
  [[ -e $program ]] || continue
  base=B
  dir=$work/brm-$(echo "$program" | md5sum | cut -c1-12)
  mkdir -p "$dir"
  cp "$program" "$dir/B.brm"
  label=${program#"$src"/}
  "$bin/bremc" --emit=cfg "$dir/B.brm" -o "$dir/one.dot" </dev/null >/dev/null 2>&1
  status=$?
  if ! (cd "$dir" && "$bin/srcparse" B && "$bin/irbuild" -f xml B && "$bin/llvmemit" B) </dev/null >/dev/null 2>&1 ||
     [[ ! -s $dir/B.6.ins ]]; then
    if [[ $status == 0 || -e $dir/one.dot ]]; then report "$label: bremc --emit=cfg succeeds on a program with an error"; fi
    continue
  fi
  convert "$dir" B "$label" || continue
  if [[ $status != 0 ]] || ! cmp -s "$dir/one.dot" "$dir/B.7.dot"; then
    report "$label: bremc --emit=cfg differs from ssagen --dot"; continue
  fi
  render "$dir" B "$label"
  [[ $program == "$src"/examples/* ]] && examples=$((examples + 1))
done

# Without -o the graphs go beside the source.
cp "$src/examples/hello.brm" "$work/hello.brm"
if ! "$bin/bremc" --emit=cfg "$work/hello.brm" || [[ ! -s $work/hello.dot ]]; then
  report "bremc --emit=cfg does not write hello.dot beside hello.brm"
fi

all=$(ls "$src"/examples/*.brm | wc -l)
if ((examples != all)); then report "$examples of the $all examples were drawn"; fi
[[ $fail == 0 ]] && echo "ok: Graphviz drew $drawn function graphs without a message"
exit $fail
