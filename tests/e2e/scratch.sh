# Sourced by the end-to-end checks before they change directory: a scratch
# directory $work, removed when the check ends; fail, which the check gives
# back as its status; and report, which prints one failure and sets fail.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
report() { echo "FAIL: $*"; fail=1; }
