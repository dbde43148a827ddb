#!/usr/bin/env bash
# Checks that bremc passes SIGINT, SIGTERM, SIGHUP and SIGQUIT on to the
# child it runs (a stage, clang, or the program under --run), waits for it,
# leaves no temporary directory and no output behind, and ends by the same
# signal; and that a signal that comes while no child runs ends it alike.
# The children are fakes placed beside a copy of bremc: they note that they
# have started, wait for a signal and note which one came. The test waits for
# those notes, never for a fixed time.
# Usage: check_driver_signals.sh BREMC RUNTIME_LIBRARY
set -u
perl=$(command -v perl) || { echo "skip: perl is needed to see how bremc ended"; exit 0; }
work=$(mktemp -d)
marks=$work/marks
# Anything a failed case left running is ended by its recorded pid.
trap 'for f in "$work"/pids/*; do [[ -e $f ]] && kill -KILL $(cat "$f") 2>/dev/null; done; rm -rf "$work"' EXIT
bin=$work/bin
mkdir -p "$bin" "$work/clangs" "$work/tmp" "$work/out" "$work/cwd" "$work/pids"
cp "$1" "$bin/bremc"
cp "$2" "$bin/libbremrt.a"
fail=0
report() { echo "FAIL: $*"; fail=1; }

# The child that is interrupted: notes its pid once its traps are set, then
# waits; a signal is noted by name and ends it (with status 0, so that bremc
# has to end by the signal it got, not by its child's status).
cat >"$work/wait-for-signal" <<EOF
#!/bin/bash
for s in INT TERM HUP QUIT; do
  trap "echo \$s >'$marks/got'; kill \\\$sleeper; exit 0" \$s
done
sleep 600 &
sleeper=\$!
echo \$\$ \$sleeper >"$work/pids/\$\$"
echo \$\$ >"$marks/started.new" && mv "$marks/started.new" "$marks/started"
wait \$sleeper
echo none >"$marks/got"
EOF
chmod +x "$work/wait-for-signal"

# How bremc ended, as its parent sees it: "signal N" or "exit N" in FILE;
# FILE.pid holds bremc's pid before it starts. The four signals are set to
# their default action for it (a background job of a script ignores SIGINT).
cat >"$work/status.pl" <<'EOF'
my $file = shift;
$SIG{$_} = 'DEFAULT' for qw(INT TERM HUP QUIT);
my $pid = fork() // die "fork: $!";
if ($pid == 0) {
  open(my $p, '>', "$file.pid.new") or die; print $p "$$\n"; close $p;
  rename("$file.pid.new", "$file.pid");
  exec { $ARGV[0] } @ARGV or exit 127;
}
waitpid($pid, 0);
open(my $f, '>', "$file.new") or die;
print $f (($? & 127) ? "signal " . ($? & 127) : "exit " . ($? >> 8)), "\n";
close $f;
rename("$file.new", $file);
EOF

# fake NAME SCRIPT: a stage program that runs the given bash text.
fake() {
  printf '#!/bin/bash\n%s\n' "$2" >"$bin/$1"
  chmod +x "$bin/$1"
}
# normal_stages: the four stages, each writing its files.
normal_stages() {
  fake srcparse 'echo src >"$1.1.src"; echo ast >"$1.2.ast"'
  fake irbuild 'echo irp >"$3.3.irp"'
  fake llvmemit 'echo stm >"$1.4.stm"; echo ins >"$1.5.ins"; echo ins >"$1.6.ins"'
  fake ssagen 'echo "define i64 @main() {" >"$1.7.ssa"; echo "  ret i64 0" >>"$1.7.ssa"; echo "}" >>"$1.7.ssa"'
}
# fake_clang NAME BODY: a clang 16 that notes a --version question and otherwise runs BODY.
fake_clang() {
  printf '#!/bin/bash\nif [[ $1 == --version ]]; then touch "%s/asked"; echo "clang version 16.0.6"; exit 0; fi\n%s\n' \
    "$marks" "$2" >"$work/clangs/$1"
  chmod +x "$work/clangs/$1"
}
fake_clang waits 'exec "'"$work"'/wait-for-signal"'
fake_clang links-waiter 'while [[ $1 != -o ]]; do shift; done; printf "#!/bin/bash\nexec \"%s/wait-for-signal\"\n" "'"$work"'" >"$2"; chmod +x "$2"'
fake_clang links 'while [[ $1 != -o ]]; do shift; done; printf "#!/bin/sh\nexit 0\n" >"$2"; chmod +x "$2"'
echo 'public int main() { return 0; }' >"$work/cwd/p.brm"

