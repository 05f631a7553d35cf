#!/usr/bin/env bash
# Plays the second hostile table (issue 26) against a built velmark-cli, as a
# careless or hostile user would, and prints one line per case: what it saw
# (exit status, time, files touched outside the root, ...) and ok or FAULT.
#
#   scripts/hostile_table.sh [PATH/TO/velmark-cli] [CASE...]
#
# Every case runs in a scratch root of its own under one temporary folder,
# from a scratch working folder, beside an "outside" folder of victim files
# that nothing may change. Data are tiny (--data-len 1, a few keys) so that
# the whole table runs in a few minutes. Cases whose original reproducer needs
# many gigabytes are played at a scale that shows the same behaviour; their
# line says so ("scaled: ...").
set -u

CLI=$(readlink -f "${1:-build/bin/velmark-cli}")
shift || true
WANT=("$@")
[ -x "$CLI" ] || { echo "no velmark-cli at $CLI" >&2; exit 2; }
T=$(mktemp -d "${TMPDIR:-/tmp}/velmark-hostile-XXXXXX")
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$T"' EXIT
FAULTS=0

# One line per case.
line() {  # ID VERDICT SAW
    printf '%-26s %-5s %s\n' "$1" "$2" "$3"
    [ "$2" = ok ] || FAULTS=$((FAULTS + 1))
}

# A scratch root R, an outside folder O with two victims and a working folder W.
fresh() {
    C=$1
    R=$T/$C/root
    O=$T/$C/outside
    W=$T/$C/wd
    mkdir -p "$O" "$W"
    echo "victim one" >"$O/victim1.txt"
    echo "victim two" >"$O/victim2.txt"
    OUTSIDE_BEFORE=$(snap "$O" "$W")
}

# Every file under the folders given: path, type and checksum.
snap() {
    local d
    for d in "$@"; do
        find "$d" -mindepth 1 -printf '%P %y\n' 2>/dev/null | sort | while read -r p y; do
            if [ "$y" = f ]; then echo "$d/$p $(md5sum <"$d/$p" | cut -c1-8)"; else echo "$d/$p $y"; fi
        done
    done
}

# What changed outside the root (and in the working folder) since fresh.
outside() {
    local now
    now=$(snap "$O" "$W")
    if [ "$now" = "$OUTSIDE_BEFORE" ]; then
        echo "outside untouched"
    else
        local changed
        changed=$(diff <(echo "$OUTSIDE_BEFORE") <(echo "$now") | grep '^[<>]' | sed "s|$T/$C/||g" |
            awk '{printf "%s%s %s", (NR > 1 ? ", " : ""), $1, $2}')
        echo "OUTSIDE CHANGED: $changed"
    fi
}

# velmark-cli from W with a time limit: $ST status, $EL seconds, $OUT, $ERR.
vm() {
    OUT=$T/$C/out.txt
    ERR=$T/$C/err.txt
    local t0 t1
    t0=$(date +%s.%N)
    (cd "$W" && timeout -k 5 "${TO:-60}" "$CLI" "$@" >"$OUT" 2>"$ERR")
    ST=$?
    t1=$(date +%s.%N)
    EL=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", b - a }')
}

# The same in the background; its pid in $BG.
vm_bg() {
    OUT=$T/$C/out.txt
    ERR=$T/$C/err.txt
    (cd "$W" && exec "$CLI" "$@" >"$OUT" 2>"$ERR") &
    BG=$!
    # A watchdog, so that a run that ignores every signal cannot hold the table.
    (sleep "${TO:-120}"; kill -KILL $BG 2>/dev/null) &
}

# The last line of standard error, cut, for the table.
said() { tail -n "${1:-1}" "$ERR" | sed "s|$T/$C/||g; s|$T/|T/|g" | tr '\n' ' ' | cut -c1-120; }

# A small real keyword and data file in the scratch folder.
small_inputs() {
    printf '0\t2\the\n1\t3\tshe\n2\t4\thers\n' >"$T/$C/k.txt"
    printf 'ushers' >"$T/$C/d.txt"
}

TINY=(--algs BF --key-num 5 --data-len 1)

