#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 16 and runs each on a seed corpus
# made from the golden cases, the examples and the kept regression inputs.
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET [TARGET...]]
#   SECONDS_PER_TARGET defaults to 60; TARGET is one of srcparse parse_parts
#   xml xml_parts ast_direct ins_direct irbuild llvmemit ssagen pipeline (all
#   by default; pipeline
#   runs a source through all four programs). Targets run side by side, each with
#   FUZZ_JOBS fuzzer processes (default: the cores shared out among the
#   targets). Findings are written to build-fuzz/findings/TARGET/ and make
#   the script fail. The corpora in build-fuzz/corpus/ are kept between runs,
#   so a later run goes on where the last one stopped; every run adds a line
#   per target to build-fuzz/executions.log.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 1
seconds=${1:-60}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(srcparse parse_parts xml xml_parts ast_direct ins_direct irbuild llvmemit ssagen pipeline)
jobs=${FUZZ_JOBS:-$(($(nproc) / ${#targets[@]}))}
((jobs >= 1)) || jobs=1

build=build-fuzz
cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREM_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 >/dev/null || exit 1
cmake --build $build -j "$(nproc)" --target "${targets[@]/#/fuzz_}" fuzz_selftest srcparse \
  irbuild llvmemit ssagen || exit 1
# A clean run only counts if the harness does report what it should.
bash tests/fuzz/harness_selftest.sh $build/tests/fuzz/fuzz_selftest || exit 1

# Intermediate files of the examples, made by the pipeline itself: they give
# the later stages' fuzzers whole real programs to start from.
seeds=$build/seed-pipeline
rm -rf "$seeds"
mkdir -p "$seeds"
for src in examples/*.brm tests/golden/*/B.brm; do
  [[ -f $src ]] || continue
  name=$(echo "$src" | tr / _)
  name=${name%.brm}
  cp "$src" "$seeds/$name.brm"
  (cd "$seeds" && timeout 600 "../bin/srcparse" "$name" && timeout 600 "../bin/irbuild" -f xml "$name" \
     && timeout 600 "../bin/llvmemit" "$name") >/dev/null 2>&1
done

# seed_files TARGET: the files that make a good start for TARGET.
seed_files() {
  case $1 in
    srcparse | parse_parts | pipeline) ls "$seeds"/*.brm ;;
    irbuild | ast_direct) ls tests/golden/*/expected/B.2.ast tests/golden/*/B.2.ast "$seeds"/*.2.ast ;;
    llvmemit) ls tests/golden/*/expected/B.3.irp tests/golden/*/B.3.irp "$seeds"/*.3.irp ;;
    ssagen | ins_direct) ls tests/golden/*/expected/B.6.ins tests/golden/*/B.6.ins "$seeds"/*.6.ins ;;
    xml | xml_parts) ls tests/golden/*/expected/B.{2.ast,3.irp,6.ins} ;;
  esac 2>/dev/null
  ls tests/fuzz/regressions/"$1"/* 2>/dev/null
}

# make_dict TARGET FILE...: a fuzzer dictionary of the tokens of the seeds,
# the element tags of XML inputs or the words and operators of sources; for
# sources also the comment marks and the layout bytes whose columns count
# differently (a tab, a carriage return).
make_dict() {
  local t=$1
  shift
  if [[ $t == srcparse || $t == parse_parts || $t == pipeline ]]; then
    cat "$@" | grep -aoE '[A-Za-z_][A-Za-z_0-9]*|[-+*/%<>=!&|]+|[][(){};,.]' 
  else
    cat "$@" | grep -aoE '</?[A-Za-z_][A-Za-z_0-9]*>?'
  fi | sort -u | sed 's/\\/\\\\/g; s/"/\\"/g; s/^/"/; s/$/"/'
  if [[ $t == srcparse || $t == parse_parts || $t == pipeline ]]; then
    printf '%s\n' '"/*"' '"*/"' '"//"' '"\x09"' '"\x0d"' '"\x0d\x0a"'
  fi
}

pids=()
for t in "${targets[@]}"; do
  corpus=$build/corpus/$t
  findings=$build/findings/$t
  logs=$build/logs/$t
  mkdir -p "$corpus" "$findings" "$logs"
  rm -f "$logs"/*.log
  mapfile -t files < <(seed_files "$t")
  i=0
  for f in "${files[@]}"; do i=$((i + 1)); cp "$f" "$corpus/seed-$i"; done
  make_dict "$t" "${files[@]}" >"$build/$t.dict"
  (cd "$logs" && "../../tests/fuzz/fuzz_$t" -jobs="$jobs" -workers="$jobs" "../../corpus/$t" \
     -dict="../../$t.dict" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 \
     -max_len=65536 -print_final_stats=1 -artifact_prefix="../../findings/$t/" \
     >fuzz.log 2>&1
   runs=$(cat fuzz-*.log 2>/dev/null | grep -a 'stat::number_of_executed_units' \
          | awk '{s += $2} END {print s + 0}')
   echo "$t: $runs executions in ${seconds}s with $jobs processes"
   echo "$(date -u +%FT%TZ) $t seconds=$seconds jobs=$jobs executions=$runs" >>"../../executions.log") &
  pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
for t in "${targets[@]}"; do
  if ls $build/findings/"$t"/* >/dev/null 2>&1; then
    echo "FINDINGS for $t:"
    ls $build/findings/"$t"
    grep -al "ERROR\|fuzz harness:" $build/logs/"$t"/fuzz-*.log | head -n 3 \
      | while read -r log; do tail -n 40 "$log"; done
    status=1
  fi
done
exit $status
