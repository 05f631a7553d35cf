#!/usr/bin/env bash
# Builds velmark_bench in Release and runs the speed comparison in one run:
# every algorithm and the reference engine Hyperscan on the default workload
# (1000 generated keywords, 32 MB), 10,000 generated keywords, and English-like
# text with 1000 and 10,000 keywords; prints one table: workload, algorithm,
# MB/s median (min-max) over every timed pass, ratio to Hyperscan's median,
# Init ms, Init figure, measured memory (the resident memory Init added), the
# reports of one pass and whether they are every occurrence.
#
#   scripts/perf.sh                 brute force left out (minutes per pass)
#   scripts/perf.sh --with-bf       brute force too
#   scripts/perf.sh --scale         100,000 and 300,000 generated keywords,
#                                   each algorithm isolated (see --isolate),
#                                   Hyperscan once (see --reference-once)
#   scripts/perf.sh --isolate       each algorithm in a process of its own,
#                                   beside Hyperscan (the ratio stays one of
#                                   the same run), limited to --mem-limit GB
#                                   of address space (default 8) and
#                                   --time-limit seconds (default 1800): one
#                                   that exceeds either gets a row that says so
#   scripts/perf.sh --isolate --reference-once
#                                   Hyperscan in a process of its own once per
#                                   workload, the others alone, each ratio to
#                                   that run's median (its compile takes
#                                   minutes at 300,000 keywords)
#   scripts/perf.sh --cpu-time      time with the process's CPU time, for a
#                                   machine busy with other work
#   scripts/perf.sh --workloads default,text1k --algs AC,DTM,Hyperscan
#   scripts/perf.sh --workloads keys16:8-16,keys1000:4-8@50000 --algs Teddy,FDR,DFC,Hyperscan
#                                   workloads with keyword lengths (:MIN-MAX)
#                                   and a hit ratio (@PCT), see velmark_bench
#   scripts/perf.sh --repetitions 5 --min-time 2
#   scripts/perf.sh --baseline OLD/velmark-cli [--rounds 3] [--loops 5]
#                                   before and after: every algorithm (but
#                                   brute force, unless --algs names it) of
#                                   this build's velmark-cli and of OLD on the
#                                   same generated default workload, one
#                                   process per algorithm and binary, the two
#                                   side by side, --rounds rounds of --loops
#                                   passes; MB/s is the median of all passes
#                                   of a binary, the ratio current / OLD
#
# The build goes to build/ (Release); Google Benchmark's own output goes to
# build/perf/bench.log, the table to standard output and build/perf/table.txt;
# generated workloads are kept in build/perf/workloads for the next run.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
workloads="default,keys10k,text1k,text10k"
algs=""
skip="BF"
repetitions=3
min_time=1
clock=wall
isolate=""
mem_limit=8
time_limit=1800
reference_once=""
baseline=""
rounds=3
loops=5

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }

while [ $# -gt 0 ]; do
  case "$1" in
    --with-bf) skip="" ;;
    --scale) workloads="keys100k,keys300k"; repetitions=1; min_time=0; isolate=1; reference_once=1 ;;
    --reference-once) reference_once=1 ;;
    --isolate) isolate=1 ;;
    --mem-limit) mem_limit="$2"; shift ;;
    --time-limit) time_limit="$2"; shift ;;
    --cpu-time) clock=cpu ;;
    --baseline) baseline="$2"; shift ;;
    --rounds) rounds="$2"; shift ;;
    --loops) loops="$2"; shift ;;
    --workloads) workloads="$2"; shift ;;
    --algs) algs="$2"; shift ;;
    --repetitions) repetitions="$2"; shift ;;
    --min-time) min_time="$2"; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "perf.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
  esac
  shift
done

# Algorithms named on the command line run as named, brute force included.
[ -n "$algs" ] && skip=""

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARK_BENCH=ON "${launcher[@]}" >/dev/null

