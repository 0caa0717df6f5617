'''Talks to a running Plasma session on the session bus.

  plasma_shell.py desktops COUNT SECONDS  waits until the shell has COUNT desktops
  plasma_shell.py activity NAME           adds an activity and waits until the shell knows it
  plasma_shell.py held FILE               writes, per desktop of every activity, its screen's
                                          position, plugin, image and fill mode
  plasma_shell.py shot FILE [BEFORE] [X,Y] saves what KWin shows (PPM) once it differs from
                                          the picture in file BEFORE, is not black at X,Y and
                                          stops changing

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
    added = str(activities.AddActivity(name, timeout=TIMEOUT))
    deadline = time.monotonic() + 30
    while added not in shell_script(bus, 'print(activities().join(" "))').split():
        if time.monotonic() > deadline:
            sys.exit('the shell did not learn of the new activity')
        time.sleep(0.2)
    print(added)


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


def black_at(picture, point):
    header_end = picture.index(b'\n255\n') + 5
    width = int(picture.split(b'\n')[1].split()[0])
    x, y = point
    at = header_end + (y * width + x) * 3
    return picture[at:at + 3] == b'\0\0\0'


def shot(bus, path, before=None, lit=None):
    # The shell draws late under load and the wallpaper fades in: the picture wanted is one
    # that changed, is drawn where asked, and is the same twice 0.5 s apart.
    deadline = time.monotonic() + 30
    previous = None
    while True:
        current = capture(bus)
        ready = current != before and not (lit and black_at(current, lit))
        if (ready and current == previous) or time.monotonic() > deadline:
            break
        previous = current if ready else None
        time.sleep(0.5)
    with open(path + '.tmp', 'wb') as out:
        out.write(current)
    os.replace(path + '.tmp', path)
    if time.monotonic() > deadline:
        sys.exit('the picture did not settle within 30 s')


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
        before = None
        if len(sys.argv) > 3 and sys.argv[3]:
            with open(sys.argv[3], 'rb') as picture:
                before = picture.read()
        lit = tuple(int(v) for v in sys.argv[4].split(',')) if len(sys.argv) > 4 else None
        shot(bus, sys.argv[2], before, lit)
    else:
        sys.exit('unknown command ' + command)


main()
