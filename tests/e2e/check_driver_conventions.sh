#!/usr/bin/env bash
# Checks the options bremc shares with the compilers users know: '-' for
# standard input and output, -c and object inputs, -l/-L/-Wl, on the link,
# -v and -###, -fsyntax-only, --emit, -fdiagnostics-color, the accepted
# warning options, the refused -g, and the refusals of options that do not
# go together.
# Usage: check_driver_conventions.sh BREMC EXAMPLES_DIR
set -u
bremc=$1
examples=$2
source "$(dirname "${BASH_SOURCE[0]}")/scratch.sh"
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR" "$work/src" "$work/out" "$work/cwd"
cp "$examples/hello.brm" "$examples/echo.brm" "$examples/shapes.brm" "$work/src/"
cd "$work/cwd" || exit 1
hello=$(cat "$examples/hello.expected")

# '-' reads the source from standard input; its messages name <stdin>.
"$bremc" -o "$work/out/from-stdin" - <"$examples/hello.brm" || report "bremc - failed"
[[ $("$work/out/from-stdin") == "$hello" ]] || report "the program read from standard input does not greet"
printf 'public int main() {\n  return y;\n}\n' >"$work/undef.brm"
"$bremc" - <"$work/undef.brm" 2>"$work/err"
status=$?
printf '<stdin>:2:10: error: Undefined variable!\n  return y;\n         ^\n' >"$work/want"
[[ $status == 1 ]] && cmp -s "$work/want" "$work/err" || report "an error in standard input: status $status, $(cat "$work/err")"

