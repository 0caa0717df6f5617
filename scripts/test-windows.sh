#!/usr/bin/env bash
# Builds the Windows programs, their tests and the installer (scripts/build-windows.sh) and
# runs them under Wine, without an X server: every test program through CTest on the
# offscreen platform, then the installer as a user runs it (scripts/check-windows-installer.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build-windows.sh"
python3 "$root/scripts/check-targets.py" "$root/build-win"
python3 "$root/scripts/check-pe.py" "$root"/build-win/bin/*.exe "$root"/build-win/bin/*.dll
unset DISPLAY WAYLAND_DISPLAY
(cd "$root/build-win" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 300)
"$root/scripts/check-windows-installer.sh"
