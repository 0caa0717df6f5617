#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest: the release build,
# the same tests under AddressSanitizer and UndefinedBehaviorSanitizer, and a short run of
# every fuzz target when clang is there; and the installed copy and its package.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
# Tests of desktop software fail when it is missing instead of skipping.
export PICTORA_REQUIRE_DESKTOPS=1
"$root/scripts/setup-deps.sh"
# Includes keep to the layers: the four libraries below the core in their order, no widget
# or form in a core file; and the check itself catches each kind of wrong include.
python3 "$root/scripts/check-layers.py"
"$root/scripts/check-layers-selftest.sh"
# Every target is made through the one CMake function that sets the strict flags.
python3 "$root/scripts/check-targets.py" --selftest
# Sources as the project's .clang-format lays them out (scripts/check-format.sh --fix).
"$root/scripts/check-format.sh"
"$root/scripts/build.sh"
python3 "$root/scripts/check-targets.py" "$root/build"
"$root/scripts/check-links.sh" "$root/build"
# The GNOME Shell tests end their session within 240 s (about 15 s each): inside the limit.
(cd "$root/build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 300)
# The installed program, its menu entry and the Debian package.
"$root/scripts/check-install.sh" "$root/build"
# The Windows code compiles for Windows. The full Windows build, its tests under Wine and
# the installer (scripts/test-windows.sh) wait for a working MinGW Qt archive: the one in
# ../shared/windows holds damaged Qt6Widgets.dll and Qt6Test.dll, which build-windows.sh
# refuses (scripts/check-pe.py) and with which every windowed program fails to load.
"$root/scripts/check-windows.sh"
if [ "${PICTORA_QUICK:-0}" != 1 ]; then
  "$root/scripts/sanitize.sh"
  "$root/scripts/fuzz.sh" "${PICTORA_FUZZ_SECONDS:-20}"
fi