selected() {
    [ ${#WANT[@]} -eq 0 ] && return 0
    local w
    for w in "${WANT[@]}"; do [ "$w" = "$1" ] && return 0; done
    return 1
}

# ---------------------------------------------------------------------------
# Nothing outside the root is written or deleted.

case_result_folder_link() {
    fresh result_folder_link
    mkdir -p "$R/test_result"
    ln -s "$O" "$R/test_result/key"
    vm --root "$R" "${TINY[@]}"
    local v=ok
    [ "$(outside)" = "outside untouched" ] || v=FAULT
    [ "$ST" != 0 ] || v=FAULT
    line result-folder-link $v "ROOT/test_result/key -> outside: exit $ST, $(outside); $(said)"
}

case_inputs_in_result_folder() {
    fresh inputs_in_result_folder
    mkdir -p "$R/test_result/key"
    small_inputs
    cp "$T/$C/k.txt" "$R/test_result/key/keys.txt"
    cp "$T/$C/d.txt" "$R/test_result/key/data.txt"
    vm --root "$R" --real --algs BF --key-file "$R/test_result/key/keys.txt" --data-file "$R/test_result/key/data.txt"
    local left=0 v=ok
    [ -f "$R/test_result/key/keys.txt" ] && left=$((left + 1))
    [ -f "$R/test_result/key/data.txt" ] && left=$((left + 1))
    { [ $left = 2 ] && [ "$ST" != 0 ]; } || v=FAULT
    line inputs-in-result-folder $v "key and data file in ROOT/test_result/key: exit $ST, $left of 2 left; $(said)"
}

# Each fixed file of the root as a link to a victim outside, then as a
# dangling link to a name outside. COM's run writes every one of them
# (its training logs its progress into keyscan.log).
link_case() {  # ID RELATIVE-PATH
    fresh "$1"
    local rel=$2 run=(--root "$R" --algs COM,BF --key-num 5 --data-len 1)
    # A first run makes the folders and the files, so the link stands where
    # a later run writes.
    vm "${run[@]}"
    rm -f "$R/$rel"
    ln -s "$O/victim1.txt" "$R/$rel"
    vm "${run[@]}"
    local first=$ST firstOut v=ok
    firstOut=$(outside)
    [ "$firstOut" = "outside untouched" ] || v=FAULT
    rm -f "$R/$rel"
    ln -s "$O/ghost.txt" "$R/$rel"
    OUTSIDE_BEFORE=$(snap "$O" "$W")
    vm "${run[@]}"
    [ "$(outside)" = "outside untouched" ] || v=FAULT
    line "$1" $v "$rel -> victim: exit $first, $firstOut; -> dangling: exit $ST, $(outside)"
}

case_link_randdata() { link_case link-RandData.txt test_data/key/RandData.txt; }
case_link_randkeys() { link_case link-RandKeys.txt test_data/key/RandKeys.txt; }
case_link_config_ini() { link_case link-COM_Config.ini config/COM_Config.ini; }
case_link_console_log() { link_case link-console.log config/console.log; }
case_link_keyscan_log() { link_case link-keyscan.log config/keyscan.log; }

case_groupmatch_files() {
    fresh groupmatch_files
    ln -s "$O/victim1.txt" "$W/sigs.txt"
    ln -s "$O/victim2.txt" "$W/groups.txt"
    OUTSIDE_BEFORE=$(snap "$O" "$W")
    vm --root "$R" --algs GroupMatch --key-num 5 --data-len 1
    local v=ok where=""
    [ "$(outside)" = "outside untouched" ] || v=FAULT
    [ -f "$R/config/sigs.txt" ] && [ -f "$R/config/groups.txt" ] && where="written under ROOT/config"
    [ -n "$where" ] || { where="not under ROOT/config"; v=FAULT; }
    line groupmatch-diagnostics $v "sigs.txt, groups.txt links in the working folder: exit $ST, $(outside); $where"
}

# --json or --csv naming the run's own keyword or data file.
case_output_names_input() {
    fresh output_names_input
    small_inputs
    local saw="" v=ok opt what sum label
    for opt in --json --csv; do
        for what in k d; do
            label=$([ $what = k ] && echo "the keyword file" || echo "the data file")
            cp "$T/$C/$what.txt" "$T/$C/$what.orig"
            vm --root "$R" --real --algs BF --key-file "$T/$C/k.txt" --data-file "$T/$C/d.txt" "$opt" "$T/$C/$what.txt"
            if cmp -s "$T/$C/$what.txt" "$T/$C/$what.orig"; then sum=kept; else sum=REPLACED; v=FAULT; fi
            [ "$ST" != 0 ] || v=FAULT
            saw="$saw$opt $label: exit $ST, $sum; "
            cp "$T/$C/$what.orig" "$T/$C/$what.txt"
        done
    done
    # Generated data: the keyword file is ROOT/test_data/key/RandKeys.txt.
    vm --root "$R" "${TINY[@]}"
    cp "$R/test_data/key/RandKeys.txt" "$T/$C/rk.orig"
    vm --root "$R" "${TINY[@]}" --json "$R/test_data/key/RandKeys.txt"
    if cmp -s "$R/test_data/key/RandKeys.txt" "$T/$C/rk.orig"; then sum=kept; else sum=REPLACED; v=FAULT; fi
    [ "$ST" != 0 ] || v=FAULT
    line output-names-input $v "${saw}--json RandKeys.txt: exit $ST, $sum"
}

# ---------------------------------------------------------------------------
# Memory bounded by design.

# Peak resident memory of one run (KB) in $RSS.
vm_rss() {
    OUT=$T/$C/out.txt
    ERR=$T/$C/err.txt
    (cd "$W" && timeout -k 5 "${TO:-120}" /usr/bin/time -f '%M' -o "$T/$C/rss" "$CLI" "$@" >"$OUT" 2>"$ERR")
    ST=$?
    RSS=$(tail -n 1 "$T/$C/rss" 2>/dev/null | grep -E '^[0-9]+$' || echo 0)
}

case_loops_memory() {
    fresh loops_memory
    head -c 4608 /dev/urandom | base64 -w0 | head -c 4608 >"$T/$C/d.txt"
    printf '0\t1\ta\n1\t1\tb\n2\t2\tAB\n' >"$T/$C/k.txt"
    local args=(--root "$R" --real --key-file "$T/$C/k.txt" --data-file "$T/$C/d.txt" --algs BF --performance)
    vm_rss "${args[@]}" --loops 1
    local base=$RSS
    vm_rss "${args[@]}" --loops 20000
    local grown=$((RSS - base)) v=ok
    local projected=$((grown * 50 / 1024))
    [ "$ST" = 0 ] && [ $projected -lt 700 ] || v=FAULT
    line loops-memory $v "scaled: --loops 20000 on 4.5 KB (BF): exit $ST, resident +$((grown / 1024)) MB, so ~$projected MB at 1000000 per algorithm"
}

case_dense_matches_memory() {
    fresh dense_matches_memory
    head -c 204800 /dev/zero | tr '\0' a >"$T/$C/d.txt"
    printf '0\t1\ta\n' >"$T/$C/k.txt"
    vm_rss --root "$R" --real --key-file "$T/$C/k.txt" --data-file "$T/$C/d.txt" --algs BF --performance --loops 100
    local v=ok
    [ "$ST" = 0 ] && [ "$RSS" -lt 150000 ] || v=FAULT
    line dense-matches-memory $v "scaled: 200 KB of dense matches x 100 passes (3.2 MB of records a pass): exit $ST, peak $((RSS / 1024)) MB"
}

case_alloc_failure() {
    fresh alloc_failure
    head -c 4608 /dev/urandom | base64 -w0 | head -c 4608 >"$T/$C/d.txt"
    printf '0\t1\ta\n1\t1\tb\n2\t2\tAB\n' >"$T/$C/k.txt"
    OUT=$T/$C/out.txt
    ERR=$T/$C/err.txt
    (ulimit -v 400000; cd "$W" && timeout -k 5 120 "$CLI" --root "$R" --real --key-file "$T/$C/k.txt" \
        --data-file "$T/$C/d.txt" --algs BF,BOM --performance --loops 100000 --json "$T/$C/run.json" \
        >"$OUT" 2>"$ERR")
    ST=$?
    local v=ok
    case $ST in 0 | 1) ;; *) v=FAULT ;; esac
    line alloc-failure $v "scaled: --loops 100000 in 400 MB of address space: exit $ST; $(said)"
}

