#!/usr/bin/env bash
# Checks how bremc handles failing stages and clang versions, with fake stage
# programs and fake clangs placed beside a copy of bremc, and how it reports a
# temporary directory that ran out of space (on a small full tmpfs when it
# may mount one). The real stages are the ones beside BREMC.
# Usage: check_driver_fake.sh BREMC RUNTIME_LIBRARY
set -u
work=$(mktemp -d)
space=$work/space
real_bremc=$(realpath "$1")
trap 'mountpoint -q "$space" && umount "$space"; rm -rf "$work"' EXIT
bin=$work/bin
mkdir -p "$bin" "$work/clangs" "$work/tmp" "$work/out"
cp "$1" "$bin/bremc"
cp "$2" "$bin/libbremrt.a"
fail=0
report() { echo "FAIL: $*"; fail=1; }

# fake NAME SCRIPT: a stage program that runs the given bash text.
fake() {
  printf '#!/bin/bash\n%s\n' "$2" >"$bin/$1"
  chmod +x "$bin/$1"
}
fake srcparse 'echo src >"$1.1.src"; echo ast >"$1.2.ast"'
fake irbuild 'echo irp >"$3.3.irp"'
fake llvmemit 'echo stm >"$1.4.stm"; echo ins >"$1.5.ins"; echo ins >"$1.6.ins"'
fake ssagen 'echo "define i64 @main() {" >"$1.7.ssa"; echo "  ret i64 0" >>"$1.7.ssa"; echo "}" >>"$1.7.ssa"'

# fake_clang NAME VERSION BODY: a clang that reports VERSION and otherwise runs BODY.
fake_clang() {
  printf '#!/bin/bash\nif [[ $1 == --version ]]; then echo "Debian clang version %s"; echo "Target: x86_64-pc-linux-gnu"; exit 0; fi\n%s\n' \
    "$2" "$3" >"$work/clangs/$1"
  chmod +x "$work/clangs/$1"
}
fake_clang clang14 14.0.6 'exit 0'
fake_clang clang17-broken 17.0.1 'while [[ $1 != -o ]]; do shift; done; echo partial >"$2"; echo "clang: error: linker command failed" >&2; exit 1'
fake_clang clang16-ok 16.0.6 'while [[ $1 != -o ]]; do shift; done; printf "#!/bin/sh\necho linked\n" >"$2"'

echo 'public int main() { return 0; }' >"$work/p.brm"
echo old >"$work/out/keep"

# run NAME ARGS...: runs bremc (or $bremc) in $TMPDIR (default $work/tmp) with
# the fake clangs only on PATH, through the stage programs beside it (the
# fakes); keeps status, stdout, stderr. A bremc that hangs is stopped after
# 60 seconds.
run() {
  local name=$1
  shift
  (cd "$work" && env -u BREM_CLANG PATH="$work/clangs" TMPDIR="${tmpdir:-$work/tmp}" \
    /usr/bin/timeout 60 "${bremc:-$bin/bremc}" --pipeline=files "$@" >"$work/$name.stdout" 2>"$work/$name.stderr")
  echo $? >"$work/$name.status"
}
# expect NAME STATUS STDERR: checks a run's status and its exact standard error.
expect() {
  [[ $(cat "$work/$1.status") == "$2" ]] || report "$1: exit status $(cat "$work/$1.status"), expected $2"
  [[ $(cat "$work/$1.stderr") == "$3" ]] || report "$1: standard error was: $(cat "$work/$1.stderr")"
  [[ -s $work/$1.stdout ]] && report "$1: wrote to standard output"
}
# untouched: the output directory holds only the old file, unchanged.
untouched() {
  [[ $(ls -A "$work/out") == keep && $(cat "$work/out/keep") == old ]] || report "$1: the output directory changed: $(ls -A "$work/out")"
}

