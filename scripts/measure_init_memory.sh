#!/usr/bin/env bash
# The peak resident memory each algorithm's Init adds, beside the runner's
# estimate of it (harness/resources.cpp, EstimateStructureBytes), over
# keyword sets from a thousand generated keys to 100 MB of keys. One process
# per algorithm and set, its address space capped (CAP_MB, default 8192), so
# that a structure past the cap fails there instead of being killed by the
# kernel; one at a time, so the machine keeps its memory for others.
#
#   scripts/measure_init_memory.sh [OUT.tsv]      all sets, all algorithms
#   SETS="gen10k text300k" ALGS="BOM,LDM" scripts/measure_init_memory.sh
#
# Needs a Release build in build/ with velmark-cli and velmark_bench. The
# keyword sets are made under $WORK (default /tmp/velmark-init-memory) and
# kept for later runs. Each line: set, algorithm, keys, key bytes, shortest,
# the nodes of the tries the estimate counts (of the keys, of their windows),
# estimate MB, measured MB (or what stopped it: Init's own refusal or the
# cap, or the time limit), measured / estimate.
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-/dev/stdout}
work=${WORK:-/tmp/velmark-init-memory}
cap=${CAP_MB:-8192}
limit=${TIME_LIMIT:-600}
cli=$PWD/build/bin/velmark-cli
bench=$PWD/build/bin/velmark_bench
[ -x "$cli" ] && [ -x "$bench" ] || { echo "build velmark-cli and velmark_bench first" >&2; exit 2; }
mkdir -p "$work"

all_sets="gen1k gen10k gen100k gen300k long300k text10k text300k rand20m rand70m rand100m"
sets=${SETS:-$all_sets}
algs=${ALGS:-AC,BandBOM,BDM,BF,BOM,COM,DatBOM,DTM,GMSM,GroupMatch,HashMatch,IWM,ImprSOG2,IntegerMatch,LDM,MapBOM,NocaseBOM,SOG2,SuffTrieMatch,UrlMatch,WM,Hyperscan}

# A generated set: the settings step's own RandKeys.txt (UrlMatch runs: the
# fastest to get through a test of many keys).
generated() {  # NAME OPTIONS...
  local name=$1; shift
  [ -s "$work/$name.txt" ] && return
  "$cli" --root "$work/root-$name" --algs UrlMatch --data-len 1 --no-verify "$@" >/dev/null 2>"$work/$name.log"
  cp "$work/root-$name/test_data/key/RandKeys.txt" "$work/$name.txt"
  rm -rf "$work/root-$name"
}

# Random bytes of 64 to 136 bytes a key, up to a total of MB megabytes: the
# large keyword files of the hostile table.
random_file() {  # NAME MB
  [ -s "$work/$1.txt" ] && return
  python3 - "$work/$1.txt" "$2" <<'EOF'
import random, sys
path, mb = sys.argv[1], int(sys.argv[2])
rng = random.Random(20260)
total, i = 0, 0
with open(path, "wb") as f:
    while total < mb * 1048576:
        key = rng.randbytes(rng.randint(64, 136))
        record = b"%d\t%d\t" % (i, len(key)) + key + b"\n"
        f.write(record)
        total += len(record)
        i += 1
EOF
}

for s in $sets; do
  case $s in
    gen1k) generated gen1k --key-num 1000 ;;
    gen10k) generated gen10k --key-num 10000 ;;
    gen100k) generated gen100k --key-num 100000 ;;
    gen300k) generated gen300k --key-num 300000 ;;
    long300k) generated long300k --key-num 300000 --key-len 50-100 --freq-ratio 0 ;;
    text10k) generated text10k --key-num 10000 --data-mode text ;;
    text300k) generated text300k --key-num 300000 --key-len 50-100 --data-mode text ;;
    rand20m) random_file rand20m 20 ;;
    rand70m) random_file rand70m 71 ;;
    rand100m) random_file rand100m 100 ;;
    *) echo "unknown set $s" >&2; exit 2 ;;
  esac
done

printf 'set\talgorithm\tkeys\tkey bytes\tshortest\tkey trie\twindow trie\testimate MB\tmeasured MB\tmeasured/estimate\n' >"$out"
for s in $sets; do
  file=$work/$s.txt
  for a in ${algs//,/ }; do
    log=$work/$s-$a.log
    set +e
    ( ulimit -v $((cap * 1024)); cd "$work" && VELMARK_BENCH_WORKLOADS=file VELMARK_BENCH_KEY_FILE=$file \
        timeout "$limit" nice "$bench" --benchmark_filter="^Init/file/$a/" --benchmark_format=json \
        --benchmark_out="$log.json" >"$log" 2>&1 )
    rc=$?
    set -e
    row=$(python3 - "$log.json" "$rc" "$cap" <<'EOF'
import json, sys
path, rc, cap = sys.argv[1], int(sys.argv[2]), sys.argv[3]
try:
    b = json.load(open(path))["benchmarks"][0]
except Exception:
    b = {}
est = b.get("estimate_MB")
rss = b.get("rss_MB")
if rc == 124:
    what = "timed out"
elif b.get("error_occurred") or rc != 0 or rss is None:
    what = f"failed under {cap} MB" if rc != 0 or b.get("error_occurred") else "no figure"
else:
    what = None
shape = [str(int(b[k])) if k in b else "?" for k in ("keys", "key_bytes", "shortest", "key_trie", "window_trie")]
print("\t".join(shape + ["-" if est is None else f"{est:.1f}", what or f"{rss:.1f}",
                 "-" if what or not est else f"{rss / est:.2f}"]))
EOF
)
    printf '%s\t%s\t%s\n' "$s" "$a" "$row" >>"$out"
  done
done