case_bom_init_estimate() {
    fresh bom_init_estimate
    OUT=$T/$C/out.txt
    ERR=$T/$C/err.txt
    local t0=$SECONDS
    (ulimit -v 3000000; cd "$W" && timeout -k 5 120 "$CLI" --root "$R" --data-mode text --key-len 50-100 \
        --key-num 300000 --algs BOM --data-len 1 >"$OUT" 2>"$ERR")
    ST=$?
    local v=ok
    [ "$ST" = 1 ] || v=FAULT
    line bom-init-estimate $v "scaled: 300000 text keys of 50-100 bytes, BOM, in 3 GB of address space: exit $ST in $((SECONDS - t0)) s; $(said)"
}

case_large_keyfile_estimate() {
    fresh large_keyfile_estimate
    # 6 MB of keywords from the text generator, read as a real file by
    # GroupMatch and LDM in 2 GB of address space.
    vm --root "$R" --data-mode text --key-len 50-100 --key-num 100000 --algs UrlMatch --data-len 1 --no-verify
    cp "$R/test_data/key/RandKeys.txt" "$T/$C/k.txt"
    head -c 1000 "$R/test_data/key/RandData.txt" >"$T/$C/d.txt"
    local saw="" v=ok alg
    for alg in GroupMatch LDM; do
        OUT=$T/$C/out.txt
        ERR=$T/$C/err.txt
        (ulimit -v 2000000; cd "$W" && timeout -k 5 120 "$CLI" --root "$R" --real --key-file "$T/$C/k.txt" \
            --data-file "$T/$C/d.txt" --algs $alg >"$OUT" 2>"$ERR")
        ST=$?
        # Refused before its Init with the estimate, or run to its end: both
        # sound. Running out in the middle of Init is what the estimate is for.
        case $ST in 0 | 1) ;; *) v=FAULT ;; esac
        grep -q 'could not build its structures' "$ERR" && v=FAULT
        saw="$saw$alg exit $ST: $(said); "
    done
    line large-keyfile-estimate $v "scaled: a $(($(stat -c %s "$T/$C/k.txt") / 1048576)) MB keyword file in 2 GB of address space: $saw"
}

