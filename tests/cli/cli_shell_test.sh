#!/usr/bin/env bash
# The command line as a user meets it: each case is a reproducer of a way in
# which results were lost, cut or left stale, or a refusal said nothing of why.
# Every case runs velmark-cli in a fresh root and checks its exit status, what
# it said and the files it left.
#
#   cli_shell_test.sh PATH/TO/velmark-cli [CASE...]
set -u

CLI=$(readlink -f "$1")
shift
WANT=("$@")
FAILED=0
TMP=$(mktemp -d "${TMPDIR:-/tmp}/velmark-cli-test-XXXXXX")
chmod 755 "$TMP"
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$TMP"' EXIT

fail() {
    echo "FAIL [$CASE]: $*" >&2
    FAILED=1
}

# Runs velmark-cli with a time limit; status in $STATUS, streams in $OUT/$ERR.
run() {
    OUT=$TMP/$CASE.out
    ERR=$TMP/$CASE.err
    timeout 120 "$CLI" "$@" >"$OUT" 2>"$ERR"
    STATUS=$?
}

expect_status() {
    [ "$STATUS" = "$1" ] || fail "exit status $STATUS, not $1; stderr: $(tail -n 5 "$ERR")"
}

expect_err() {
    grep -qF -- "$1" "$ERR" || fail "standard error lacks '$1'; it says: $(tail -n 5 "$ERR")"
}

no_err() {
    ! grep -qF -- "$1" "$ERR" || fail "standard error says '$1'"
}

# A fresh root with a small real keyword and data file.
fresh() {
    ROOT=$TMP/$CASE
    mkdir -p "$ROOT"
    printf '0\t2\the\n1\t3\tshe\n2\t4\thers\n' >"$ROOT/k.txt"
    printf 'ushers' >"$ROOT/d.txt"
}

