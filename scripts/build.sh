#!/usr/bin/env bash
# Builds the release build in build/, configuring it when needed.
#   scripts/build.sh             everything: the programs, tests, benchmarks, fuzz replays
#   scripts/build.sh --program   the two programs only (./run.sh); needs no test package
#   scripts/build.sh TARGET...   those targets of the full build
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
tests=ON
targets=()
if [ "${1:-}" = --program ]; then
  shift
  targets=(pictora pict4)
  # A build already configured with its tests keeps them; a first one goes without.
  if [ -f "$build/CMakeCache.txt" ] && grep -q '^PICTORA_TESTS:BOOL=ON' "$build/CMakeCache.txt"; then
    tests=ON
  else
    tests=OFF
  fi
fi
targets+=("$@")

configured="$(sed -n 's/^PICTORA_TESTS:BOOL=//p' "$build/CMakeCache.txt" 2>/dev/null || true)"
if [ ! -f "$build/build.ninja" ] || [ "$configured" != "$tests" ]; then
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
    -DPICTORA_TESTS="$tests" -DPICTORA_BENCH="$tests" -DPICTORA_FUZZ="$tests"
fi
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
else
  cmake --build "$build" -j"$(nproc)"
fi