# clang detection: plain clang older than 16 is refused, none at all is named.
cp "$work/clangs/clang14" "$work/clangs/clang"
run old-default -o out/keep p.brm
expect old-default 1 "bremc: error: clang 14 is too old: brem programs need clang 16 or newer (install the package clang-16)"
untouched old-default
rm "$work/clangs/clang"
run no-clang -o out/keep p.brm
expect no-clang 1 "bremc: error: clang 16 or newer not found (install the package clang-16)"
run old-named --clang "$work/clangs/clang14" -o out/keep p.brm
expect old-named 1 "bremc: error: '$work/clangs/clang14' is clang 14; brem programs need clang 16 or newer (install the package clang-16)"
# clang-16 on PATH is taken before anything else; the setting overrides it.
cp "$work/clangs/clang16-ok" "$work/clangs/clang-16"
run clang16 -o out/linked p.brm
expect clang16 0 ""
[[ -x $work/out/linked && $("$work/out/linked") == linked ]] || report "clang16: the linked program was not installed"
rm -f "$work/out/linked" "$work/clangs/clang-16"
(cd "$work" && env PATH="$work/clangs" TMPDIR="$work/tmp" BREM_CLANG="$work/clangs/clang14" "$bin/bremc" -o out/keep p.brm \
  >/dev/null 2>"$work/env.stderr")
grep -q "is clang 14" "$work/env.stderr" || report "BREM_CLANG is not used: $(cat "$work/env.stderr")"

# A failing link leaves the old output as it was.
run link-fails --clang "$work/clangs/clang17-broken" -o out/keep p.brm
expect link-fails 1 "clang: error: linker command failed
bremc: error: clang failed with exit status 1"
untouched link-fails

# A stage that fails without a position: its own message, then bremc's line.
fake llvmemit 'echo "Error: Nothing in the VexaIR+ XML file" >&2; exit 255'
run stage-fails --clang "$work/clangs/clang16-ok" -o out/keep --save-temps p.brm
expect stage-fails 1 "Error: Nothing in the VexaIR+ XML file
bremc: error: llvmemit failed with exit status 255"
# --save-temps keeps the complete files of the stages that finished.
[[ $(cd "$work/out" && ls -A | sort | tr '\n' ' ') == "keep p.1.src p.2.ast p.3.irp " ]] ||
  report "stage-fails: saved files: $(ls -A "$work/out")"
rm -f "$work"/out/p.*
untouched stage-fails

# A stage that writes much on both of its outputs before it fails: all of it
# is shown, standard output first (bremc reads both pipes as they fill).
fake llvmemit 'for i in {1..4000}; do echo "out line $i of a long report"; echo "err line $i of a long report" >&2; done; exit 4'
run stage-talks --clang "$work/clangs/clang16-ok" -o out/keep p.brm
expect stage-talks 1 "$(for i in {1..4000}; do echo "out line $i of a long report"; done
for i in {1..4000}; do echo "err line $i of a long report"; done)
bremc: error: llvmemit failed with exit status 4"

# A stage or clang that ran out of space in the temporary directory: its own
# message, then bremc says so in plain words.
# expect_like NAME STATUS PATTERN: checks a run's status, and its standard error against a glob.
expect_like() {
  [[ $(cat "$work/$1.status") == "$2" ]] || report "$1: exit status $(cat "$work/$1.status"), expected $2"
  [[ $(cat "$work/$1.stderr") == $3 ]] || report "$1: standard error was: $(cat "$work/$1.stderr")"
}
fake llvmemit 'echo "Error: Cannot write output file '"'prog.5.ins'"': No space left on device" >&2; exit 1'
run stage-full --clang "$work/clangs/clang16-ok" -o out/keep p.brm
expect_like stage-full 1 "Error: Cannot write output file 'prog.5.ins': No space left on device
bremc: error: llvmemit failed: no space left on device (temporary directory $work/tmp/bremc-??????)"
untouched stage-full
fake llvmemit 'echo stm >"$1.4.stm"; echo ins >"$1.5.ins"; echo ins >"$1.6.ins"'
fake_clang clang16-full 16.0.6 'echo "/usr/bin/ld: final link failed: No space left on device" >&2; exit 1'
run clang-full --clang "$work/clangs/clang16-full" -o out/keep p.brm
expect_like clang-full 1 "/usr/bin/ld: final link failed: No space left on device
bremc: error: clang failed: no space left on device (temporary directory $work/tmp/bremc-??????)"
untouched clang-full

