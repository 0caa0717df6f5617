#!/usr/bin/env bash
# Runs a command on a virtual X display with a real window manager (openbox), on the
# toolkit's X11 platform, so that a test sees what the window manager does with the
# program's windows. Exits 77 (skipped) when the software is missing, or fails when the
# test command asked for every desktop's software (PICTORA_REQUIRE_DESKTOPS=1).
set -uo pipefail
for program in Xvfb openbox xprop xdotool; do
  if ! command -v "$program" >/dev/null; then
    echo "$program is not installed"
    [ "${PICTORA_REQUIRE_DESKTOPS:-0}" = 1 ] && exit 1
    exit 77
  fi
done
scratch="$(mktemp -d)"
xvfb=""
manager=""
cleanup() {
  [ -n "$manager" ] && kill "$manager" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n1 "$scratch/display")"
HOME="$scratch" openbox --sm-disable >/dev/null 2>&1 &
manager=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || { echo "openbox did not start"; exit 1; }
PICTORA_UNDER_WINDOW_MANAGER=1 QT_QPA_PLATFORM=xcb "$@"
