#!/usr/bin/env bash
# A 100 MB file of "<a>" (every element opened, none closed) given to each
# XML reader: it is refused as ending early, before any output, and the
# reader's peak memory stays below twice the file's size.
# Usage: check_open_documents.sh BIN_DIR
set -u
bin=$1
[[ -x /usr/bin/time ]] || { echo "skip: /usr/bin/time (package time) is needed to measure memory"; exit 0; }
source "$(dirname "${BASH_SOURCE[0]}")/scratch.sh"

# 100 MiB of "<a>": 4 KiB of it written 25,600 times.
head -c 4095 /dev/zero | tr '\0' 'x' | sed 's/xxx/<a>/g' | head -c 4095 >"$work/piece"
printf '<a>' | cat "$work/piece" - >"$work/piece4k"
for ((i = 0; i < 25600; i++)); do cat "$work/piece4k"; done >"$work/open.xml"
size_kb=$(( $(stat -c %s "$work/open.xml") / 1024 ))

# reader PROGRAM ARGS INPUT MESSAGE STATUS OUTPUTS...
reader() {
  local prog=$1 args=$2 input=$3 message=$4 want=$5
  shift 5
  local dir=$work/$prog
  mkdir -p "$dir"
  ln -f "$work/open.xml" "$dir/$input" 2>/dev/null || cp "$work/open.xml" "$dir/$input"
  # shellcheck disable=SC2086
  (cd "$dir" && /usr/bin/time -f %M -o "$dir/.rss" "$bin/$prog" $args B </dev/null >"$dir/.out" 2>"$dir/.err")
  local status=$?
  [[ $status == "$want" ]] || report "$prog: status $status, expected $want"
  [[ $(cat "$dir/.err") == "$message" ]] || report "$prog: stderr '$(head -c 300 "$dir/.err")', expected '$message'"
  local rss
  rss=$(tail -n 1 "$dir/.rss")
  ((rss < 2 * size_kb)) || report "$prog: peak memory ${rss} KiB for a ${size_kb} KiB file"
  for f in "$@"; do [[ -e $dir/$f ]] && report "$prog wrote $f"; done
}
reader irbuild "-f xml" B.2.ast "File 'B.2.ast' ends early: <a> is not closed" 1 B.3.irp
reader llvmemit "" B.3.irp "Error: The VexaIR+ XML file 'B.3.irp' ends early: <a> is not closed" 255 B.4.stm B.5.ins B.6.ins
reader ssagen "" B.6.ins "Error: the instruction XML file 'B.6.ins' ends early: <a> is not closed" 255 B.7.ssa
[[ $fail == 0 ]] && echo ok
exit $fail