# wait_until COMMAND...: true once COMMAND succeeds, false when it has not
# within 60 seconds.
wait_until() {
  local end=$((SECONDS + 60))
  until "$@"; do
    ((SECONDS < end)) || return 1
    sleep 0.05
  done
}
# wait_for FILE: true once FILE exists, false after 60 seconds without it.
wait_for() { wait_until test -e "$1"; }
# has_open PID FILE: true when process PID has FILE open.
has_open() {
  local fd
  for fd in /proc/"$1"/fd/*; do
    [[ $(readlink "$fd") == "$2" ]] && return 0
  done
  return 1
}
# start ARGS...: starts bremc in the background in $work/cwd (no descriptor 3).
start() {
  rm -rf "$marks" "$work/out" "$work/tmp" && mkdir "$marks" "$work/out" "$work/tmp"
  (cd "$work/cwd" && exec "$perl" "$work/status.pl" "$marks/status" env TMPDIR="$work/tmp" "$bin/bremc" "$@" \
    >"$marks/stdout" 2>"$marks/stderr" 3>&-) &
  wait_for "$marks/status.pid" && cp "$marks/status.pid" "$work/pids/bremc"
}
# finish NAME SIGNAL: waits for bremc's end and checks that it ended by SIGNAL
# having written nothing, and that nothing of its run is left (the current
# directory holds only the files named in $sources).
finish() {
  local name=$1 sig=$2
  if ! wait_for "$marks/status"; then
    report "$name: bremc did not end within 60 seconds"
    kill -KILL "$(cat "$marks/status.pid")" 2>/dev/null
    wait
    return
  fi
  wait
  [[ $(cat "$marks/status") == "signal $(kill -l "$sig")" ]] || report "$name: bremc ended by $(cat "$marks/status")"
  [[ -s $marks/stdout || -s $marks/stderr ]] && report "$name: bremc wrote: $(cat "$marks/stdout" "$marks/stderr")"
  [[ -z $(ls -A "$work/tmp") ]] || report "$name: left in TMPDIR: $(ls -A "$work/tmp")"
  [[ -z $(ls -A "$work/out") ]] || report "$name: left in the output directory: $(ls -A "$work/out")"
  [[ $(ls -A "$work/cwd" | tr '\n' ' ') == "$sources" ]] || report "$name: left in the current directory: $(ls -A "$work/cwd")"
}

# Each signal at each point where bremc waits for a child; the stage that is
# interrupted differs from signal to signal.
declare -A stage_for=([INT]=srcparse [TERM]=irbuild [HUP]=llvmemit [QUIT]=ssagen)
sources="p.brm "
for sig in INT TERM HUP QUIT; do
  for point in stage clang run; do
    normal_stages
    case $point in
      stage) fake "${stage_for[$sig]}" 'exec "'"$work"'/wait-for-signal"'
             args=(--pipeline=files --clang "$work/clangs/links" -o ../out/prog p.brm) ;;
      clang) args=(--clang "$work/clangs/waits" -o ../out/prog p.brm) ;;
      run) args=(--clang "$work/clangs/links-waiter" --run p.brm) ;;
    esac
    name="SIG$sig during $point"
    [[ $point == stage ]] && name+=" (${stage_for[$sig]})"
    start "${args[@]}"
    if ! wait_until test -e "$marks/started" -o -e "$marks/status" || [[ ! -e $marks/started ]]; then
      report "$name: the child did not start: $(cat "$marks/stderr")"
      kill -KILL "$(cat "$marks/status.pid")" 2>/dev/null
      wait
      continue
    fi
    child=$(cat "$marks/started")
    kill -s "$sig" "$(cat "$marks/status.pid")"
    finish "$name" "$sig"
    [[ $(cat "$marks/got" 2>/dev/null) == "$sig" ]] || report "$name: the child got $(cat "$marks/got" 2>/dev/null || echo nothing)"
    kill -0 "$child" 2>/dev/null && report "$name: the child still runs"
  done
done

# A signal that comes while bremc reads its source, when no child runs: no
# child is started after it (not even clang --version).
normal_stages
mkfifo "$work/cwd/fifo.brm"
sources="fifo.brm p.brm "
for sig in INT TERM HUP QUIT; do
  name="SIG$sig while no child runs"
  exec 3<>"$work/cwd/fifo.brm"  # a writer, so that bremc's open does not wait
  start --clang "$work/clangs/links" -o ../out/prog fifo.brm
  pid=$(cat "$marks/status.pid")
  # Once bremc has the source open it cannot read past it before the write below.
  wait_until has_open "$pid" "$work/cwd/fifo.brm" || report "$name: bremc did not open its source"
  kill -s "$sig" "$pid"
  echo 'public int main() { return 0; }' >&3
  exec 3>&-
  finish "$name" "$sig"
  [[ -e $marks/asked ]] && report "$name: clang was asked its version after the signal"
done

[[ $fail == 0 ]] && echo ok
exit $fail
