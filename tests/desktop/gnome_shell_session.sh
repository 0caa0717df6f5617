#!/usr/bin/env bash
# Runs GNOME Shell headless on private buses and, once it draws, runs pict4 once per
# screenshot wanted, each time saving what the shell shows.
#   gnome_shell_session.sh SHOTS_DIR PICT4 COUNT -- gnome-shell options (--virtual-monitor WxH...)
# Runs as an ordinary user. The shell asks logind on the system bus: a stand-in answers
# on a bus of our own.
set -euo pipefail
shots="$1" pict4="$2" count="$3"
shift 4
here="$(cd "$(dirname "$0")" && pwd)"
system_bus="$(dbus-daemon --session --fork --print-address=1 --print-pid=2 2>"$shots/system-bus.pid")"
trap 'kill $(cat "$shots/system-bus.pid") 2>/dev/null || true' EXIT
export DBUS_SYSTEM_BUS_ADDRESS="$system_bus"
python3 -m dbusmock --template logind --system >"$shots/logind.log" 2>&1 &
logind=$!
trap 'kill $logind 2>/dev/null || true; kill $(cat "$shots/system-bus.pid") 2>/dev/null || true' EXIT

dbus-run-session -- bash -s "$shots" "$pict4" "$count" "$here" "$@" <<'SESSION'
set -uo pipefail
shots="$1" pict4="$2" count="$3" here="$4"
shift 4
# No banners over the picture (the shell says its screen lock needs a display manager).
gsettings set org.gnome.desktop.notifications show-banners false
gnome-shell --headless "$@" --wayland --no-x11 >"$shots/gnome-shell.log" 2>&1 &
shell=$!
trap 'kill $shell 2>/dev/null; wait $shell 2>/dev/null' EXIT
for _ in $(seq 1 150); do
  if gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.NameHasOwner org.gnome.Shell.Screenshot 2>/dev/null | grep -q true; then
    break
  fi
  sleep 0.2
done
# Its start-up animation over before the first change.
sleep 2
for i in $(seq 1 "$count"); do
  WAYLAND_DISPLAY=wayland-0 XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland QT_QPA_PLATFORM=wayland \
    timeout 25 "$pict4" --next >"$shots/pict4-$i.log" 2>&1
  echo "pict4 run $i: exit $?" >>"$shots/pict4-$i.log"
  timeout 15 python3 "$here/gnome_shell_screenshot.py" "$shots/shot-$i.png" >>"$shots/pict4-$i.log" 2>&1
done
SESSION
