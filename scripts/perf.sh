#!/usr/bin/env bash
# Builds velmark_bench in Release and runs the speed comparison in one run:
# every algorithm and the reference engine Hyperscan on the default workload
# (1000 generated keywords, 32 MB), 10,000 generated keywords, and English-like
# text with 1000 and 10,000 keywords; prints one table: workload, algorithm,
# MB/s median (min-max) over every timed pass, ratio to Hyperscan's median,
# Init ms, Init figure, measured memory (the resident memory Init added).
#
#   scripts/perf.sh                 brute force left out (it takes minutes)
#   scripts/perf.sh --with-bf       brute force too
#   scripts/perf.sh --scale         100,000 and 300,000 generated keywords
#   scripts/perf.sh --cpu-time      time with the process's CPU time, for a
#                                   machine busy with other work
#   scripts/perf.sh --workloads default,text1k --algs AC,DTM,Hyperscan
#   scripts/perf.sh --repetitions 5 --min-time 2
#
# The build goes to build/ (Release); Google Benchmark's own output goes to
# build/perf/bench.log, the table to standard output and build/perf/table.txt.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
workloads="default,keys10k,text1k,text10k"
algs=""
skip="BF"
repetitions=3
min_time=1
clock=wall

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }

while [ $# -gt 0 ]; do
  case "$1" in
    --with-bf) skip="" ;;
    --scale) workloads="keys100k,keys300k"; repetitions=1 ;;
    --cpu-time) clock=cpu ;;
    --workloads) workloads="$2"; shift ;;
    --algs) algs="$2"; shift ;;
    --repetitions) repetitions="$2"; shift ;;
    --min-time) min_time="$2"; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "perf.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
  esac
  shift
done

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARK_BENCH=ON "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target velmark_bench >/dev/null

mkdir -p "$build/perf"
echo "velmark perf: $(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown), $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) logical processors"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "workloads: $workloads; repetitions: $repetitions; min time per repetition: ${min_time}s${skip:+; without $skip}"

env VELMARK_BENCH_WORKLOADS="$workloads" ${algs:+VELMARK_BENCH_ALGS="$algs"} VELMARK_BENCH_SKIP="$skip" \
    VELMARK_BENCH_CLOCK="$clock" VELMARK_BENCH_SUMMARY="$build/perf/table.txt" \
    "$build/bin/velmark_bench" --benchmark_repetitions="$repetitions" --benchmark_min_time="$min_time" \
    --benchmark_report_aggregates_only=true >"$build/perf/bench.log" 2>&1 || {
  echo "perf.sh: velmark_bench failed; see $build/perf/bench.log" >&2
  tail -20 "$build/perf/bench.log" >&2
  exit 1
}
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
cat "$build/perf/table.txt"