case_init_refusal_row() {
    fresh init_refusal_row
    small_inputs
    printf '0\t4\tabcd\n1\t1\tq\n2\t5\tbcdef\n' >"$T/$C/k.txt"
    printf 'xxabcdefqq' >"$T/$C/d.txt"
    vm --root "$R" --real --key-file "$T/$C/k.txt" --data-file "$T/$C/d.txt"
    local rows v=ok
    rows=$(($(wc -l <"$OUT") - 1))
    [ $rows -lt 0 ] && rows=0
    [ $rows -ge 11 ] || v=FAULT
    line init-refusal-row $v "a 1-byte key, default algorithms: exit $ST, $rows of 11 rows"
}

# ---------------------------------------------------------------------------
# One run per root; inputs that change under a run.

case_two_runs_one_root() {
    fresh two_runs_one_root
    vm --root "$R" "${TINY[@]}"
    vm_bg --root "$R" --algs BOM,AC,WM,SOG2,DTM --data-len 24 --key-num 200 --performance --loops 10 \
        --json "$T/$C/a.json"
    local a=$BG aErr=$ERR i
    # Run B once A has generated its data and reads them.
    for i in $(seq 100); do grep -q '正在初始化' "$aErr" 2>/dev/null && break; sleep 0.1; done
    C=two_runs_one_root/b
    mkdir -p "$T/$C"
    vm --root "$R" --algs BF --key-num 50 --data-len 1 --json "$T/$C/b.json"
    local bSt=$ST bSaid
    bSaid=$(said)
    wait $a 2>/dev/null
    local aSt=$?
    C=two_runs_one_root
    local v=ok
    { [ "$bSt" != 0 ] && grep -q "$a" <<<"$bSaid" && [ "$aSt" = 0 ]; } || v=FAULT
    local keys
    keys=$(grep -o '"count": [0-9]*' "$T/$C/a.json" 2>/dev/null | head -n 1)
    line two-runs-one-root $v "run A exit $aSt (its JSON: keys $keys of 200); run B beside it: exit $bSt; $bSaid"
}

# A data file that changes while a run reads it.
changing_data() {  # ID grow|shrink
    fresh "$1"
    vm --root "$R/gen" --algs AC --key-num 100 --data-len 8
    cp "$R/gen/test_data/key/RandKeys.txt" "$T/$C/k.txt"
    cp "$R/gen/test_data/key/RandData.txt" "$T/$C/d.txt"
    vm_bg --root "$R" --real --key-file "$T/$C/k.txt" --data-file "$T/$C/d.txt" --algs AC,BOM,DTM,SOG2,WM,GMSM \
        --performance --loops 20
    local pid=$BG i
    # Once the second algorithm starts; the run is held while the file
    # changes, so that it cannot end first.
    for i in $(seq 100); do grep -q '算法 BOM' "$ERR" 2>/dev/null && break; sleep 0.1; done
    kill -STOP $pid
    if [ "$2" = grow ]; then head -c 1048576 /dev/urandom >>"$T/$C/d.txt"; else truncate -s 4000000 "$T/$C/d.txt"; fi
    kill -CONT $pid
    wait $pid 2>/dev/null
    ST=$?
    local v=ok
    case $ST in 0 | 3) v=FAULT ;; esac
    line "$1" $v "the data file made to $2 during the run: exit $ST; $(said)"
}
case_data_grows() { changing_data data-grows grow; }
case_data_shrinks() { changing_data data-shrinks shrink; }

