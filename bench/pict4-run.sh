#!/usr/bin/env bash
# A whole pict4 run as a user feels it, against djpeg decoding the same picture at full size.
#   bench/pict4-run.sh [BUILD_DIR]        (default: build)
# A 24-megapixel camera picture (made by the benchmarks, in their cache folder) in best view:
#  - on one 1920x1080 monitor (a private Xvfb, no desktop back end): pict4 and djpeg, each
#    run five times side by side, medians printed (goal: pict4 no slower than djpeg);
#  - on two 3840x2160 monitors: the peak resident memory of pict4's work (companion_run;
#    /usr/bin/time -f %M; goal at most 120 MB).
set -euo pipefail
build=${1:-build}
pict4=$build/bin/pict4
setup=$build/bin/pict4_setup
picture=${XDG_CACHE_HOME:-$HOME/.cache}/pictora_bench/camera_6000x4000_q90.jpg
for needed in Xvfb djpeg /usr/bin/time; do
  command -v "$needed" >/dev/null || { echo "$needed is not installed" >&2; exit 1; }
done
if [ ! -f "$picture" ]; then
  "$build/bin/pictora_bench" --benchmark_filter=BM_DecodeAtScale >/dev/null
fi

home=$(mktemp -d)
servers=()
cleanup() {
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$home"
}
trap cleanup EXIT

start_server() { # prints the display; extra arguments go to Xvfb
  Xvfb -displayfd 1 -nolisten tcp "$@" >"$home/display" 2>/dev/null &
  servers+=($!)
  for _ in $(seq 100); do [ -s "$home/display" ] && break; sleep 0.1; done
  echo ":$(head -1 "$home/display")"
  : >"$home/display"
}

run_env() {
  env -u DBUS_SESSION_BUS_ADDRESS -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    -u XDG_CURRENT_DESKTOP HOME="$home" XDG_RUNTIME_DIR="$home" \
    XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    DISPLAY="$display" "$@"
}

now_ms() { date +%s%3N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

display=$(start_server -screen 0 1920x1080x24)
run_env "$setup" "$picture" B 1920 1080
run_env "$pict4" >/dev/null 2>&1 || true # the first run fills the file system's caches
djpeg -bmp -outfile /dev/null "$picture"
pict4_times=() djpeg_times=()
for _ in 1 2 3 4 5; do
  start=$(now_ms); run_env "$pict4" >/dev/null 2>&1 || true; pict4_times+=($(($(now_ms) - start)))
  start=$(now_ms); djpeg -bmp -outfile /dev/null "$picture"; djpeg_times+=($(($(now_ms) - start)))
done
p=$(printf '%s\n' "${pict4_times[@]}" | median)
d=$(printf '%s\n' "${djpeg_times[@]}" | median)
echo "one 1920x1080 monitor, medians of 5: pict4 ${p} ms, djpeg (full size) ${d} ms" \
  "(pict4 runs: ${pict4_times[*]}; djpeg: ${djpeg_times[*]})"

# Two 3840x2160 monitors: Xvfb cannot show the toolkit two monitors, so companion_run does
# pict4's work for them (the same code, the null desktop back end, no display).
rm -rf "$home/config" "$home/data" "$home/cache"
run_env "$setup" "$picture" B 3840 2160
peaks=()
for _ in 1 2 3; do
  peaks+=($(run_env /usr/bin/time -f %M "$build/bin/companion_run" 3840x2160 3840x2160 2>&1 >/dev/null | tail -1))
done
echo "two 3840x2160 monitors: peak resident memory $(printf '%s\n' "${peaks[@]}" | median) KB" \
  "(runs: ${peaks[*]}; goal <= 122880 KB)"
