#!/usr/bin/env bash
# Every stage program on outputs that cannot be written: a file-size limit
# (ulimit -f) stands in for a full disk, and as root a small tmpfs gives the
# real "No space left on device". Each failing run must report the file and
# the reason with its own status, and take back what it wrote: created files
# are removed, llvmemit's appended files are cut back to their earlier bytes.
# Usage: check_write_failures.sh BIN_DIR EXAMPLES_DIR
set -u
bin=$1
examples=$2
work=$(mktemp -d)
mnt=
cleanup() {
  [[ -n $mnt ]] && umount "$mnt" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail=0
report() { echo "FAIL: $*"; fail=1; }

# A program whose stage files are each some hundreds of KB.
{
  echo 'public int main() {'
  echo '  int x;'
  echo '  x = 0;'
  for ((i = 0; i < 400; i++)); do echo "  if (x < $i) { x = x + $i * 2; } else { x = x - 1; }"; done
  echo '  return x;'
  echo '}'
} >"$work/big.brm"

# run DIR KB STATUS MESSAGE PROGRAM ARGS...: runs a program in DIR with files
# limited to KB kilobytes (0: no limit); expects STATUS and MESSAGE (one
# line) on standard error.
run() {
  local dir=$1 kb=$2 want=$3 message=$4
  shift 4
  (cd "$dir" && { ((kb == 0)) || ulimit -f "$kb"; } && "$bin/$@" </dev/null >"$work/out" 2>"$work/err")
  local status=$?
  [[ $status == "$want" ]] || report "$* in $dir: status $status, expected $want"
  [[ $(cat "$work/err") == "$message" ]] || report "$* in $dir: stderr '$(cat "$work/err")', expected '$message'"
}

# absent DIR FILE...: none of the files may exist.
absent() {
  local dir=$1
  shift
  for f in "$@"; do [[ -e $dir/$f ]] && report "$dir/$f was left behind"; done
}

# Each stage in turn, its input made by the stages before it with no limit.
big=$work/limit
mkdir "$big"
cp "$work/big.brm" "$big/B.brm"
run "$big" 32 2 "Could not write file 'B.2.ast': File too large" srcparse B
absent "$big" B.1.src B.2.ast
run "$big" 0 0 "" srcparse B
run "$big" 32 1 "Could not write file 'B.3.irp': File too large" irbuild -f xml B
absent "$big" B.3.irp
run "$big" 0 0 "" irbuild -f xml B
run "$big" 32 255 "Error: Cannot write output file 'B.4.stm': File too large" llvmemit B
absent "$big" B.4.stm B.5.ins B.6.ins
run "$big" 0 0 "" llvmemit B
run "$big" 32 255 "Error: cannot write output file 'B.7.ssa': File too large" ssagen B
absent "$big" B.7.ssa

# llvmemit appends: an earlier run's sections survive whole when the next
# run fails, and a file the failed run made is removed again.
keep=$work/append
mkdir "$keep"
cp "$examples/hello.brm" "$keep/B.brm"
run "$keep" 0 0 "" srcparse B
run "$keep" 0 0 "" irbuild -f xml B
run "$keep" 0 0 "" llvmemit B
rm "$keep/B.5.ins"
cp "$keep/B.4.stm" "$keep/B.6.ins" "$work/"
cp "$big/B.3.irp" "$keep/B.3.irp"
run "$keep" 64 255 "Error: Cannot write output file 'B.4.stm': File too large" llvmemit B
cmp -s "$work/B.4.stm" "$keep/B.4.stm" || report "B.4.stm was not cut back to the earlier run's bytes"
cmp -s "$work/B.6.ins" "$keep/B.6.ins" || report "B.6.ins was not cut back to the earlier run's bytes"
absent "$keep" B.5.ins

# An output that cannot be opened at all: nothing else is touched.
mkdir "$keep/B.5.ins"
run "$keep" 0 255 "Error: Cannot open output file 'B.5.ins'" llvmemit B
cmp -s "$work/B.4.stm" "$keep/B.4.stm" || report "B.4.stm changed although B.5.ins could not be opened"
cmp -s "$work/B.6.ins" "$keep/B.6.ins" || report "B.6.ins changed although B.5.ins could not be opened"

# A real full disk, where a small file system can be mounted here.
mnt=$work/full
mkdir "$mnt"
if mount -t tmpfs -o size=128k tmpfs "$mnt" 2>/dev/null; then
  # Each stage's input fits, and its output does not.
  cp "$work/big.brm" "$mnt/B.brm"
  run "$mnt" 0 2 "Could not write file 'B.2.ast': No space left on device" srcparse B
  absent "$mnt" B.1.src B.2.ast
  mount -o remount,size=640k "$mnt"
  cp "$big/B.2.ast" "$mnt/"
  run "$mnt" 0 1 "Could not write file 'B.3.irp': No space left on device" irbuild -f xml B
  absent "$mnt" B.3.irp
  rm "$mnt/B.2.ast"
  cp "$big/B.3.irp" "$mnt/"
  run "$mnt" 0 255 "Error: Cannot write output file 'B.4.stm': No space left on device" llvmemit B
  absent "$mnt" B.4.stm B.5.ins B.6.ins
  [[ $(ls "$mnt") == $'B.3.irp\nB.brm' ]] || report "files left on the full disk: $(ls "$mnt")"
else
  echo "skipped the full-disk runs: no tmpfs can be mounted here (the size limits cover the same paths)"
  mnt=
fi

[[ $fail == 0 ]] && echo ok
exit $fail
