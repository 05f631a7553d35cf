#!/usr/bin/env bash
# Installs what is missing, builds the command line bench and the desktop
# application (Release, build/),
# sets up the root folder and runs one test with the options given
# (the defaults when none): ./run.sh [velmark-cli options]
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install_deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
# The command line bench, and the desktop application when Qt is there.
targets=(velmark-cli)
grep -q '^build velmark:' build/build.ninja 2>/dev/null && targets+=(velmark)
cmake --build build -j"$(nproc)" --target "${targets[@]}"

# The folder standing for C:\ ; --root on the command line overrides it.
root="${VELMARK_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/velmark}"
prev=""
for arg in "$@"; do
  case "$arg" in
    --help) exec build/bin/velmark-cli --help ;;
    --root=*) root="${arg#--root=}" ;;
  esac
  [ "$prev" = "--root" ] && root="$arg"
  prev="$arg"
done
mkdir -p "$root"
echo "== velmark-cli $* (root: $root)" >&2
exec build/bin/velmark-cli "$@"
