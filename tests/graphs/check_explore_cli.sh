#!/usr/bin/env bash
# bremc --explore and --emit=cfg on the command line: where the page goes,
# what a missing or failing Graphviz gives (a clear message, status 1, and
# an existing output left as it was), and the options they do not go with.
# Usage: check_explore_cli.sh BREMC EXAMPLES_DIR
set -u
bremc=$1
examples=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
report() { echo "FAIL: $*"; fail=1; }

mkdir -p "$work/dir" "$work/nodot" "$work/baddot"
cp "$examples/hello.brm" "$work/dir/hello.brm"

# The page goes beside the source by default, or to -o.
if ! "$bremc" --explore "$work/dir/hello.brm" 2>"$work/err" || [[ ! -s $work/dir/hello.html ]]; then
  report "--explore does not write dir/hello.html:"; cat "$work/err"
fi
if ! "$bremc" --explore "$work/dir/hello.brm" -o "$work/other page.html" || [[ ! -s "$work/other page.html" ]]; then
  report "--explore -o does not write the named page"
fi

# No dot on the PATH: one clear line, status 1, the old page untouched.
echo old >"$work/dir/kept.html"
env PATH="$work/nodot" "$bremc" --explore "$work/dir/hello.brm" -o "$work/dir/kept.html" 2>"$work/err"
status=$?
want="bremc: error: the explorer draws its graphs with Graphviz, but 'dot' was not found (install the package graphviz)"
if [[ $status != 1 || $(cat "$work/err") != "$want" || $(cat "$work/dir/kept.html") != old ]]; then
  report "without dot: status $status, message:"; cat "$work/err"
fi

# A dot that fails: its own message is passed on, status 1, nothing written.
printf '#!/bin/sh\necho "Error: syntax error in line 1" >&2\nexit 3\n' >"$work/baddot/dot"
chmod +x "$work/baddot/dot"
env PATH="$work/baddot:$PATH" "$bremc" --explore "$work/dir/hello.brm" -o "$work/dir/kept.html" 2>"$work/err"
status=$?
if [[ $status != 1 ]] || ! grep -q "failed with exit status 3: Error: syntax error in line 1" "$work/err" ||
   [[ $(cat "$work/dir/kept.html") != old ]]; then
  report "a failing dot: status $status, message:"; cat "$work/err"
fi

# Options that do not go with them.
for args in "--explore --run" "--emit=cfg --run" "--explore --pipeline=files" "--emit=cfg --pipeline=files"; do
  # shellcheck disable=SC2086
  if "$bremc" $args "$work/dir/hello.brm" >/dev/null 2>"$work/err"; then report "bremc $args is accepted"; fi
done
[[ $fail == 0 ]] && echo "ok"
exit $fail
