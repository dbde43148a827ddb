#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 16 and runs each on a seed corpus
# made from the golden cases.
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET [TARGET...]]
#   SECONDS_PER_TARGET defaults to 60; TARGET is one of srcparse xml irbuild
#   llvmemit ssagen (all by default). Targets run side by side. Findings are
#   written to build-fuzz/findings/TARGET/ and make the script fail.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 1
seconds=${1:-60}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(srcparse xml irbuild llvmemit ssagen)

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREM_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 >/dev/null || exit 1
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}" || exit 1

# seed_files TARGET: the golden files that make a good start for TARGET.
seed_files() {
  case $1 in
    srcparse) ls tests/golden/*/B.brm 2>/dev/null ;;
    irbuild) ls tests/golden/*/expected/B.2.ast tests/golden/*/B.2.ast 2>/dev/null ;;
    llvmemit) ls tests/golden/*/expected/B.3.irp tests/golden/*/B.3.irp 2>/dev/null ;;
    ssagen) ls tests/golden/*/expected/B.6.ins tests/golden/*/B.6.ins 2>/dev/null ;;
    xml) ls tests/golden/*/expected/B.{2.ast,3.irp,6.ins} 2>/dev/null ;;
  esac
  ls tests/fuzz/regressions/"$1"/* 2>/dev/null
}

pids=()
for t in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$t
  findings=build-fuzz/findings/$t
  mkdir -p "$corpus" "$findings"
  i=0
  for f in $(seed_files "$t"); do i=$((i + 1)); cp "$f" "$corpus/seed-$i"; done
  (build-fuzz/tests/fuzz/fuzz_$t "$corpus" -max_total_time="$seconds" -timeout=10 \
     -rss_limit_mb=4096 -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" \
     >"build-fuzz/fuzz-$t.log" 2>&1
   rc=$?
   echo "$t: exit $rc, $(grep -a 'stat::number_of_executed_units' "build-fuzz/fuzz-$t.log")"
   exit $rc) &
  pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
for t in "${targets[@]}"; do
  if ls build-fuzz/findings/"$t"/* >/dev/null 2>&1; then
    echo "FINDINGS for $t:"; ls build-fuzz/findings/"$t"; tail -n 40 "build-fuzz/fuzz-$t.log"; status=1
  fi
done
exit $status