# The same on a file system that really is full: bremc's own copy of the
# source, a stage that fails without saying why, and the real first stage.
mkdir "$space"
if mount -t tmpfs -o size=256k tmpfs "$space" 2>/dev/null; then
  page=$(getconf PAGESIZE)
  dd if=/dev/zero of="$space/fill" bs="$page" 2>/dev/null
  tmpdir=$space run no-room -S -o out/keep.ll p.brm
  expect_like no-room 1 "bremc: error: cannot write prog.brm: no space left on device (temporary directory $space/bremc-??????)"
  # One free page: room for the source copy and for nothing after it.
  truncate -s -"$page" "$space/fill"
  fake srcparse '{ echo src >"$1.1.src" && echo ast >"$1.2.ast"; } 2>/dev/null || { echo "srcparse: cannot write the tree" >&2; exit 3; }'
  tmpdir=$space run full-quiet -S -o out/keep.ll p.brm
  expect_like full-quiet 1 "srcparse: cannot write the tree
bremc: error: srcparse failed: no space left on device (temporary directory $space/bremc-??????)"
  bremc=$real_bremc tmpdir=$space run full-real -S -o out/keep.ll p.brm
  expect_like full-real 1 "*No space left on device*
bremc: error: srcparse failed: no space left on device (temporary directory $space/bremc-??????)"
  grep -v '^bremc: ' "$work/full-real.stderr" | grep -q 'No space left on device' ||
    report "full-real: srcparse's own message is missing: $(cat "$work/full-real.stderr")"
  untouched full-space
  # bremc's own outputs on the full file system: the module, which goes into
  # the output file piece by piece as it is made, and a file written whole
  # (a syntax tree of over 1 MiB, whose blocks are reserved first). Both
  # fail as a write of the output does and leave nothing behind.
  gen=$(dirname "$real_bremc")/bremgen
  if [[ -x $gen ]]; then
    "$gen" 3000 1 >"$work/gen.brm"
    for emit in -S --emit=ast; do
      (cd "$work" && "$real_bremc" "$emit" -o "$space/gen.out" gen.brm) >"$work/own-full.stdout" 2>"$work/own-full.stderr"
      echo $? >"$work/own-full.status"
      expect own-full 1 "bremc: error: cannot write $space/gen.out: No space left on device"
    done
  else
    report "no bremgen beside $real_bremc"
  fi
  [[ $(ls -A "$space") == fill ]] || report "temporary files left on the full file system: $(ls -A "$space")"
  umount "$space"
  fake srcparse 'echo src >"$1.1.src"; echo ast >"$1.2.ast"'
else
  echo "skip: cannot mount a small tmpfs here, so no run on a really full file system"
fi

# A stage killed by a signal.
fake llvmemit 'kill -SEGV $$'
run stage-crashes --clang "$work/clangs/clang16-ok" -o out/keep p.brm
expect stage-crashes 1 "bremc: error: llvmemit was killed by signal 11 (Segmentation fault)"
untouched stage-crashes

# A stage that succeeds without writing its file.
fake llvmemit 'exit 0'
run stage-silent --clang "$work/clangs/clang16-ok" -o out/keep p.brm
expect stage-silent 1 "bremc: error: llvmemit did not write its output file"

# A missing stage program.
rm "$bin/ssagen"
fake llvmemit 'echo stm >"$1.4.stm"; echo ins >"$1.5.ins"; echo ins >"$1.6.ins"'
run no-stage --clang "$work/clangs/clang16-ok" -o out/keep p.brm
expect no-stage 1 "bremc: error: cannot find the stage program $bin/ssagen"
untouched no-stage

# Command-line errors.
run no-input
expect no-input 1 "bremc: error: no input file (see bremc --help)"
run bad-option -Q p.brm
expect bad-option 1 "bremc: error: unknown option '-Q' (see bremc --help)"
run two-inputs p.brm p.brm
expect two-inputs 1 "bremc: error: more than one input file given"
run missing-file nothere.brm
expect missing-file 1 "bremc: error: cannot read nothere.brm: No such file or directory"
run no-o-value p.brm -o
expect no-o-value 1 "bremc: error: missing argument to '-o'"
run run-and-o --run -o x p.brm
expect run-and-o 1 "bremc: error: --run cannot be combined with -o"

# No temporary directory survives any of the runs.
[[ -z $(ls -A "$work/tmp") ]] || report "temporary files left behind: $(ls -A "$work/tmp")"
[[ $fail == 0 ]] && echo ok
exit $fail