# Before and after through velmark-cli, as a user measures: the passes'
# times come from the CSV each run writes (scan_ns when the binary writes it,
# else scan_times_ms).
if [ -n "$baseline" ]; then
  [ -x "$baseline" ] || { echo "perf.sh: $baseline is not an executable" >&2; exit 2; }
  cmake --build "$build" -j"$(nproc)" --target velmark-cli >/dev/null
  cli="$build/bin/velmark-cli"
  ab="$build/perf/baseline"
  rm -rf "$ab"
  mkdir -p "$ab/root"
  # Ids, which both binaries take; 3 is brute force.
  [ -n "$algs" ] || algs="0,1,2,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20"
  echo "velmark perf: $(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown) against $baseline," \
       "$(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); rounds: $rounds; passes per run: $loops"
  # The default workload, generated once; both binaries read the same files.
  (cd "$ab" && "$cli" --root "$ab/root" --random --correctness --algs SOG2) >"$ab/generate.log" 2>&1 ||
    { echo "perf.sh: generating the workload failed; see $ab/generate.log" >&2; exit 1; }
  keys="$ab/root/test_data/key/RandKeys.txt"
  data="$ab/root/test_data/key/RandData.txt"
  # One process per algorithm and binary, the two side by side for each
  # algorithm and the first of them alternating, so a busy spell of the
  # machine falls on both.
  IFS=, read -r -a alg_list <<<"$algs"
  flip=0
  for r in $(seq 1 "$rounds"); do
    for alg in "${alg_list[@]}"; do
      order="old new"
      flip=$((1 - flip))
      [ "$flip" -eq 0 ] && order="new old"
      for which in $order; do
        bin="$cli"
        [ "$which" = old ] && bin="$baseline"
        # From $ab: COM's training leaves its files in the working folder.
        (cd "$ab" && "$bin" --root "$ab/root" --real --key-file "$keys" --data-file "$data" --performance \
            --loops "$loops" --algs "$alg" --csv "$ab/$which.$r.$alg.csv") >>"$ab/run.log" 2>&1 ||
          { echo "perf.sh: $bin --algs $alg failed; see $ab/run.log" >&2; exit 1; }
      done
    done
  done
  echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo
  awk -F, '
    FNR == 1 { which = FILENAME; sub(/.*\//, "", which); sub(/\..*/, "", which)
               for (i = 1; i <= NF; ++i) col[$i] = i; next }
    { alg = $col["algorithm"]; if (!(alg in seen)) { seen[alg] = 1; names[++n] = alg }
      bytes[alg] = $col["bytes_scanned"]
      ns = ("scan_ns" in col) ? $col["scan_ns"] : ""
      if (ns != "") { k = split(ns, t, ";"); scale = 1e-9 } else { k = split($col["scan_times_ms"], t, ";"); scale = 1e-3 }
      for (i = 1; i <= k; ++i) { key = which SUBSEP alg; c = ++cnt[key]; v[key, c] = t[i] * scale } }
    function median(key,    m, i, j, x, a) {
      m = cnt[key]; if (m == 0) return -1
      for (i = 1; i <= m; ++i) a[i] = v[key, i]
      for (i = 2; i <= m; ++i) { x = a[i]; for (j = i - 1; j >= 1 && a[j] > x; --j) a[j + 1] = a[j]; a[j + 1] = x }
      return m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2 }
    function speed(sec, alg) { return sec > 0 ? bytes[alg] / 1048576 / sec : -1 }
    END {
      printf "algorithm\tbaseline MB/s\tcurrent MB/s\tcurrent/baseline\n"
      for (i = 1; i <= n; ++i) {
        a = names[i]; o = speed(median("old" SUBSEP a), a); c = speed(median("new" SUBSEP a), a)
        printf "%s\t%s\t%s\t%s\n", a, o < 0 ? "-" : sprintf("%.0f", o), c < 0 ? "-" : sprintf("%.0f", c),
               (o > 0 && c > 0) ? sprintf("%.2f", c / o) : "-" } }' "$ab"/old.*.csv "$ab"/new.*.csv |
    { IFS= read -r head; echo "$head"; LC_ALL=C sort -f; } >"$ab/table.tsv"
  column -t -s $'\t' -R 2,3,4 "$ab/table.tsv" | tee "$ab/table.txt"
  exit 0
fi

cmake --build "$build" -j"$(nproc)" --target velmark_bench >/dev/null

bench="$build/bin/velmark_bench"
out="$build/perf"
mkdir -p "$out"
: >"$out/bench.log"
echo "velmark perf: $(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown), $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) logical processors," \
     "$(awk '/MemTotal/ {printf "%.1f GB", $2 / 1048576}' /proc/meminfo)"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "workloads: $workloads; repetitions: $repetitions; min time per repetition: ${min_time}s${skip:+; without $skip}$(
     [ -n "$isolate" ] && echo "; one process per algorithm, at most ${mem_limit} GB and ${time_limit} s each")"
