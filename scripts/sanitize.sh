#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/
# and runs them; the first report stops the test that made it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$root/build-asan"
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DPICTORA_SANITIZE=ON -DPICTORA_BENCH=OFF
fi
cmake --build "$dir" -j"$(nproc)"
cd "$dir"
# Qt's own libraries are not instrumented and keep caches until exit: leaks are not
# checked here (the fuzz run checks them on our readers).
export ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# The tests that look at a real desktop program's screen (GNOME Shell, Plasma, pcmanfm, xfdesktop)
# run in the release build only: under the sanitizers our side is several times slower and
# those programs, which are not ours to instrument, then drop changes now and then.
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 600 \
  -E '^(DesktopShellTest|GnomeShell|PlasmaShell)\.'