selected() {
    [ ${#WANT[@]} -eq 0 ] && return 0
    local w
    for w in "${WANT[@]}"; do [ "$w" = "$1" ] && return 0; done
    return 1
}

# --root naming a regular file: nothing can be created under it.
case_root_is_a_file() {
    fresh
    echo x >"$ROOT/afile"
    run --root "$ROOT/afile" --real --algs BF --key-file "$ROOT/k.txt" --data-file "$ROOT/d.txt"
    expect_status 1
    expect_err "cannot create the folder $ROOT/afile: a file, not a folder"
    no_err "Result files:"
}

# A root the user may not write (a non-root user; root runs it as nobody):
# the older gn_ files stay, and the run fails instead of presenting them.
case_read_only_root() {
    fresh
    run --root "$ROOT/r" --real --algs BF --key-file "$ROOT/k.txt" --data-file "$ROOT/d.txt"
    expect_status 0
    [ -s "$ROOT/r/test_result/key/gn_BF_256_2.txt" ] || fail "no result file from the first run"
    chmod -R a+rX "$ROOT"
    chmod -R a-w "$ROOT/r"
    local as=()
    if [ "$(id -u)" = 0 ]; then as=(setpriv --reuid=65534 --regid=65534 --clear-groups); fi
    OUT=$TMP/$CASE.out
    ERR=$TMP/$CASE.err
    timeout 120 "${as[@]}" "$CLI" --root "$ROOT/r" --real --algs BF --key-file "$ROOT/k.txt" \
        --data-file "$ROOT/d.txt" >"$OUT" 2>"$ERR"
    STATUS=$?
    expect_status 1
    expect_err "Permission denied"
    no_err "Result files:"
    chmod -R u+w "$ROOT/r"
    # Only the result folder read-only: it cannot be emptied, so nothing runs.
    if [ "$(id -u)" = 0 ]; then
        chmod -R a+w "$ROOT/r"
        chmod a-w "$ROOT/r/test_result/key"
        timeout 120 "${as[@]}" "$CLI" --root "$ROOT/r" --real --algs BF --key-file "$ROOT/k.txt" \
            --data-file "$ROOT/d.txt" >"$OUT" 2>"$ERR"
        STATUS=$?
        expect_status 1
        expect_err "cannot empty the result folder $ROOT/r/test_result/key/gn_BF_256_2.txt: Permission denied"
        chmod -R u+w "$ROOT/r"
    fi
}

# Every output that can be written is, then every failure is named; what
# could only fail after the whole test (a missing folder) is refused before.
case_outputs_write_what_they_can() {
    fresh
    run --root "$ROOT/r" --real --algs BF --key-file "$ROOT/k.txt" --data-file "$ROOT/d.txt" \
        --csv /dev/full --chart-speed "$ROOT/s.svg"
    expect_status 1
    expect_err "velmark-cli: cannot write /dev/full: No space left on device"
    [ -s "$ROOT/s.svg" ] || fail "the speed chart was not written"
    run --root "$ROOT/r2" --real --algs BF --key-file "$ROOT/k.txt" --data-file "$ROOT/d.txt" \
        --report "$ROOT/nodir/x.html"
    expect_status 1
    expect_err "velmark-cli: cannot write $ROOT/nodir/x.html: the folder $ROOT/nodir does not exist"
    [ ! -e "$ROOT/r2" ] || fail "the test ran before the refusal"
}

# The keyword file that was read as one key "5\tbc" without a word.
case_keyword_file_misread() {
    fresh
    printf '1\t4abcd\n2\t5\tbcdef\n' >"$ROOT/k.txt"
    run --root "$ROOT/r" --real --algs BF --key-file "$ROOT/k.txt" --data-file "$ROOT/d.txt"
    expect_status 1
    expect_err "无效的关键词文件！"
    expect_err "$ROOT/k.txt: record 1 at byte offset 2: the length '4abcd\\n2' is not a decimal number"
    printf '0\t3\tabc\n1\tfour\tabcd\n' >"$ROOT/k.txt"
    run --root "$ROOT/r" --real --algs BF --key-file "$ROOT/k.txt" --data-file "$ROOT/d.txt"
    expect_status 1
    expect_err "$ROOT/k.txt: record 2 at byte offset 10: the length 'four' is not a decimal number"
    printf '0\t3\tabc\n1\t-2\tab\n2\t1\tc\n' >"$ROOT/k.txt"
    run --root "$ROOT/r" --real --algs BF --key-file "$ROOT/k.txt" --data-file "$ROOT/d.txt"
    expect_status 1
    expect_err "record 2 at byte offset 10: the length '-2' is negative"
}

# A device or a FIFO as the data file used to hang: refused at once.
case_data_file_not_regular() {
    fresh
    mkfifo "$ROOT/fifo"
    for data in /dev/zero "$ROOT/fifo"; do
        run --root "$ROOT/r" --real --algs BF --key-file "$ROOT/k.txt" --data-file "$data"
        expect_status 1
        expect_err "无效的数据文件！"
        expect_err "$data: a "
    done
    # A pipe: refused before a summary could show its length as "-0.000 MB".
    run --root "$ROOT/r" --real --algs BF --key-file "$ROOT/k.txt" --data-file <(printf ushers)
    expect_status 1
    expect_err "a FIFO, not a regular file"
    ! grep -qF -- "-0.000" "$OUT" "$ERR" || fail "a negative data length was shown"
    run --root "$ROOT/r" --real --algs BF --key-file /dev/zero --data-file "$ROOT/d.txt"
    expect_status 1
    expect_err "/dev/zero: a character device, not a regular file"
}

# COM used to fail when the data file's path passed the profile file's
# 254-character line.
case_com_with_a_long_path() {
    fresh
    local deep=$ROOT/$(printf 'd%.0s' {1..150})/$(printf 'e%.0s' {1..150})
    mkdir -p "$deep"
    head -c 20000 /dev/urandom >"$deep/data.bin"
    printf 'abcd' >>"$deep/data.bin"
    printf '0\t4\tabcd\n1\t5\tbcdef\n' >"$ROOT/k.txt"
    run --root "$ROOT/r" --real --algs COM,BF --key-file "$ROOT/k.txt" --data-file "$deep/data.bin"
    expect_status 0
    no_err "算法初始化错误"
    grep -qF "TRAIN_DATA_FILE=$deep/data.bin" "$ROOT/r/config/COM_Config.ini" ||
        fail "TRAIN_DATA_FILE is not the whole path"
    cmp -s "$ROOT/r/test_result/key/gn_COM_256_4.txt" "$ROOT/r/test_result/key/gn_BF_256_4.txt" ||
        fail "COM's matches differ from BF's"
}

# An interrupt while the result files or the generated files are written
# leaves the old file or the new one, never a cut one.
case_interrupted_writes_leave_no_cut_file() {
    fresh
    # 4 MiB of 'a' and the key "a": a result file of about 33 MB.
    head -c 4194304 /dev/zero | tr '\0' a >"$ROOT/d.txt"
    printf '0\t1\ta\n' >"$ROOT/k.txt"
    local want=4194304 delay lines
    for delay in 0.3 0.6 0.9 1.2 1.5 2.0; do
        rm -rf "$ROOT/r"
        timeout -s INT "$delay" "$CLI" --root "$ROOT/r" --real --algs BF --key-file "$ROOT/k.txt" \
            --data-file "$ROOT/d.txt" >/dev/null 2>&1
        local f=$ROOT/r/test_result/key/gn_BF_256_1.txt
        if [ -e "$f" ]; then
            lines=$(wc -l <"$f")
            [ "$lines" = "$want" ] || fail "after SIGINT at ${delay}s the result file holds $lines of $want lines"
            [ "$(tail -c 1 "$f" | od -An -c | tr -d ' ')" = '\n' ] || fail "the result file ends mid-record"
        fi
    done
    # Generation: RandData.txt is whole or absent.
    for delay in 0.2 0.5 0.8; do
        rm -rf "$ROOT/g"
        timeout -s INT "$delay" "$CLI" --root "$ROOT/g" --algs BF --data-len 64 --key-num 10 >/dev/null 2>&1
        local d=$ROOT/g/test_data/key/RandData.txt
        if [ -e "$d" ]; then
            local size
            size=$(stat -c %s "$d")
            [ "$size" -ge $((64 * 1048576)) ] || fail "after SIGINT at ${delay}s RandData.txt holds $size bytes"
        fi
    done
}

# MapBOM keeps a key's length modulo 65,536, as it always did, and now says
# so on the console.
case_mapbom_warns_of_a_cut_key() {
    fresh
    {
        printf '0\t65540\t'
        head -c 65540 /dev/zero | tr '\0' q
        printf '\n1\t4\tabcd\n'
    } >"$ROOT/k.txt"
    run --root "$ROOT/r" --real --algs MapBOM --key-file "$ROOT/k.txt" --data-file "$ROOT/d.txt"
    expect_status 0
    expect_err "MapBOM: pattern 0 has 65540 bytes; a record holds 16 bits of length, so it is matched as its first 4 bytes"
}

# Refusals of a set say what the algorithm needs and which key falls short.
case_refusals_say_why() {
    fresh
    # A refusal is a row: the others would run on, and the status stays 0.
    run --root "$ROOT/r" --real --algs WM --key-file "$ROOT/k.txt" --data-file "$ROOT/d.txt"
    expect_status 0
    grep -qE '^WM +refused: needs keys of at least 3 bytes; key 0 has 2$' "$OUT" || fail "WM's row: $(grep WM "$OUT")"
    expect_err "WM needs keys of at least 3 bytes, because its hash reads blocks of 3 bytes; key 0 of $ROOT/k.txt (record 1) has 2"
    # A 10 MiB keyword would keep COM's training busy for far longer than a
    # test: refused at once.
    {
        printf '0\t4\tabcd\n1\t10485760\t'
        head -c 10485760 /dev/zero | tr '\0' k
        printf '\n'
    } >"$ROOT/big.txt"
    run --root "$ROOT/r" --real --algs COM --key-file "$ROOT/big.txt" --data-file "$ROOT/d.txt"
    expect_status 0
    expect_err "COM needs keys of at most 32767 bytes"
    expect_err "key 1 of $ROOT/big.txt (record 2) has 10485760"
}

# Settings that would exhaust the machine are refused before anything runs:
# a loop count past the bound, files larger than the disk.
case_settings_beyond_the_machine() {
    fresh
    local start=$SECONDS
    run --root "$ROOT/r" --real --algs BF --key-file "$ROOT/k.txt" --data-file "$ROOT/d.txt" --performance \
        --loops 1000000000
    expect_status 2
    expect_err "--loops takes 1 to 1000000, not 1000000000"
    run --root "$ROOT/r" --algs BF --data-len 2000000000
    expect_status 1
    expect_err "not enough disk space: the generated keyword and data files take up to "
    [ ! -e "$ROOT/r/test_data/key/RandData.txt" ] || fail "data were generated all the same"
    [ $((SECONDS - start)) -lt 60 ] || fail "the refusals took $((SECONDS - start)) s"
    # A performance test of a million passes over a tiny file runs in
    # bounded memory: per-pass figures grow with the passes that ran. (An
    # address-space limit cannot hold under AddressSanitizer's shadow.)
    if ! ldd "$CLI" 2>/dev/null | grep -q libasan; then
        OUT=$TMP/$CASE.out
        ERR=$TMP/$CASE.err
        (ulimit -v 1000000; timeout 300 "$CLI" --root "$ROOT/r" --real --algs BF --key-file "$ROOT/k.txt" \
            --data-file "$ROOT/d.txt" --performance --loops 1000000 >"$OUT" 2>"$ERR")
        STATUS=$?
        expect_status 0
    fi
}

# An output without a name, and a --freq-len the summary would not show.
case_usage_errors() {
    fresh
    run --root "$ROOT/r" --real --algs BF --key-file "$ROOT/k.txt" --data-file "$ROOT/d.txt" --csv ""
    expect_status 2
    expect_err "--csv needs a file name"
    [ ! -e "$ROOT/r" ] || fail "a usage error started the test"
    run --root "$ROOT/r" --algs BF --key-len 20-30 --data-len 1
    expect_status 2
    expect_err "--freq-len 8-16 lies outside --key-len 20-30"
}

# A key across the 50,000,000-byte chunk edge was lost, and a match past it
# was written as its offset in the chunk.
case_chunk_edge() {
    fresh
    head -c 50000010 /dev/zero | tr '\0' . >"$ROOT/d.txt"
    printf 'XYZW' | dd of="$ROOT/d.txt" bs=1 seek=49999998 conv=notrunc status=none
    printf 'QRST' | dd of="$ROOT/d.txt" bs=1 seek=50000003 conv=notrunc status=none
    printf '0\t4\tXYZW\n1\t4\tQRST\n' >"$ROOT/k.txt"
    run --root "$ROOT/r" --real --algs BF,BOM,AC --key-file "$ROOT/k.txt" --data-file "$ROOT/d.txt"
    expect_status 0
    local alg
    for alg in BF BOM AC; do
        [ "$(cat "$ROOT/r/test_result/key/gn_${alg}_256_4.txt")" = "$(printf '49999998\t0\n50000003\t1')" ] ||
            fail "$alg wrote: $(head -c 200 "$ROOT/r/test_result/key/gn_${alg}_256_4.txt")"
    done
}

# With --isolate an algorithm that exhausts its memory or its time ends in a
# row of its own while the others run on; the run exits 4. The rows and files
# of the others are those of a run without --isolate.
case_isolated_algorithms() {
    fresh
    run --root "$ROOT/plain" --key-len 4-100000 --freq-ratio 0 --key-num 200 --data-len 1 --algs WM
    expect_status 0
    local real=(--real --key-file "$ROOT/plain/test_data/key/RandKeys.txt"
        --data-file "$ROOT/plain/test_data/key/RandData.txt")
    run --root "$ROOT/plain" "${real[@]}" --algs WM
    expect_status 0
    local want
    want=$(awk '$1 == "WM" {print $4, $5}' "$OUT")
    # The limit holds what each Init adds to the resident set (AddressSanitizer
    # builds included).
    run --root "$ROOT/r" "${real[@]}" --algs AC,WM --isolate --mem-limit 256 --json "$ROOT/run.json"
    expect_status 4
    grep -qE '^AC +out of memory above 256 MB$' "$OUT" || fail "AC's row: $(grep AC "$OUT")"
    [ "$(awk '$1 == "WM" {print $4, $5}' "$OUT")" = "$want" ] || fail "WM's row: $(grep '^WM ' "$OUT")"
    local f=("$ROOT"/plain/test_result/key/gn_WM_256_*.txt)
    cmp -s "$f" "$ROOT/r/test_result/key/${f##*/}" ||
        fail "WM's result file differs from the one without --isolate"
    grep -qF '"state": "out of memory above 256 MB"' "$ROOT/run.json" || fail "the JSON lacks AC's state"
    run --root "$ROOT/t" "${real[@]}" --algs BF --performance --loops 1000 --isolate --time-limit 1
    expect_status 4
    grep -qE '^BF +timed out after 1 s' "$OUT" || fail "BF's row: $(grep BF "$OUT")"
    run --root "$ROOT/r" --algs BF --time-limit 5
    expect_status 2
    expect_err "--time-limit requires --isolate"
}

# Starts velmark-cli in the background with its streams in $TMP/$CASE.bg.*;
# its own pid (not a wrapper's) in $BG, and a watchdog that ends it after two
# minutes whatever it ignores.
run_bg() {
    ("$CLI" "$@" >"$TMP/$CASE.bg.out" 2>"$TMP/$CASE.bg.err") &
    BG=$!
    (sleep 120; kill -KILL $BG 2>/dev/null) &
}

# Waits up to ten seconds for a file matching the pattern.
wait_for() {
    local i
    for i in $(seq 100); do
        compgen -G "$1" >/dev/null && return 0
        sleep 0.1
    done
    fail "no $1 after ten seconds"
    return 1
}

# Nothing outside the root is written or deleted: each fixed file of the root
# as a link to a file outside, then as a dangling link; the result folder as
# a link; GroupMatch's diagnostic files, which go under ROOT/config, not into
# the working folder; key and data files kept in the result folder.
case_nothing_outside_the_root() {
    fresh
    local out=$TMP/$CASE.outside wd=$TMP/$CASE.wd rel
    mkdir -p "$out" "$wd"
    local tiny=(--root "$ROOT/r" --algs COM,BF --key-num 5 --data-len 1)
    run "${tiny[@]}"
    for rel in test_data/key/RandData.txt test_data/key/RandKeys.txt config/COM_Config.ini config/console.log \
        config/keyscan.log; do
        echo victim >"$out/victim"
        rm -f "$ROOT/r/$rel"
        ln -s "$out/victim" "$ROOT/r/$rel"
        run "${tiny[@]}"
        expect_status 0
        [ "$(cat "$out/victim")" = victim ] || fail "written through the link $rel"
        { [ -f "$ROOT/r/$rel" ] && [ ! -L "$ROOT/r/$rel" ]; } || fail "$rel is not a file of the root's own"
        rm -f "$ROOT/r/$rel"
        ln -s "$out/ghost" "$ROOT/r/$rel"
        run "${tiny[@]}"
        expect_status 0
        [ ! -e "$out/ghost" ] || fail "the dangling link $rel made a file outside the root"
    done
    ln -s "$out/victim" "$wd/sigs.txt"
    (cd "$wd" && timeout 120 "$CLI" --root "$ROOT/r" --algs GroupMatch --key-num 5 --data-len 1 >/dev/null 2>&1) ||
        fail "the GroupMatch run failed"
    [ "$(cat "$out/victim")" = victim ] || fail "sigs.txt written through a link in the working folder"
    [ ! -e "$wd/groups.txt" ] || fail "groups.txt written into the working folder"
    { [ -f "$ROOT/r/config/sigs.txt" ] && [ -f "$ROOT/r/config/groups.txt" ]; } || fail "no diagnostics in ROOT/config"
    # The result folder as a link: refused, and nothing behind it deleted.
    echo keep >"$out/gn_BF_256_4.txt"
    rm -rf "$ROOT/r/test_result/key"
    ln -s "$out" "$ROOT/r/test_result/key"
    run "${tiny[@]}"
    expect_status 1
    expect_err "cannot create the folder $ROOT/r/test_result/key: a symbolic link, not a folder"
    [ "$(cat "$out/gn_BF_256_4.txt" 2>/dev/null)" = keep ] || fail "a file behind the linked result folder went"
    # Inputs kept in the result folder: refused, and kept.
    rm "$ROOT/r/test_result/key"
    mkdir -p "$ROOT/r/test_result/key"
    cp "$ROOT/k.txt" "$ROOT/d.txt" "$ROOT/r/test_result/key/"
    run --root "$ROOT/r" --real --algs BF --key-file "$ROOT/r/test_result/key/k.txt" \
        --data-file "$ROOT/r/test_result/key/d.txt"
    expect_status 1
    expect_err "$ROOT/r/test_result/key/k.txt: lies in the result folder $ROOT/r/test_result/key"
    { [ -f "$ROOT/r/test_result/key/k.txt" ] && [ -f "$ROOT/r/test_result/key/d.txt" ]; } || fail "an input went"
}

# One run per root: a second run beside a first is refused with the first
# one's pid. An input that changes while a run reads it ends the run with
# exit 1 and says so (not 0 over other data, not 3 blaming the algorithms).
case_one_run_and_one_data_set() {
    fresh
    run_bg --root "$ROOT/r" --algs BF,BOM,AC,WM --data-len 16 --key-num 50
    local a=$BG i
    for i in $(seq 100); do [ "$(cat "$ROOT/r/.velmark.lock" 2>/dev/null)" = "$a" ] && break; sleep 0.1; done
    run --root "$ROOT/r" --algs BF --key-num 5 --data-len 1
    expect_status 1
    expect_err "$ROOT/r is in use by another run of the bench (pid $a): one run per root at a time"
    wait $a || fail "the first run ended with $?"

    run --root "$ROOT/g" --algs AC --key-num 100 --data-len 8
    cp "$ROOT/g/test_data/key/RandKeys.txt" "$ROOT/k.txt"
    local how
    for how in grow shrink; do
        cp "$ROOT/g/test_data/key/RandData.txt" "$ROOT/d.txt"
        # The last round's output must not be taken for this one's.
        rm -f "$TMP/$CASE.bg.err"
        run_bg --root "$ROOT/r" --real --key-file "$ROOT/k.txt" --data-file "$ROOT/d.txt" \
            --algs AC,BOM,DTM,SOG2,WM,GMSM --performance --loops 20
        local pid=$BG
        # Once the second algorithm starts, the first one's figures stand; the
        # run is held while the file changes, so that it cannot end first.
        for i in $(seq 600); do grep -q '算法 BOM' "$TMP/$CASE.bg.err" 2>/dev/null && break; sleep 0.1; done
        kill -STOP $pid
        if [ $how = grow ]; then head -c 1000 /dev/zero >>"$ROOT/d.txt"; else truncate -s 4000000 "$ROOT/d.txt"; fi
        kill -CONT $pid
        wait $pid
        STATUS=$?
        ERR=$TMP/$CASE.bg.err
        expect_status 1
        expect_err "the test stopped: an input changed while it ran"
        expect_err "the data file $ROOT/d.txt: its size went from"
    done
}

# Every way to stop a run behaves like Ctrl-C, also while the data are
# generated: SIGINT, SIGTERM and SIGHUP end it within moments with 128 + the
# signal, leave no temporary and keep the keyword and data files of before
# (the two are only replaced together); two Ctrl-C quit at once with the same
# pair; what a SIGKILL leaves, the next run removes; a stop ends the warm-up
# passes too.
case_every_way_to_stop() {
    fresh
    run --root "$ROOT/r" --algs BF --key-num 10 --data-len 1
    local keys=$ROOT/r/test_data/key/RandKeys.txt data=$ROOT/r/test_data/key/RandData.txt k0 d0 sig t0
    k0=$(md5sum <"$keys")
    d0=$(md5sum <"$data")
    for sig in INT TERM HUP INT2 KILL; do
        run_bg --root "$ROOT/r" --algs BF --key-num 20 --data-len 2048
        local pid=$BG
        wait_for "$ROOT/r/test_data/key/.RandData.txt.*" || { kill -KILL $pid; continue; }
        t0=$SECONDS
        if [ $sig = INT2 ]; then
            # The second may come after the first already ended the run.
            kill -INT $pid
            kill -INT $pid 2>/dev/null
        else
            kill -$sig $pid
        fi
        wait $pid 2>/dev/null
        STATUS=$?
        ERR=$TMP/$CASE.bg.err
        [ $((SECONDS - t0)) -le 5 ] || fail "$sig: stopped after $((SECONDS - t0)) s"
        case $sig in
            INT | INT2) expect_status 130 ;;
            TERM) expect_status 143 ;;
            HUP) expect_status 129 ;;
            KILL) expect_status 137 ;;
        esac
        [ "$(md5sum <"$keys")" = "$k0" ] || fail "$sig: a new RandKeys.txt"
        [ "$(md5sum <"$data")" = "$d0" ] || fail "$sig: a new RandData.txt"
        if [ $sig = KILL ]; then
            compgen -G "$ROOT/r/test_data/key/.Rand*" >/dev/null || fail "SIGKILL left no temporary to remove"
            run --root "$ROOT/r" --algs BF --key-num 10 --data-len 1
            expect_status 0
        fi
        ! compgen -G "$ROOT/r/test_data/key/.Rand*" >/dev/null || fail "$sig: temporaries left: $(ls -a "$ROOT/r/test_data/key")"
    done
    # Warm-up passes over 4 MB: far more than the second before the signal.
    head -c 4000000 /dev/zero | tr '\0' u >"$ROOT/warm.txt"
    run_bg --root "$ROOT/r" --real --algs BF --key-file "$ROOT/k.txt" --data-file "$ROOT/warm.txt" --performance \
        --warmup 1000000
    local pid=$BG
    sleep 1
    t0=$SECONDS
    kill -INT $pid
    wait $pid
    STATUS=$?
    ERR=$TMP/$CASE.bg.err
    expect_status 130
    [ $((SECONDS - t0)) -le 3 ] || fail "the warm-up passes went on for $((SECONDS - t0)) s after Ctrl-C"
}