echo "clock: $([ "$clock" = cpu ] && echo "process CPU time" || echo "wall time")"

# Runs the bench with the settings above; $1 workloads, $2 algorithms ("":
# every one but the skipped ones), $3 the table file (tab-separated); any
# further words go before the command (limits).
run_bench() {
  local wl="$1" list="$2" tsv="$3"
  shift 3
  local names=(VELMARK_BENCH_SKIP="$skip")
  [ -n "$list" ] && names=(VELMARK_BENCH_ALGS="$list" VELMARK_BENCH_SKIP=)
  "$@" env -u VELMARK_BENCH_ALGS VELMARK_BENCH_WORKLOADS="$wl" "${names[@]}" VELMARK_BENCH_CLOCK="$clock" \
      VELMARK_BENCH_CACHE="$out/workloads" VELMARK_BENCH_SUMMARY="$tsv" \
      "$bench" --benchmark_repetitions="$repetitions" --benchmark_min_time="$min_time" \
      --benchmark_report_aggregates_only=true >>"$out/bench.log" 2>&1
}

table="$out/table.tsv"
if [ -z "$isolate" ]; then
  run_bench "$workloads" "$algs" "$table" || { echo "perf.sh: velmark_bench failed; see $out/bench.log" >&2; exit 1; }
else
  if [ -z "$algs" ]; then
    algs=$(VELMARK_BENCH_WORKLOADS=default "$bench" --benchmark_list_tests=true 2>/dev/null |
           sed -n 's|^Scan/default/\([^/]*\).*|\1|p' | grep -v '^TextbookAC$' | paste -sd, -)
  fi
  # The bench's own header, so a run whose first algorithm fails still has one.
  printf 'workload\talgorithm\tMB/s median (min-max)\tvs Hyperscan\tInit ms\tInit MB\tmeasured MB\tmatches\tcheck\n' >"$table"
  IFS=, read -r -a wl_list <<<"$workloads"
  IFS=, read -r -a alg_list <<<"$algs"
  if [ -n "$reference_once" ]; then
    # Hyperscan first, alone; the others then run without it.
    alg_list=(Hyperscan $(printf '%s\n' "${alg_list[@]}" | grep -v '^Hyperscan$' || true))
  fi
  for wl in "${wl_list[@]}"; do
    for alg in "${alg_list[@]}"; do
      case ",$skip," in *",$alg,"*) continue ;; esac
      part="$out/part.tsv"
      rm -f "$part"
      pair="Hyperscan,$alg"
      [ "$alg" = Hyperscan ] || [ -n "$reference_once" ] && pair=$alg
      echo "== $wl $alg" >>"$out/bench.log"
      status=0
      run_bench "$wl" "$pair" "$part" prlimit --as=$((mem_limit * 1024 * 1024 * 1024)) timeout "$time_limit" ||
        status=$?
      if [ "$status" -eq 0 ] && [ -s "$part" ]; then
        # The textbook automaton runs beside AC; alone, a row's ratio is to
        # the workload's Hyperscan row of this run.
        awk -F'\t' -v a="$alg" -v wl="$wl" -v once="$reference_once" '
          FNR == NR { if (once != "" && $1 == wl && $2 == "Hyperscan") { split($3, h, " "); hs = h[1] } next }
          FNR > 1 && ($2 == a || (a == "AC" && $2 == "TextbookAC")) {
            if (once != "" && a != "Hyperscan") { split($3, m, " "); $4 = (hs > 0 && m[1] + 0 > 0) ? sprintf("%.2f", m[1] / hs) : "-" }
            print }' OFS='\t' "$table" "$part" >>"$table.new"
        cat "$table.new" >>"$table"
        rm -f "$table.new"
      else
        if [ "$status" -eq 124 ]; then
          why="stopped: timed out after ${time_limit} s"
        elif tail -5 "$out/bench.log" | grep -q -E "bad_alloc|Cannot allocate memory|out of memory"; then
          why="stopped: out of memory above ${mem_limit} GB"
        else
          why="stopped: exit status $status"
        fi
        printf '%s\t%s\t-\t-\t-\t-\t-\t-\t%s\n' "$wl" "$alg" "$why" >>"$table"
      fi
    done
  done
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
column -t -s $'\t' -R 3,4,5,6,7,8 "$table" | tee "$out/table.txt"
