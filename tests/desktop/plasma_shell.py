'''Talks to a running Plasma session on the session bus.

  plasma_shell.py desktops COUNT SECONDS  waits until the shell has COUNT desktops
  plasma_shell.py activity NAME           adds an activity, prints its id
  plasma_shell.py held FILE               writes, per desktop of every activity, its screen's
                                          position, plugin, image and fill mode
  plasma_shell.py shot FILE               saves what KWin shows once it stops changing (PPM)

Every call gives up after a bounded time; a failure exits non-zero.
'''
import os
import sys
import time

import dbus

TIMEOUT = 20

HELD = '''
var ids = activities();
for (var a = 0; a < ids.length; ++a) {
    var ds = desktopsForActivity(ids[a]);
    for (var i = 0; i < ds.length; ++i) {
        var d = ds[i];
        var g = screenGeometry(d.screen);
        d.currentConfigGroup = ["Wallpaper", "org.kde.image", "General"];
        print(ids[a] + " " + g.x + "," + g.y + " " + d.wallpaperPlugin + " " +
              d.readConfig("FillMode") + " " + d.readConfig("Image") + "\\n");
    }
}
'''


def shell_script(bus, script):
    shell = dbus.Interface(bus.get_object('org.kde.plasmashell', '/PlasmaShell'),
                           'org.kde.PlasmaShell')
    return str(shell.evaluateScript(script, timeout=TIMEOUT))


def wait_for_desktops(bus, count, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            if int(shell_script(bus, 'print(desktops().length)').strip() or 0) >= count:
                return
        except (dbus.exceptions.DBusException, ValueError):
            pass
        time.sleep(0.5)
    sys.exit('the shell had no %d desktops after %d s' % (count, seconds))


def add_activity(bus, name):
    activities = dbus.Interface(
        bus.get_object('org.kde.ActivityManager', '/ActivityManager/Activities'),
        'org.kde.ActivityManager.Activities')
    print(activities.AddActivity(name, timeout=TIMEOUT))


def capture(bus):
    shots = dbus.Interface(bus.get_object('org.kde.KWin', '/org/kde/KWin/ScreenShot2'),
                           'org.kde.KWin.ScreenShot2')
    read_end, write_end = os.pipe()
    info = shots.CaptureWorkspace({'native-resolution': True}, dbus.types.UnixFd(write_end),
                                  timeout=TIMEOUT)
    os.close(write_end)
    data = bytearray()
    while True:
        chunk = os.read(read_end, 1 << 20)
        if not chunk:
            break
        data += chunk
    os.close(read_end)
    width, height, stride = int(info['width']), int(info['height']), int(info['stride'])
    # Raw 32-bit pixels in memory order blue, green, red, alpha.
    rgb = bytearray(width * height * 3)
    for y in range(height):
        row = data[y * stride:y * stride + width * 4]
        start = y * width * 3
        rgb[start:start + width * 3:3] = row[2::4]
        rgb[start + 1:start + width * 3:3] = row[1::4]
        rgb[start + 2:start + width * 3:3] = row[0::4]
    return b'P6\n%d %d\n255\n' % (width, height) + bytes(rgb)


def shot(bus, path):
    # The wallpaper fades in: the same picture twice, 0.5 s apart, is the settled one.
    deadline = time.monotonic() + 20
    previous = None
    while True:
        current = capture(bus)
        if current == previous or time.monotonic() > deadline:
            break
        previous = current
        time.sleep(0.5)
    with open(path + '.tmp', 'wb') as out:
        out.write(current)
    os.replace(path + '.tmp', path)


def main():
    bus = dbus.SessionBus()
    command = sys.argv[1]
    if command == 'desktops':
        wait_for_desktops(bus, int(sys.argv[2]), int(sys.argv[3]))
    elif command == 'activity':
        add_activity(bus, sys.argv[2])
    elif command == 'held':
        with open(sys.argv[2], 'w', encoding='utf-8') as out:
            out.write(shell_script(bus, HELD))
    elif command == 'shot':
        shot(bus, sys.argv[2])
    else:
        sys.exit('unknown command ' + command)


main()