# -o - writes the -S module or the --emit file to standard output, and each
# --emit kind is the stage's own file, as --save-temps keeps it.
"$bremc" -S -o "$work/out/m.ll" "$work/src/hello.brm" || report "-S -o failed"
"$bremc" -S -o - "$work/src/hello.brm" >"$work/stdout.ll" || report "-S -o - failed"
cmp -s "$work/out/m.ll" "$work/stdout.ll" || report "-S -o - wrote another module"
mkdir "$work/saved"
"$bremc" -S --save-temps -o "$work/saved/hello.ll" "$work/src/hello.brm" || report "--save-temps failed"
for kind in ast:2.ast irp:3.irp stm:4.stm ins:5.ins ll:ll; do
  name=${kind%%:*} suffix=${kind#*:}
  "$bremc" --emit="$name" -o - "$work/src/hello.brm" >"$work/emit" || report "--emit=$name -o - failed"
  cmp -s "$work/emit" "$work/saved/hello.$suffix" || report "--emit=$name is not hello.$suffix"
  "$bremc" --pipeline=files --emit="$name" -o - "$work/src/hello.brm" >"$work/emit" || report "--pipeline=files --emit=$name failed"
  cmp -s "$work/emit" "$work/saved/hello.$suffix" || report "--pipeline=files --emit=$name is not hello.$suffix"
done
# Without -o the file goes beside the source, and nothing else is written.
mkdir "$work/beside"
cp "$examples/hello.brm" "$work/beside/"
"$bremc" --emit=irp "$work/beside/hello.brm" || report "--emit=irp failed"
cmp -s "$work/beside/hello.3.irp" "$work/saved/hello.3.irp" || report "--emit=irp beside the source differs"
[[ $(ls "$work/beside") == $'hello.3.irp\nhello.brm' ]] || report "--emit=irp wrote: $(ls "$work/beside")"
# --emit=ast stops after the parser, so a program with a scope error still has a tree.
"$bremc" --emit=ast -o - "$work/undef.brm" >/dev/null 2>&1 || report "--emit=ast ran the checks of irbuild"
"$bremc" --emit=irp -o - "$work/undef.brm" >/dev/null 2>&1 && report "--emit=irp passed a scope error"
# --emit=cfg writes the flow graphs beside the source, and nothing else.
"$bremc" --emit=cfg "$work/beside/hello.brm" || report "--emit=cfg failed"
grep -q '^digraph' "$work/beside/hello.dot" || report "--emit=cfg wrote no graph beside the source"
"$bremc" -o - "$work/src/hello.brm" 2>/dev/null && report "an executable was written to standard output"

# -c writes an object file beside the source; an object input is linked.
"$bremc" -c "$work/src/echo.brm" || report "-c failed"
[[ -s $work/src/echo.o ]] || report "-c wrote no echo.o beside the source"
"$bremc" -o "$work/out/echo" "$work/src/echo.o" || report "linking echo.o failed"
[[ $("$work/out/echo" <"$examples/echo.in") == "$(cat "$examples/echo.expected")" ]] || report "the linked echo.o does not echo"
out=$("$bremc" --run "$work/src/echo.o" <"$examples/echo.in")
[[ $out == "$(cat "$examples/echo.expected")" ]] || report "--run of an object file"
"$bremc" -S "$work/src/echo.o" 2>/dev/null && report "-S accepted an object file"

# -l, -L and -Wl, go to the link, after the run-time library.
mkdir "$work/libs"
ar rc "$work/libs/libbremextra.a"
"$bremc" -o "$work/out/l1" -L "$work/libs" -lbremextra "$work/src/hello.brm" || report "-L DIR -lNAME failed"
"$bremc" -o "$work/out/l2" "-L$work/libs" -l bremextra "$work/src/hello.brm" || report "-LDIR -l NAME failed"
"$bremc" -o "$work/out/l3" -lbremextra "$work/src/hello.brm" 2>/dev/null && report "-l of a missing library linked"
"$bremc" -o "$work/out/l4" "-Wl,-Map,$work/out/map.txt" "$work/src/echo.o" || report "-Wl, failed"
grep -q putch "$work/out/map.txt" 2>/dev/null || report "-Wl,-Map did not reach the linker"

# -v prints each command before running it, -### prints them and runs none.
"$bremc" -v -o "$work/out/v" "$work/src/hello.brm" 2>"$work/err" || report "-v failed"
[[ $("$work/out/v") == "$hello" ]] || report "-v built another program"
[[ $(grep -c '^# .* (in this process)$' "$work/err") == 4 ]] || report "-v: stages: $(cat "$work/err")"
grep -q '^[^ ]*clang[^ ]* -O2 .*libbremrt\.a$' "$work/err" || report "-v: no clang command: $(cat "$work/err")"
"$bremc" -v --pipeline=files -o "$work/out/v" "$work/src/hello.brm" 2>"$work/err" || report "-v --pipeline=files failed"
for stage in 'srcparse prog' 'irbuild -f xml prog' 'llvmemit prog' 'ssagen prog'; do
  grep -q "^cd .* && [^ ]*/$stage\$" "$work/err" || report "-v --pipeline=files: no '$stage': $(cat "$work/err")"
done
rm -f a.out
"$bremc" '-###' "$work/src/hello.brm" 2>"$work/err" >"$work/stdout"
status=$?
[[ $status == 0 && ! -e a.out && ! -s $work/stdout ]] || report "-### built something (status $status)"
grep -q 'clang.*libbremrt\.a' "$work/err" || report "-### printed no link command"
"$bremc" '-###' --pipeline=files -c "$work/src/hello.brm" 2>"$work/err"
[[ ! -e $work/src/hello.o ]] || report "-### -c wrote an object file"
[[ $(grep -c '^cd ' "$work/err") == 4 ]] && grep -q -- ' -c -o ' "$work/err" || report "-### --pipeline=files -c: $(cat "$work/err")"

# -fsyntax-only runs the checks and writes nothing.
mkdir "$work/syntax"
cp "$examples/shapes.brm" "$work/undef.brm" "$work/syntax/"
(cd "$work/syntax" && "$bremc" -fsyntax-only --save-temps shapes.brm) || report "-fsyntax-only refused shapes"
(cd "$work/syntax" && "$bremc" -fsyntax-only undef.brm 2>"$work/err")
[[ $? == 1 ]] && grep -q 'undef.brm:2:10: error: Undefined variable!' "$work/err" || report "-fsyntax-only missed the scope error"
[[ $(ls "$work/syntax") == $'shapes.brm\nundef.brm' ]] || report "-fsyntax-only wrote files: $(ls "$work/syntax")"

# Colour: always and never; auto colours on a terminal unless NO_COLOR is set.
esc=$'\033['
"$bremc" -fdiagnostics-color=always "$work/undef.brm" 2>"$work/err"
grep -qF "${esc}1;31merror:" "$work/err" || report "always: no colour"
"$bremc" -fdiagnostics-color=never "$work/undef.brm" 2>"$work/err"
grep -qF "$esc" "$work/err" && report "never: colour"
"$bremc" "$work/undef.brm" 2>"$work/err"
grep -qF "$esc" "$work/err" && report "auto, not a terminal: colour"
script -qec "'$bremc' '$work/undef.brm'" /dev/null >"$work/tty" 2>&1
grep -qF "${esc}1;31merror:" "$work/tty" || report "auto on a terminal: no colour: $(cat -v "$work/tty")"
NO_COLOR=1 script -qec "'$bremc' '$work/undef.brm'" /dev/null >"$work/tty" 2>&1
grep -q 'error: Undefined' "$work/tty" && ! grep -qF "$esc" "$work/tty" || report "auto with NO_COLOR: $(cat -v "$work/tty")"
"$bremc" -fdiagnostics-color=sometimes "$work/undef.brm" 2>/dev/null && report "a bad colour setting was accepted"

# -w, -Wall and -Werror change nothing; -g is refused with one line.
"$bremc" -S -w -Wall -Werror -o "$work/out/w.ll" "$work/src/hello.brm" || report "-w -Wall -Werror refused"
cmp -s "$work/out/w.ll" "$work/out/m.ll" || report "-w -Wall -Werror changed the module"
for g in -g -g3 -ggdb; do
  "$bremc" "$g" "$work/src/hello.brm" 2>"$work/err"
  status=$?
  [[ $status == 1 && $(cat "$work/err") == "bremc: error: '$g' is not supported: bremc produces no debug information" ]] ||
    report "$g: status $status, $(cat "$work/err")"
done

# Options that do not go together, and unknown ones, are refused clearly.
while IFS='|' read -r args want; do
  # shellcheck disable=SC2086
  "$bremc" $args 2>"$work/err"
  status=$?
  [[ $status == 1 && $(cat "$work/err") == "bremc: error: $want" ]] || report "bremc $args: status $status, $(cat "$work/err")"
done <<LIST
-S -c $work/src/hello.brm|-S and -c cannot be combined
-c --emit=ast $work/src/hello.brm|-c and --emit=ast cannot be combined
--run -fsyntax-only $work/src/hello.brm|--run cannot be combined with -fsyntax-only
--frobnicate $work/src/hello.brm|unknown option '--frobnicate' (see bremc --help)
--emit=ast|no input file (see bremc --help)
$work/src/hello.brm -|more than one input file given
LIST
[[ -z $(ls -A "$TMPDIR") ]] || report "temporary files left behind: $(ls -A "$TMPDIR")"
[[ $fail == 0 ]] && echo ok
exit $fail
