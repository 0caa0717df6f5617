#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer in build-fuzz/ and runs each for a
# fixed time (seconds, default 20) on a copy of its seed corpus. Findings are written
# to build-fuzz/findings/; keep a crashing input in fuzz/corpus/<target>/ once mended.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-20}"
shift || true
if ! command -v clang++ >/dev/null; then
  echo "clang++ is not installed: skipping the fuzz run (the replay programs still run as tests)."
  exit 0
fi
dir="$root/build-fuzz"
if [ ! -f "$dir/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DPICTORA_LIBFUZZER=ON -DPICTORA_SANITIZE=ON -DPICTORA_TESTS=OFF -DPICTORA_BENCH=OFF
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=($(cd "$root/fuzz" && ls fuzz_*.cpp | sed 's/\.cpp$//'))
fi
cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}"
mkdir -p "$dir/findings"
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp"
export QT_QPA_PLATFORM=offscreen
for target in "${targets[@]}"; do
  corpus="$dir/corpus/$target"
  mkdir -p "$corpus"
  cp -n "$root/fuzz/corpus/${target#fuzz_}/"* "$corpus/" 2>/dev/null || true
  echo "== $target for ${seconds}s"
  "$dir/bin/$target" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$dir/findings/$target-" -print_final_stats=1 "$corpus" 2>&1 | tail -n 12
done
