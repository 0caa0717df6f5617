#!/usr/bin/env bash
# Runs GNOME Shell headless on private buses and, once it draws, runs pict4 once per
# screenshot wanted; after run N it waits until the shell shows the colours listed in
# SHOTS_DIR/probes-N.txt and saves that screen as SHOTS_DIR/shot-N.png.
#   gnome_shell_session.sh SHOTS_DIR PICT4 COUNT -- gnome-shell options (--virtual-monitor WxH...)
# Runs as an ordinary user with an empty XDG_RUNTIME_DIR of its own. Every step is bounded
# and logged with its time in SHOTS_DIR/steps.log; a step that runs out ends the session
# with status 2. The caller still has to end what this leaves behind (bus-activated
# services are not our children) and the whole of it when it runs out of time.
set -uo pipefail
shots="$1" pict4="$2" count="$3"
shift 4
here="$(cd "$(dirname "$0")" && pwd)"
step() { echo "$(date +%T.%3N) $*" >>"$shots/steps.log"; }
fail() {
  step "FAILED: $*"
  exit 2
}
# Ends the given processes: SIGTERM, up to 3 s, then SIGKILL.
stop() {
  kill "$@" 2>/dev/null
  for _ in $(seq 1 30); do
    kill -0 "$@" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -9 "$@" 2>/dev/null
}
# wait_for_name session|system NAME SECONDS: whether NAME gets an owner on that bus in time.
wait_for_name() {
  local end=$((SECONDS + $3))
  while ((SECONDS < end)); do
    if timeout 5 gdbus call --"$1" --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner "$2" 2>/dev/null | grep -q true; then
      return 0
    fi
    sleep 0.2
  done
  return 1
}
export -f step fail stop wait_for_name
step start

# The shell asks logind on the system bus: a stand-in answers on a bus of our own.
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/system-bus"
dbus-daemon --session --nofork --address="$DBUS_SYSTEM_BUS_ADDRESS" >/dev/null 2>&1 &
system_bus=$!
python3 -m dbusmock --template logind --system >"$shots/logind.log" 2>&1 &
logind=$!
trap 'stop $logind $system_bus' EXIT
wait_for_name system org.freedesktop.login1 30 || fail "logind's stand-in did not start"
step "system bus and logind up"

dbus-run-session -- bash -s "$shots" "$pict4" "$count" "$here" "$@" <<'SESSION'
shots="$1" pict4="$2" count="$3" here="$4"
shift 4
step "session bus up"
# No banners over the picture (the shell says its screen lock needs a display manager).
timeout -k 5 20 gsettings set org.gnome.desktop.notifications show-banners false ||
  fail "gsettings did not answer"
# The shell starts ibus-daemon itself unless the user's service manager has a unit for it,
# and that start now and then hangs the shell for good (see gnome_shell_user_unit.cpp,
# preloaded into it as SHELL_PRELOAD). A stand-in for the manager has the unit.
python3 -m dbusmock --template systemd --session >"$shots/systemd.log" 2>&1 &
systemd=$!
trap 'stop $systemd' EXIT
wait_for_name session org.freedesktop.systemd1 30 || fail "the service manager's stand-in did not start"
timeout 10 gdbus call --session --dest org.freedesktop.systemd1 --object-path /org/freedesktop/systemd1 \
  --method org.freedesktop.DBus.Mock.AddMockUnit org.freedesktop.IBus.session.GNOME.service >/dev/null ||
  fail "the service manager's stand-in took no unit"

LD_PRELOAD="$SHELL_PRELOAD" gnome-shell --headless "$@" --wayland --no-x11 >"$shots/gnome-shell.log" 2>&1 &
shell=$!
trap 'stop $shell; stop $systemd' EXIT
step "shell started"
wait_for_name session org.gnome.Shell.Screenshot 60 || fail "the shell did not come up"
[ -S "$XDG_RUNTIME_DIR/wayland-0" ] || fail "the shell made no wayland-0 socket"
# Answered by its script, which a hung shell no longer runs.
timeout 15 gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
  --method org.freedesktop.DBus.Properties.Get org.gnome.Shell ShellVersion >/dev/null ||
  fail "the shell does not answer"
step "shell up"
# Its start-up animation over before the first change.
sleep 2
for i in $(seq 1 "$count"); do
  WAYLAND_DISPLAY=wayland-0 XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland QT_QPA_PLATFORM=wayland \
    timeout -k 5 30 "$pict4" --next >"$shots/pict4-$i.log" 2>&1
  code=$?
  echo "pict4 run $i: exit $code" >>"$shots/pict4-$i.log"
  step "pict4 run $i: exit $code"
  ((code == 124 || code == 137)) && fail "pict4 run $i did not end"
  timeout -k 5 45 python3 "$here/gnome_shell_screenshot.py" "$shots/shot-$i.png" "$shots/probes-$i.txt" 30 \
    >>"$shots/pict4-$i.log" 2>&1
  code=$?
  step "screenshot $i: exit $code, $(tail -n 1 "$shots/pict4-$i.log")"
  ((code == 124 || code == 137)) && fail "screenshot $i did not end"
done
step "session done"
SESSION
code=$?
step "session ended: $code"
exit $code