# ---------------------------------------------------------------------------
# Every way to stop a run.

temporaries() { find "$R" -name '.*.??????' 2>/dev/null | wc -l; }

signal_temps() {  # ID SIGNAL
    fresh "$1"
    vm_bg --root "$R" --algs BF --key-num 5 --data-len 2048
    local pid=$BG
    sleep 1.5
    kill -"$2" $pid
    wait $pid 2>/dev/null
    local st=$? left
    left=$(temporaries)
    vm --root "$R" "${TINY[@]}"
    local v=ok
    [ "$(temporaries)" = 0 ] || v=FAULT
    line "$1" $v "$2 during generation: exit $st, $left hidden temporaries left; a later run: exit $ST, $(temporaries) left"
}
case_sigterm_temps() { signal_temps sigterm-temporaries TERM; }
case_sighup_temps() { signal_temps sighup-temporaries HUP; }
case_sigkill_temps() { signal_temps sigkill-temporaries KILL; }

case_ctrl_c_generation() {
    fresh ctrl_c_generation
    vm_bg --root "$R" --algs BF --key-num 5 --data-len 4096
    local pid=$BG
    sleep 1
    kill -INT $pid
    local t0=$SECONDS
    while kill -0 $pid 2>/dev/null && [ $((SECONDS - t0)) -lt 10 ]; do sleep 0.2; done
    local took=$((SECONDS - t0))
    kill -KILL $pid 2>/dev/null
    wait $pid 2>/dev/null
    local st=$? v=ok
    [ $took -le 3 ] || v=FAULT
    line ctrl-c-generation $v "one Ctrl-C during 4 GB of generation: exit $st after ${took} s"
}

case_double_ctrl_c_pair() {
    fresh double_ctrl_c_pair
    vm --root "$R" --algs BF --key-num 10 --data-len 1
    local k0 d0
    k0=$(md5sum <"$R/test_data/key/RandKeys.txt")
    d0=$(md5sum <"$R/test_data/key/RandData.txt")
    vm_bg --root "$R" --algs BF --key-num 20 --data-len 2048
    local pid=$BG
    sleep 1.5
    kill -INT $pid
    sleep 0.3
    kill -INT $pid 2>/dev/null
    wait $pid 2>/dev/null
    local st=$? k1 d1 v=ok pair
    k1=$(md5sum <"$R/test_data/key/RandKeys.txt")
    d1=$(md5sum <"$R/test_data/key/RandData.txt")
    if [ "$k1" = "$k0" ] && [ "$d1" = "$d0" ]; then
        pair="both old"
    elif [ "$k1" != "$k0" ] && [ "$d1" != "$d0" ]; then
        pair="both new"
    else
        pair="keys $([ "$k1" = "$k0" ] && echo old || echo NEW), data $([ "$d1" = "$d0" ] && echo old || echo NEW)"
        v=FAULT
    fi
    line double-ctrl-c-pair $v "two Ctrl-C while the data file is generated: exit $st, $pair"
}

case_warmup_ctrl_c() {
    fresh warmup_ctrl_c
    small_inputs
    vm_bg --root "$R" --real --algs BF --key-file "$T/$C/k.txt" --data-file "$T/$C/d.txt" --performance \
        --warmup 2000000000
    local pid=$BG
    sleep 1.5
    local refused=""
    if ! kill -0 $pid 2>/dev/null; then refused="ended before the signal; "; fi
    kill -INT $pid 2>/dev/null
    local t0=$SECONDS
    while kill -0 $pid 2>/dev/null && [ $((SECONDS - t0)) -lt 10 ]; do sleep 0.2; done
    local took=$((SECONDS - t0))
    kill -KILL $pid 2>/dev/null
    wait $pid 2>/dev/null
    local st=$? v=ok
    [ $took -le 3 ] || v=FAULT
    line warmup-ctrl-c $v "--warmup 2000000000: ${refused}Ctrl-C: exit $st after ${took} s; $(said)"
}

# ---------------------------------------------------------------------------
# Special files where a file is read.

