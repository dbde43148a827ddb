#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses the installed bremc
# from another directory: it must find its stages and the run-time library
# there, and the manual page must be installed and readable.
# Usage: check_install.sh CMAKE BUILD_DIR EXAMPLES_DIR
set -u
cmake=$1
build=$2
examples=$3
source "$(dirname "${BASH_SOURCE[0]}")/scratch.sh"
prefix="$work/pre fix"

"$cmake" --install "$build" --prefix "$prefix" >"$work/log" 2>&1 || { cat "$work/log"; report "cmake --install failed"; }
for f in bin/bremc bin/srcparse bin/irbuild bin/llvmemit bin/ssagen lib/brem/libbremrt.a share/man/man1/bremc.1; do
  [[ -e $prefix/$f ]] || report "not installed: $f"
done
[[ -e $prefix/bin/libbremrt.a ]] && report "the run-time library went into bin/"

mkdir "$work/elsewhere"
cd "$work/elsewhere" || exit 1
cp "$examples/shapes.brm" .
for way in memory files; do
  "$prefix/bin/bremc" --pipeline=$way -o "shapes-$way" shapes.brm || report "installed bremc --pipeline=$way failed"
  cmp -s <("./shapes-$way") "$examples/shapes.expected" || report "installed bremc --pipeline=$way built another program"
done
# Compile and link in two steps, with the library found at link time.
"$prefix/bin/bremc" -c shapes.brm && "$prefix/bin/bremc" -o shapes-o shapes.o || report "installed bremc -c, then link, failed"
cmp -s <(./shapes-o) "$examples/shapes.expected" || report "the program linked from shapes.o differs"
# Through a symbolic link on the PATH, bremc still finds its own directory.
mkdir "$work/path"
ln -s "$prefix/bin/bremc" "$work/path/bremc"
PATH="$work/path:$PATH" bremc -v -o via-link shapes.brm 2>"$work/err" || report "bremc through a symbolic link failed"
grep -qF "$prefix/lib/brem/libbremrt.a" "$work/err" || report "the link did not use the installed library: $(cat "$work/err")"

# The manual page renders without a warning and names every option of --help.
MANWIDTH=80 man -l "$prefix/share/man/man1/bremc.1" >"$work/page" 2>"$work/man.err" || report "man cannot show the page"
[[ -s $work/man.err ]] && report "man: $(cat "$work/man.err")"
grep -q '^NAME' "$work/page" || report "the page has no NAME section"
for option in $("$prefix/bin/bremc" --help | grep -o -- '^  -[-a-zA-Z0-9#]*' | sort -u); do
  grep -qF -- "$option" "$work/page" || report "the manual page does not mention $option"
done
[[ $fail == 0 ]] && echo ok
exit $fail
