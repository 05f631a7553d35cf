#!/usr/bin/env bash
# A fuzz campaign: every libFuzzer target (or those named) runs for MINUTES
# each over its corpus in fuzz/corpus/<target>. What it grows is merged back
# into that folder minimised (-merge=1 into a fresh folder: only inputs that
# add coverage, none over 1024 bytes), and each target's executions and
# findings are printed. An input that crashed, leaked, hung or ran out of
# memory is kept under build-fuzz[-fast|-edges]/findings/<target>/ and makes the exit
# status 1.
#
#   scripts/fuzz.sh MINUTES [TARGET...]     e.g. scripts/fuzz.sh 10 cli run_json
#
# FUZZ_RUNS=N stops each target after N executions instead (MINUTES still
# bounds it; 0 minutes: no time bound). FUZZ_FAST=1 builds the targets with
# UndefinedBehaviorSanitizer alone (in build-fuzz-fast/), about twice the
# executions a second; every corpus is replayed under AddressSanitizer too by
# the tests (ctest fuzz_corpus_*), so what such a run grows is checked there.
# FUZZ_EDGES=1 builds them like FUZZ_FAST and without comparison tracing (in
# build-fuzz-edges/): libFuzzer is then guided by edge coverage alone, which
# for the matcher target (whose Init loops compare at every step) is about
# twice the executions again; mutations no longer learn compared values.
# CI's short runs are in test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=${1:?usage: scripts/fuzz.sh MINUTES [TARGET...]}
shift
[[ "$minutes" =~ ^[0-9]+$ ]] || { echo "MINUTES must be a whole number, not '$minutes'" >&2; exit 2; }
jobs=$(nproc 2>/dev/null || echo 2)

build=build-fuzz
sanitize=address,undefined
cxxflags=""
if [ "${FUZZ_FAST:-0}" = 1 ]; then
  build=build-fuzz-fast
  sanitize=undefined
fi
if [ "${FUZZ_EDGES:-0}" = 1 ]; then
  build=build-fuzz-edges
  sanitize=undefined
  cxxflags=-fno-sanitize-coverage=trace-cmp
fi
CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMARK_FUZZ=ON -DCMAKE_CXX_FLAGS="$cxxflags" \
      -DVELMARK_FUZZ_SANITIZE="$sanitize" -DVELMARK_GUI=OFF -DVELMARK_TESTS=OFF -DVELMARK_BENCH=OFF >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$build"/bin/fuzz_*; do targets+=("$(basename "${f#"$build"/bin/fuzz_}")"); done
fi

# The plain scheduler: the entropic one spent half of the slower targets'
# time updating its feature statistics and reached less coverage in the same
# time. Allocation stacks are left out of AddressSanitizer's records for the
# same reason; a finding replayed through its target shows them in full.
limits=(-rss_limit_mb=4096 -max_len=1024 -print_final_stats=1 -entropic=0)
export ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=0}
[ "$minutes" -gt 0 ] && limits+=(-max_total_time=$((minutes * 60)))
[ -n "${FUZZ_RUNS:-}" ] && limits+=(-runs="$FUZZ_RUNS")

status=0
summary=()
for t in "${targets[@]}"; do
  bin=$PWD/$build/bin/fuzz_$t
  [ -x "$bin" ] || { echo "no fuzz target '$t'" >&2; exit 2; }
  corpus=$PWD/fuzz/corpus/$t
  findings=$PWD/$build/findings/$t/$(date +%Y%m%d-%H%M%S)
  mkdir -p "$corpus" "$findings"
  # A scratch folder per target: some matchers write diagnostic files into
  # the working folder, and the bench's root lives there too.
  scratch=$(mktemp -d)
  mkdir -p "$scratch/grown" "$scratch/merged" "$scratch/root"
  echo "-- $t: ${minutes} min${FUZZ_RUNS:+, at most $FUZZ_RUNS runs}"
  set +e
  (cd "$scratch" && VELMARK_ROOT="$scratch/root" "$bin" "${limits[@]}" -artifact_prefix="$findings/" \
      grown "$corpus" >fuzz.log 2>&1)
  rc=$?
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/fuzz.log" | tail -n 1)
  found=$(find "$findings" -type f | wc -l)
  if [ "$rc" -ne 0 ]; then
    status=1
    grep -E "^==[0-9]+==ERROR|SUMMARY|Test unit written|deadly signal|out-of-memory|timeout" "$scratch/fuzz.log" | head -n 8 || true
  fi
  # The grown corpus, minimised, replaces the old one.
  (cd "$scratch" && VELMARK_ROOT="$scratch/root" "$bin" -merge=1 -max_len=1024 -rss_limit_mb=4096 \
      merged "$corpus" grown >merge.log 2>&1) && {
    find "$corpus" -maxdepth 1 -type f -delete
    cp "$scratch/merged"/. "$corpus"/ -r
  } || echo "merge failed; the corpus is left as it was (see $scratch/merge.log)"
  kept=$(find "$corpus" -type f | wc -l)
  line=$(printf '%-14s %12s executions  %3s findings  %5s corpus files' "$t" "${runs:-?}" "$found" "$kept")
  echo "$line"
  summary+=("$line")
  [ "$rc" -eq 0 ] && rm -rf "$scratch"
done
echo "== Summary"
printf '%s\n' "${summary[@]}"
exit $status
