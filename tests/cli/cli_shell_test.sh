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
trap 'rm -rf "$TMP"' EXIT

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
    run --root "$ROOT/r" --real --algs WM --key-file "$ROOT/k.txt" --data-file "$ROOT/d.txt"
    expect_status 1
    expect_err "算法初始化错误：WM"
    expect_err "WM needs keys of at least 3 bytes, because its hash reads blocks of 3 bytes; key 0 of $ROOT/k.txt (record 1) has 2"
    # A 10 MiB keyword would keep COM's training busy for far longer than a
    # test: refused at once.
    {
        printf '0\t4\tabcd\n1\t10485760\t'
        head -c 10485760 /dev/zero | tr '\0' k
        printf '\n'
    } >"$ROOT/big.txt"
    run --root "$ROOT/r" --real --algs COM --key-file "$ROOT/big.txt" --data-file "$ROOT/d.txt"
    expect_status 1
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
    # An address-space limit cannot hold under AddressSanitizer's shadow.
    if ! ldd "$CLI" 2>/dev/null | grep -q libasan; then
        run --root "$ROOT/r" "${real[@]}" --algs AC,WM --isolate --mem-limit 256 --json "$ROOT/run.json"
        expect_status 4
        grep -qE '^AC +out of memory above 256 MB +- +- +- +off$' "$OUT" || fail "AC's row: $(grep AC "$OUT")"
        [ "$(awk '$1 == "WM" {print $4, $5}' "$OUT")" = "$want" ] || fail "WM's row: $(grep '^WM ' "$OUT")"
        local f=("$ROOT"/plain/test_result/key/gn_WM_256_*.txt)
        cmp -s "$f" "$ROOT/r/test_result/key/${f##*/}" ||
            fail "WM's result file differs from the one without --isolate"
        grep -qF '"state": "out of memory above 256 MB"' "$ROOT/run.json" || fail "the JSON lacks AC's state"
    fi
    run --root "$ROOT/t" "${real[@]}" --algs BF --performance --loops 1000 --isolate --time-limit 1
    expect_status 4
    grep -qE '^BF +timed out after 1 s' "$OUT" || fail "BF's row: $(grep BF "$OUT")"
    run --root "$ROOT/r" --algs BF --time-limit 5
    expect_status 2
    expect_err "--time-limit requires --isolate"
}

CASES=(root_is_a_file read_only_root outputs_write_what_they_can keyword_file_misread data_file_not_regular
    com_with_a_long_path interrupted_writes_leave_no_cut_file mapbom_warns_of_a_cut_key refusals_say_why
    settings_beyond_the_machine usage_errors chunk_edge isolated_algorithms)
for CASE in "${CASES[@]}"; do
    selected "$CASE" || continue
    "case_$CASE"
    echo "done [$CASE]"
done
exit $FAILED
