#!/usr/bin/env bash
# Runs a command on a fresh X server of its own (Xvfb through xvfb-run,
# 1280x800, 24 bits), with the xcb platform rather than offscreen, and with
# --wm under the openbox window manager.
#   on_x_server.sh [--wm] -- COMMAND [ARGS...]
# Exit status: the command's; 77 (skipped) when Xvfb or openbox is missing.
set -euo pipefail

if [ "${1:-}" = "--inside" ]; then
  # On the new server: start the window manager, run, stop it again.
  shift
  wm="$1"
  shift
  wm_pid=""
  if [ -n "$wm" ]; then
    openbox --sm-disable >/dev/null 2>&1 &
    wm_pid=$!
    # Ready once it has claimed the screen (it sets the supporting-WM check).
    for _ in $(seq 1 600); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
      sleep 0.05
    done
  fi
  set +e
  "$@"
  status=$?
  set -e
  if [ -n "$wm_pid" ]; then
    kill "$wm_pid" 2>/dev/null || true
    wait "$wm_pid" 2>/dev/null || true
  fi
  exit $status
fi

wm=""
if [ "${1:-}" = "--wm" ]; then
  wm=openbox
  shift
fi
[ "${1:-}" = "--" ] && shift
for tool in xvfb-run xauth xprop ${wm:+$wm}; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
# The offscreen platform that the other GUI tests use is not for these.
unset QT_QPA_PLATFORM
export QT_QPA_PLATFORM=xcb
export VELMARK_X_WM="${wm:-none}"
exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "$0" --inside "$wm" "$@"
