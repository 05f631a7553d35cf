#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit and GUI
# tests, the same tests under ASan+UBSan, the threaded tests under TSan, and
# each fuzz target for a short bounded run over its corpus.
#   ./test.sh --quick   the developer's lane between edits: the Release build
#                       brought up to date and the tests not labelled slow
#                       (the command line's shell test, the report page, the
#                       X server tests, the fuzz corpus replays).
set -euo pipefail
cd "$(dirname "$0")"
quick=0
case "${1:-}" in
  "") ;;
  --quick) quick=1 ;;
  *) echo "usage: ./test.sh [--quick]" >&2; exit 2 ;;
esac
./scripts/install_deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

# Each stage says what it took when the next begins, so that a slow CI run
# shows where its time went.
stage_name=""
stage_start=$SECONDS
stage() {
  [ -n "$stage_name" ] && echo "-- $stage_name: $((SECONDS - stage_start)) s"
  stage_name=$1
  stage_start=$SECONDS
  [ -n "$1" ] && echo "== $1"
  return 0
}

if [ "$quick" = 1 ]; then
  echo "== Quick lane: Release build and the tests not labelled slow"
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j"$jobs"
  ctest --test-dir build -j"$jobs" --output-on-failure -LE slow
  echo "Quick tests passed (./test.sh runs every test)."
  exit 0
fi

stage "Release build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build -j"$jobs" --output-on-failure

stage "ASan+UBSan build and tests"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMARK_SANITIZE=address \
      -DVELMARK_GUI=OFF -DVELMARK_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j"$jobs" --output-on-failure

stage "TSan build and threaded tests"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMARK_SANITIZE=thread \
      -DVELMARK_GUI=OFF -DVELMARK_BENCH=OFF >/dev/null
cmake --build build-tsan -j"$jobs" --target length_grouping_tests
ctest --test-dir build-tsan -j"$jobs" --output-on-failure -L threaded

stage "Fuzz targets (clang, libFuzzer)"
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMARK_FUZZ=ON \
      -DVELMARK_GUI=OFF -DVELMARK_TESTS=OFF -DVELMARK_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$jobs"
# Each target runs in a scratch folder (some matchers write diagnostic files
# into the working folder) over a copy of its seed corpus.
for f in "$PWD"/build-fuzz/bin/fuzz_*; do
  name=$(basename "$f")
  corpus="$PWD/fuzz/corpus/${name#fuzz_}"
  scratch=$(mktemp -d)
  mkdir -p "$scratch/corpus" "$scratch/root"
  [ -d "$corpus" ] && cp -r "$corpus"/. "$scratch/corpus"/
  echo "-- $name"
  (cd "$scratch" && VELMARK_ROOT="$scratch/root" "$f" -max_total_time="${FUZZ_SECONDS:-20}" \
      -rss_limit_mb=4096 -max_len=1024 corpus >fuzz.log 2>&1) || { tail -n 40 "$scratch/fuzz.log"; exit 1; }
  tail -n 1 "$scratch/fuzz.log"
  rm -rf "$scratch"
done
stage ""
echo "All tests passed in $SECONDS s."
