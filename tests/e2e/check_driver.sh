#!/usr/bin/env bash
# Checks bremc's options on the real pipeline: file names with spaces and
# shell characters, -o, -S, --save-temps, --run with standard input and exit
# status, --check with --run, the default outputs, and that a failed build
# leaves the old output.
# Usage: check_driver.sh BREMC EXAMPLES_DIR
set -u
bremc=$1
examples=$2
source "$(dirname "${BASH_SOURCE[0]}")/scratch.sh"

odd='a b$(touch pwned);*'
mkdir -p "$work/src dir" "$work/out dir" "$work/tmp \$dir;" "$work/cwd"
cp "$examples/hello.brm" "$work/src dir/$odd.brm"
export TMPDIR="$work/tmp \$dir;"

# -o with odd names everywhere, and --save-temps beside the output.
if "$bremc" -O0 --save-temps -o "$work/out dir/my prog;" "$work/src dir/$odd.brm"; then
  [[ $("$work/out dir/my prog;") == "Hello, world!" ]] || report "the odd-named program does not greet"
  for suffix in 1.src 2.ast 3.irp 4.stm 5.ins 6.ins 7.ssa; do
    [[ -s "$work/out dir/$odd.$suffix" ]] || report "--save-temps did not keep $odd.$suffix"
  done
  [[ $(ls -A "$work/out dir" | wc -l) == 8 ]] || report "unexpected files beside the output: $(ls -A "$work/out dir")"
else
  report "bremc failed on odd file names"
fi
[[ -e $work/pwned || -e "$work/src dir/pwned" || -e pwned ]] && report "a file name was run by a shell"

# -S writes the LLVM module beside the source by default, or to -o.
if "$bremc" -S "$work/src dir/$odd.brm"; then
  grep -q '^define i64 @main(' "$work/src dir/$odd.ll" || report "-S: no main function in $odd.ll"
  grep -q '^declare .*@putch(i64' "$work/src dir/$odd.ll" || report "-S: no declaration of putch"
else
  report "-S failed"
fi
"$bremc" -S -o "$work/out dir/m.ll" "$work/src dir/$odd.brm" || report "-S -o failed"
cmp -s "$work/src dir/$odd.ll" "$work/out dir/m.ll" || report "-S -o wrote another module"

# The default executable is a.out in the current directory.
(cd "$work/cwd" && "$bremc" "$examples/sort.brm") || report "default build failed"
[[ -x $work/cwd/a.out ]] && cmp -s <("$work/cwd/a.out") "$examples/sort.expected" || report "a.out is not the sort program"

# --run passes standard input and output through and exits with main's result.
out=$("$bremc" --run "$examples/echo.brm" <"$examples/echo.in")
status=$?
[[ $status == 0 && $out == "$(cat "$examples/echo.expected")" ]] || report "--run echo: status $status, output $out"
"$bremc" --run -O3 "$examples/collatz.brm" >/dev/null 2>&1
status=$?
[[ $status == 111 ]] || report "--run collatz: status $status, expected 111"

# With --run, --save-temps keeps the stage files in the current directory.
(cd "$work/cwd" && "$bremc" --run --save-temps "$examples/hello.brm" >/dev/null) || report "--run --save-temps failed"
for suffix in 1.src 2.ast 3.irp 4.stm 5.ins 6.ins 7.ssa; do
  [[ -s $work/cwd/hello.$suffix ]] || report "--run --save-temps did not keep hello.$suffix"
done

# --check with --run: the failed check's line names the source as given, the
# program's output before it comes through, and bremc exits with status 3;
# both ways of compiling give the same line.
printf 'public int main() {\n  int[] a = {1};\n  putnum(a[0]);\n  return a[1];\n}\n' >"$work/src dir/$odd-idx.brm"
for way in --pipeline=memory --pipeline=files; do
  out=$("$bremc" --check --run "$way" "$work/src dir/$odd-idx.brm" 2>"$work/check.err")
  status=$?
  [[ $status == 3 && $out == 1 && $(cat "$work/check.err") == "$work/src dir/$odd-idx.brm:4:10: error: array index 1 out of range for length 1" ]] ||
    report "--check --run $way: status $status, output '$out', error '$(cat "$work/check.err")'"
done

# A failed build leaves an existing output as it was.
printf 'public int main() {\n  x = ;\n}\n' >"$work/bad.brm"
echo old >"$work/out dir/keep"
"$bremc" -o "$work/out dir/keep" "$work/bad.brm" 2>/dev/null && report "a faulty program compiled"
[[ $(cat "$work/out dir/keep") == old ]] || report "a failed build changed the old output"

# --help and --version answer on standard output.
"$bremc" --help | grep -q '^Usage: bremc \[options\] FILE.brm$' || report "--help"
[[ $("$bremc" --version) == bremc* ]] || report "--version"

[[ -z $(ls -A "$TMPDIR") ]] || report "temporary files left behind: $(ls -A "$TMPDIR")"
[[ $fail == 0 ]] && echo ok
exit $fail