special_case() {  # ID RELATIVE-PATH zero|fifo
    fresh "$1"
    small_inputs
    vm --root "$R" "${TINY[@]}"
    rm -f "$R/$2"
    if [ "$3" = zero ]; then ln -s /dev/zero "$R/$2"; else mkfifo "$R/$2"; fi
    local args=("${TINY[@]}")
    # The event log is written when a file cannot be opened (COM's missing
    # training file).
    case $2 in
        config/keyscan.log)
            printf '[COM_CONFIG]\r\nTRAIN_DATA_FILE=%s\r\n' "$T/$C/missing.txt" >"$R/config/COM_Config.ini"
            args=(--real --algs COM --key-file "$T/$C/k.txt" --data-file "$T/$C/d.txt")
            ;;
        config/COM_Config.ini) args=(--real --algs COM --key-file "$T/$C/k.txt" --data-file "$T/$C/d.txt") ;;
    esac
    OUT=$T/$C/out.txt
    ERR=$T/$C/err.txt
    local t0=$SECONDS
    (ulimit -v 2000000; cd "$W" && timeout -k 2 20 /usr/bin/time -f '%M' -o "$T/$C/rss" "$CLI" --root "$R" \
        "${args[@]}" >"$OUT" 2>"$ERR")
    ST=$?
    RSS=$(tail -n 1 "$T/$C/rss" 2>/dev/null | grep -E '^[0-9]+$' || echo 0)
    local v=ok took=$((SECONDS - t0))
    case $ST in 124 | 134 | 137) v=FAULT ;; esac
    [ "$RSS" -lt 200000 ] && [ $took -le 3 ] || v=FAULT
    line "$1" $v "$2 as $([ "$3" = zero ] && echo 'a link to /dev/zero' || echo 'a FIFO'): exit $ST in $took s, peak $((RSS / 1024)) MB; $(said)"
}
case_gb_zero() { special_case gb.txt-dev-zero config/gb.txt zero; }
case_ini_zero() { special_case COM_Config.ini-dev-zero config/COM_Config.ini zero; }
case_gb_fifo() { special_case gb.txt-fifo config/gb.txt fifo; }
case_console_fifo() { special_case console.log-fifo config/console.log fifo; }
case_keyscan_fifo() { special_case keyscan.log-fifo config/keyscan.log fifo; }

# A JSON result file of a tiny run, for the --compare cases.
run_json() {
    vm --root "$R" "${TINY[@]}" --json "$1"
}

compare_special() {  # ID zero|fifo
    fresh "$1"
    run_json "$T/$C/a.json"
    local input=/dev/zero
    [ "$2" = fifo ] && { input=$T/$C/fifo; mkfifo "$input"; }
    OUT=$T/$C/out.txt
    ERR=$T/$C/err.txt
    local t0=$SECONDS
    (ulimit -v 2000000; cd "$T/$C" && timeout -k 2 20 /usr/bin/time -f '%M' -o "$T/$C/rss" "$CLI" --compare \
        a.json "${input#$T/$C/}" --report r.html >"$OUT" 2>"$ERR")
    ST=$?
    RSS=$(tail -n 1 "$T/$C/rss" 2>/dev/null | grep -E '^[0-9]+$' || echo 0)
    local v=ok took=$((SECONDS - t0))
    case $ST in 0 | 124 | 134 | 137) v=FAULT ;; esac
    [ "$RSS" -lt 200000 ] && [ $took -le 3 ] || v=FAULT
    line "$1" $v "--compare ${input#$T/$C/}: exit $ST in $took s, peak $((RSS / 1024)) MB; $(said)"
}
case_compare_zero() { compare_special compare-dev-zero zero; }
case_compare_fifo() { compare_special compare-fifo fifo; }

# ---------------------------------------------------------------------------
# Standard output.

case_stdout_closed_pipe() {
    fresh stdout_closed_pipe
    local t0=$SECONDS
    (cd "$W" && timeout -k 5 60 "$CLI" --root "$R" --algs BF,BOM --key-num 5 --data-len 4 \
        --json "$T/$C/r.json" --csv "$T/$C/r.csv" --report "$T/$C/r.html" 2>"$T/$C/err.txt" | true
        exit "${PIPESTATUS[0]}")
    ST=$?
    local have="" v=ok f
    for f in r.json r.csv r.html; do
        if [ -s "$T/$C/$f" ]; then have="$have $f"; else v=FAULT; fi
    done
    line stdout-closed-pipe $v "velmark-cli ... | true: exit $ST, written:${have:- none}"
}

