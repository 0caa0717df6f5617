#!/usr/bin/env bash
# Runs KDE Plasma headless on a private bus: KWin with two virtual outputs, the second
# turned upright, and the desktop shell with a second activity. Then runs pict4 once per
# picture wanted, each time saving what KWin shows and what every desktop holds.
#   plasma_session.sh SHOTS_DIR PICT4 COUNT LOCKED
# From run LOCKED on (0: never) the shell runs again with its wallpaper settings locked,
# as an administrator locks them.
# Runs as an ordinary user, with HOME and the XDG folders set by the caller.
set -euo pipefail
shots="$1" pict4="$2" count="$3" locked="$4"
here="$(cd "$(dirname "$0")" && pwd)"
# The desktop shows the Desktop folder, and says so over the wallpaper when there is none.
mkdir -p "$XDG_CONFIG_HOME" "$HOME/Desktop"
# No screen locker over the pictures.
printf '[Daemon]\nAutolock=false\nLockOnResume=false\nTimeout=0\n' >"$XDG_CONFIG_HOME/kscreenlockerrc"
# The installed compositor carries a file capability a container may refuse; a copy has none.
cp /usr/bin/kwin_wayland "$shots/kwin_wayland"

dbus-run-session -- bash -s "$shots" "$pict4" "$count" "$locked" "$here" <<'SESSION'
set -uo pipefail
shots="$1" pict4="$2" count="$3" locked="$4" here="$5"
export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5
KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 "$shots/kwin_wayland" --virtual --socket wayland-pictora \
  --width 640 --height 480 --output-count 2 >"$shots/kwin.log" 2>&1 &
for _ in $(seq 1 100); do
  [ -S "$XDG_RUNTIME_DIR/wayland-pictora" ] && break
  sleep 0.2
done
[ -S "$XDG_RUNTIME_DIR/wayland-pictora" ] || { echo "KWin did not start"; exit 10; }
export WAYLAND_DISPLAY=wayland-pictora QT_QPA_PLATFORM=wayland XDG_SESSION_TYPE=wayland
dbus-update-activation-environment WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_SESSION_TYPE \
  XDG_CURRENT_DESKTOP KDE_FULL_SESSION KDE_SESSION_VERSION
timeout 30 kscreen-doctor output.Virtual-1.rotation.left >"$shots/kscreen.log" 2>&1 ||
  { echo "the second output was not turned"; exit 11; }
activities=(/usr/lib/*/libexec/kactivitymanagerd)
"${activities[0]}" >"$shots/activities.log" 2>&1 &

start_shell() {
  plasmashell >>"$shots/plasmashell.log" 2>&1 &
  shell=$!
  timeout 120 python3 "$here/plasma_shell.py" desktops 2 100 || { echo "no desktops"; exit 12; }
}
start_shell
timeout 30 python3 "$here/plasma_shell.py" activity Second >"$shots/activity" ||
  { echo "no second activity"; exit 13; }

for i in $(seq 1 "$count"); do
  if [ "$i" = "$locked" ]; then
    kill "$shell"
    for _ in $(seq 1 100); do kill -0 "$shell" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$shell" 2>/dev/null
    wait "$shell" 2>/dev/null
    sed -i 's/^\[Containments\]\[[0-9]*\]\[Wallpaper\]\[org\.kde\.image\]\[General\]$/&[$i]/' \
      "$XDG_CONFIG_HOME/plasma-org.kde.plasma.desktop-appletsrc"
    start_shell
    # Once it draws again, what its settings hold (the point is lit in every placement).
    timeout 40 python3 "$here/plasma_shell.py" shot "$shots/restarted.ppm" "" 100,120 ||
      { echo "the shell did not draw again"; exit 14; }
  fi
  timeout 40 python3 "$here/plasma_shell.py" shot "$shots/before-$i.ppm"
  started=$(date +%s%N)
  timeout 60 "$pict4" --next >"$shots/pict4-$i.log" 2>&1
  echo "pict4 run $i: exit $? after $(( ($(date +%s%N) - started) / 1000000 )) ms" >>"$shots/pict4-$i.log"
  timeout 40 python3 "$here/plasma_shell.py" shot "$shots/shot-$i.ppm" "$shots/before-$i.ppm" \
    >>"$shots/pict4-$i.log" 2>&1
  timeout 30 python3 "$here/plasma_shell.py" held "$shots/held-$i.txt" >>"$shots/pict4-$i.log" 2>&1
done
exit 0
SESSION
