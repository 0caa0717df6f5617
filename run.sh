#!/usr/bin/env bash
# Installs what the program needs, builds the two programs, and starts Pictora from the
# folder of its supplied files. (./test.sh installs and builds everything else.)
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/setup-deps.sh" --program
"$root/scripts/build.sh" --program
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "There is no display to open the window on."
  echo "To look at the program without one, run scripts/screenshot (it starts it under Xvfb and writes a PNG)."
  exit 1
fi
cd "$root/build/bin"
exec ./pictora