# Standard output that fails: a closed pipe stops the run after the output
# files were written (141), a full device fails it (1); neither is a success.
case_standard_output() {
    fresh
    local files=(--json "$ROOT/r.json" --csv "$ROOT/r.csv" --report "$ROOT/r.html")
    ERR=$TMP/$CASE.err
    # A pipe whose reader is gone before anything is written.
    python3 -c 'import os, subprocess, sys
r, w = os.pipe()
os.close(r)
sys.exit(subprocess.run(sys.argv[1:], stdout=w).returncode)' \
        timeout 120 "$CLI" --root "$ROOT/r" --real --algs BF --key-file "$ROOT/k.txt" --data-file "$ROOT/d.txt" \
        "${files[@]}" 2>"$ERR"
    STATUS=$?
    expect_status 141
    expect_err "cannot write the standard output: Broken pipe"
    local f
    for f in r.json r.csv r.html; do [ -s "$ROOT/$f" ] || fail "$f was not written"; done
    timeout 120 "$CLI" --root "$ROOT/r" --real --algs BF --key-file "$ROOT/k.txt" --data-file "$ROOT/d.txt" \
        >/dev/full 2>"$ERR"
    STATUS=$?
    expect_status 1
    expect_err "cannot write the standard output: No space left on device"
    timeout 10 "$CLI" --help >/dev/full 2>"$ERR"
    STATUS=$?
    expect_status 1
}

