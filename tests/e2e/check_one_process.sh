#!/usr/bin/env bash
# bremc compiles in one process; the four stage programs, run through their
# files (bremc --pipeline=files), are the reference. For every program of
# the corpus both ways must give the same exit status, the same standard
# output and error, the same module, and with --save-temps the same stage
# files, byte for byte. The corpus: every example, every golden case's
# program, the faulty programs of the diagnostics test, the programs of
# one-process/ (float constants with more than six decimals, which change on
# their way through B.2.ast), programs of the generator in several sizes,
# and copies of generated programs with one line removed or one word
# doubled, which reach every kind of diagnostic. The programs of the
# examples, the golden cases and every third generated program and mutant are
# also compiled both ways with --check.
# Usage: check_one_process.sh BIN_DIR SOURCE_DIR [GENERATED [MUTANTS]]
set -u
bin=$1
src=$2
generated=${3:-120}
mutants=${4:-200}
source "$(dirname "${BASH_SOURCE[0]}")/scratch.sh"
checked=0
failing=0  # programs that the compiler refuses, with a diagnostic

mkdir -p "$work/corpus"
i=0
for f in "$src"/examples/*.brm "$src"/tests/golden/*/B.brm "$src"/tests/e2e/errors/*.brm \
         "$src"/tests/e2e/one-process/*.brm; do
  [[ -f $f ]] || continue
  i=$((i + 1))
  cp "$f" "$work/corpus/c$i-$(basename "$(dirname "$f")")-$(basename "$f")"
done
for ((s = 1; s <= generated; s++)); do
  "$bin/bremgen" $((100 + (s * 37) % 400)) "$s" >"$work/corpus/gen$s.brm" || report "bremgen failed on seed $s"
done
# mutate FILE SEED: the program with one line removed (odd seeds) or one
# word doubled (even seeds), the place chosen by the seed.
mutate() {
  awk -v seed="$2" 'BEGIN { srand(seed) } { lines[NR] = $0 }
    END {
      pick = int(rand() * NR) + 1
      for (n = 1; n <= NR; n++) {
        if (n != pick) { print lines[n]; continue }
        if (seed % 2) continue
        k = split(lines[n], w, " ")
        if (k == 0) { print lines[n]; continue }
        d = int(rand() * k) + 1; out = ""
        for (j = 1; j <= k; j++) out = out (j == d ? w[j] " " w[j] : w[j]) " "
        print out
      }
    }' "$1"
}
for ((m = 1; m <= mutants; m++)); do
  mutate "$work/corpus/gen$(((m - 1) % generated + 1)).brm" "$m" >"$work/corpus/mut$m.brm"
done

# compile WAY NAME DIR ARGS...: bremc run both ways, each in its own folder.
compile() {
  local dir=$1
  shift
  mkdir -p "$dir"
  (cd "$dir" && "$bin/bremc" "$@" >stdout 2>stderr </dev/null; echo $? >status)
}

# compare NAME SOURCE [OPTION...]: the program compiled both ways, with the
# options, must leave the same files.
compare() {
  local name=$1 f=$2
  shift 2
  a=$work/run/$name/files b=$work/run/$name/memory
  mkdir -p "$a" "$b"
  cp "$f" "$a/prog.brm"
  cp "$f" "$b/prog.brm"
  compile "$a" --pipeline=files -S --save-temps "$@" -o prog.ll prog.brm
  compile "$b" -S --save-temps "$@" -o prog.ll prog.brm
  checked=$((checked + 1))
  [[ $(cat "$b/status") != 0 ]] && failing=$((failing + 1))
  # Every file of one folder must be in the other, with the same bytes.
  same=1
  for x in "$a"/* "$b"/*; do
    other=${x/\/files\//\/memory\/}
    [[ $x == "$other" ]] && other=${x/\/memory\//\/files\/}
    if ! cmp -s "$x" "$other"; then
      report "$name: $(basename "$x") differs between the stage programs and one process"
      diff <(head -c 3000 "$x") <(head -c 3000 "$other") | head -n 12
      same=0
    fi
  done
  ((same)) && rm -rf "$work/run/$name"
}

with_checks=0
for f in "$work"/corpus/*.brm; do
  name=$(basename "$f" .brm)
  compare "$name" "$f"
  number=${name//[!0-9]/}
  if [[ $name == c* || $((number % 3)) == 0 ]]; then
    compare "$name-check" "$f" --check
    with_checks=$((with_checks + 1))
  fi
done

[[ $fail == 0 ]] && echo "one process and stage programs agree on $checked compiles, $with_checks of them with --check ($failing refused)"
exit $fail