case_stdout_full() {
    fresh stdout_full
    (cd "$W" && timeout -k 5 60 "$CLI" --root "$R" "${TINY[@]}" >/dev/full 2>"$T/$C/err.txt")
    ST=$?
    ERR=$T/$C/err.txt
    local v=ok
    [ "$ST" != 0 ] || v=FAULT
    line stdout-dev-full $v "standard output on /dev/full: exit $ST; $(said)"
}

# ---------------------------------------------------------------------------
# The smaller items.

case_key_num_range() {
    fresh key_num_range
    vm --root "$R" --algs BF --key-num 300001 --data-len 1
    local v=ok
    grep -q '300000' "$ERR" || v=FAULT
    line key-num-range $v "--key-num 300001: exit $ST; $(said 2)"
}

case_ratio_values() {
    fresh ratio_values
    local saw="" v=ok a
    for a in "--freq-ratio 1e3" "--freq-ratio -50" "--freq-ratio inf" "--hit-ratio -5" "--hit-ratio 0x10"; do
        # shellcheck disable=SC2086
        vm --root "$R" "${TINY[@]}" $a
        saw="$saw$a: $ST; "
        [ "$ST" != 0 ] || v=FAULT
    done
    line ratio-values $v "exit status of $saw"
}

case_summary_size() {
    fresh summary_size
    vm --root "$R" --algs AC --key-num 1000 --data-len 1 --hit-ratio 100000
    local shown actual v=ok
    shown=$(grep -o '扫描数据长度 *[0-9.]*' "$ERR" | grep -o '[0-9.]*$')
    actual=$(awk -v b="$(stat -c %s "$R/test_data/key/RandData.txt" 2>/dev/null || echo 0)" 'BEGIN { printf "%.3f", b / 1048576 }')
    [ "$shown" = "$actual" ] || v=FAULT
    line summary-data-size $v "--hit-ratio 100000: exit $ST, summary says ${shown:-?} MB, RandData.txt holds $actual MB"
}

case_compare_charts() {
    fresh compare_charts
    run_json "$T/$C/a.json"
    cp "$T/$C/a.json" "$T/$C/b.json"
    vm --compare "$T/$C/a.json" "$T/$C/b.json" --report "$T/$C/r.html" --chart-speed "$T/$C/s.svg"
    local v=ok
    { [ "$ST" = 0 ] && [ ! -s "$T/$C/s.svg" ]; } && v=FAULT
    line compare-chart-options $v "--compare with --chart-speed: exit $ST, chart $([ -s "$T/$C/s.svg" ] && echo written || echo 'not written')"
}

case_compare_rows() {
    fresh compare_rows
    run_json "$T/$C/a.json"
    python3 - "$T/$C/a.json" "$T/$C/big.json" <<'EOF'
import json, sys
doc = json.load(open(sys.argv[1]))
row = doc["results"][0]
doc["results"] = [dict(row, algorithm="A%d" % i) for i in range(10000)]
json.dump(doc, open(sys.argv[2], "w"))
EOF
    TO=30 vm --compare "$T/$C/big.json" "$T/$C/big.json" --report "$T/$C/r.html"
    local v=ok
    { [ "$ST" = 0 ] && awk -v e="$EL" 'BEGIN { exit !(e < 10) }'; } || v=FAULT
    line compare-rows $v "scaled: --compare of two files of 10000 rows: exit $ST in $EL s"
}

case_compare_escapes() {
    fresh compare_escapes
    run_json "$T/$C/a.json"
    python3 - "$T/$C/a.json" "$T/$C/b.json" <<'EOF'
import json, sys
doc = json.load(open(sys.argv[1]))
doc["results"][0]["algorithm"] = "\u001b]0;owned\u0007\u001b[2J\u001b[31mBF"
json.dump(doc, open(sys.argv[2], "w"))
EOF
    vm --compare "$T/$C/a.json" "$T/$C/b.json" --report "$T/$C/r.html"
    local esc v=ok
    esc=$(cat "$OUT" "$ERR" | tr -cd '\033' | wc -c)
    [ "$esc" = 0 ] || v=FAULT
    line compare-escapes $v "an algorithm named with terminal escapes: exit $ST, $esc escape bytes printed"
}

case_compare_format() {
    fresh compare_format
    run_json "$T/$C/a.json"
    sed 's/"format": 1/"format": 99/' "$T/$C/a.json" >"$T/$C/b.json"
    vm --compare "$T/$C/a.json" "$T/$C/b.json" --report "$T/$C/r.html"
    local v=ok
    [ "$ST" != 0 ] || v=FAULT
    line compare-format-99 $v "--compare of a file of \"format\": 99: exit $ST; $(said)"
}