# Special files where the root's files are read or written: refused at once,
# naming the path and the cause, in bounded memory.
case_special_files() {
    fresh
    local rel kind
    for rel in config/gb.txt:zero config/gb.txt:fifo config/console.log:fifo config/keyscan.log:fifo \
        test_data/key/RandData.txt:fifo; do
        kind=${rel#*:}
        rel=${rel%:*}
        run --root "$ROOT/r" --algs BF --key-num 5 --data-len 1
        rm -f "$ROOT/r/$rel"
        if [ "$kind" = zero ]; then ln -s /dev/zero "$ROOT/r/$rel"; else mkfifo "$ROOT/r/$rel"; fi
        OUT=$TMP/$CASE.out
        ERR=$TMP/$CASE.err
        # Bounded memory is checked by an address-space limit, which cannot
        # hold under AddressSanitizer's shadow: there the refusal alone is.
        (ldd "$CLI" 2>/dev/null | grep -q libasan || ulimit -v 1000000
            timeout 20 "$CLI" --root "$ROOT/r" --algs BF --key-num 5 --data-len 1 >"$OUT" 2>"$ERR")
        STATUS=$?
        expect_status 1
        if [ "$kind" = zero ]; then
            expect_err "$ROOT/r/$rel: a character device, not a regular file"
        else
            expect_err "cannot use $ROOT/r/$rel: a FIFO, not a regular file"
        fi
        rm -f "$ROOT/r/$rel"
    done
    # A link from the profile file to a device is replaced by a file of its own.
    ln -sf /dev/zero "$ROOT/r/config/COM_Config.ini"
    (ldd "$CLI" 2>/dev/null | grep -q libasan || ulimit -v 1000000
        timeout 20 "$CLI" --root "$ROOT/r" --real --algs COM --key-file "$ROOT/k.txt" \
        --data-file "$ROOT/d.txt" >"$OUT" 2>"$ERR")
    STATUS=$?
    expect_status 0
    [ -f "$ROOT/r/config/COM_Config.ini" ] && [ ! -L "$ROOT/r/config/COM_Config.ini" ] ||
        fail "COM_Config.ini is still a link"
}

# An isolated algorithm that did not finish and a file asked for that was not
# written: status 4 would hide the second, so the run says both and exits 1.
case_isolated_failure_and_unwritten_file() {
    fresh
    run --root "$ROOT/r" --real --algs BF --key-file "$ROOT/k.txt" --data-file "$ROOT/d.txt" --performance \
        --loops 1000000 --isolate --time-limit 1 --json /dev/full
    expect_status 1
    expect_err "cannot write /dev/full: No space left on device"
    expect_err "1 algorithm(s) run with --isolate did not finish, and files asked for were not written"
}

CASES=(root_is_a_file read_only_root outputs_write_what_they_can keyword_file_misread data_file_not_regular
    com_with_a_long_path interrupted_writes_leave_no_cut_file mapbom_warns_of_a_cut_key refusals_say_why
    settings_beyond_the_machine usage_errors chunk_edge isolated_algorithms nothing_outside_the_root
    one_run_and_one_data_set every_way_to_stop standard_output special_files isolated_failure_and_unwritten_file)
for CASE in "${CASES[@]}"; do
    selected "$CASE" || continue
    "case_$CASE"
    echo "done [$CASE]"
done
exit $FAILED