case_json_unwritten_result() {
    fresh json_unwritten_result
    small_inputs
    mkdir -p "$R/test_result/key/gn_BF_256_2.txt"
    vm --root "$R" --real --algs BF --key-file "$T/$C/k.txt" --data-file "$T/$C/d.txt" --json "$T/$C/r.json"
    local named v=ok
    named=$(grep -o '"result_file": "[^"]*"' "$T/$C/r.json" 2>/dev/null | head -n 1)
    local completed
    completed=$(grep -o '"completed": [a-z]*' "$T/$C/r.json" 2>/dev/null)
    grep -q 'gn_BF_256_2.txt' <<<"$named" && grep -q true <<<"$completed" && v=FAULT
    line json-unwritten-result $v "result file blocked by a folder: exit $ST; JSON ${completed:-absent}, ${named:-no result_file}"
}

case_exit4_json() {
    fresh exit4_json
    small_inputs
    vm --root "$R" --real --algs BF --key-file "$T/$C/k.txt" --data-file "$T/$C/d.txt" --performance --loops 1000000 \
        --isolate --time-limit 1 --json /dev/full
    local v=ok
    [ "$ST" = 4 ] && v=FAULT
    grep -q '/dev/full' "$ERR" || v=FAULT
    line exit4-unwritten-json $v "an isolated time-out and --json /dev/full: exit $ST; $(said 2)"
}

case_output_folder_missing() {
    fresh output_folder_missing
    local saw="" v=ok opt
    for opt in --json --report; do
        vm --root "$R" --algs BF,BOM,AC --key-num 5 --data-len 8 "$opt" "$T/$C/nodir/out"
        local ran=no
        ls "$R"/test_result/key/gn_* >/dev/null 2>&1 && { ran=yes; v=FAULT; }
        rm -f "$R"/test_result/key/gn_*
        saw="$saw$opt nodir/out: exit $ST, test ran: $ran; "
    done
    line output-folder-missing $v "$saw"
}

case_help() {
    fresh help
    vm --help
    local missing="" v=ok name
    for name in AC BandBOM BDM BF BOM COM DatBOM DTM GMSM GroupMatch HashMatch IWM ImprSOG2 IntegerMatch LDM \
        MapBOM NocaseBOM SOG2 SuffTrieMatch UrlMatch WM Hyperscan; do
        grep -qw -- "$name" "$OUT" || missing="$missing $name"
    done
    local three=yes
    grep -qE '(^|[ ,])3 ' "$OUT" || { three=no; v=FAULT; }
    [ -z "$missing" ] || v=FAULT
    line help-complete $v "exit status 3 listed: $three; algorithms missing:${missing:- none}"
}

case_memory_column() {
    fresh memory_column
    # AC's rows take about 1 KB a state: 2.2 million states pass 2 GiB.
    vm --root "$R" --algs AC --key-num 22000 --key-len 100-100 --freq-ratio 0 --data-len 1 --no-verify
    local mem v=ok
    mem=$(awk '$1 == "AC" { print $4 }' "$OUT")
    [ "$mem" = "2048.000" ] && v=FAULT
    [ -n "$mem" ] || v=FAULT
    line memory-column $v "AC on 22000 keys of 100 bytes: exit $ST, memory column ${mem:-absent} MB; $(said)"
}

CASES=(result_folder_link inputs_in_result_folder link_randdata link_randkeys link_config_ini link_console_log
    link_keyscan_log groupmatch_files output_names_input loops_memory dense_matches_memory alloc_failure
    bom_init_estimate large_keyfile_estimate init_refusal_row two_runs_one_root data_grows data_shrinks
    sigterm_temps sighup_temps sigkill_temps ctrl_c_generation double_ctrl_c_pair warmup_ctrl_c gb_zero ini_zero
    gb_fifo console_fifo keyscan_fifo compare_zero compare_fifo stdout_closed_pipe stdout_full key_num_range
    ratio_values summary_size compare_charts compare_rows compare_escapes compare_format json_unwritten_result
    exit4_json output_folder_missing help memory_column)

echo "velmark-cli: $CLI"
for c in "${CASES[@]}"; do
    selected "$c" || continue
    "case_$c"
done
echo "$FAULTS fault(s)"
[ "$FAULTS" = 0 ]
