'''Waits until GNOME Shell, out of its overview, shows the expected colours, then saves
what it shows.
    gnome_shell_screenshot.py OUT.png PROBES SECONDS
PROBES holds one "x y rrggbb" a line. The shell loads a new background picture in a thread
of its own and then fades it in, so the screen is taken again and again until every point
is within 40 of its colour, with the same colours in two shots in a row. Exit 0 then;
exit 3 when SECONDS run out first, the last shot saved all the same so that the caller
can say what the screen showed.

The shell answers only a caller that owns the screenshot tool's bus name.
'''
import os
import sys
import time

import dbus
import gi

gi.require_version('GdkPixbuf', '2.0')
from gi.repository import GdkPixbuf  # noqa: E402

TOLERANCE = 40
CALL_SECONDS = 10  # the longest any one call to the shell may take

path, probes_path, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
deadline = time.monotonic() + seconds
probes = []
with open(probes_path) as lines:
    for line in lines:
        if line.split():
            x, y, colour = line.split()
            probes.append((int(x), int(y), tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4))))


def colours_at_probes(file):
    image = GdkPixbuf.Pixbuf.new_from_file(file)
    pixels = image.get_pixels()
    stride, channels = image.get_rowstride(), image.get_n_channels()
    return [tuple(pixels[y * stride + x * channels:][:3]) for x, y, _ in probes]


def matches(seen):
    return all(abs(a - b) <= TOLERANCE
               for colour, probe in zip(seen, probes) for a, b in zip(colour, probe[2]))


bus = dbus.SessionBus()
bus.request_name('org.gnome.Screenshot')
shell = dbus.Interface(bus.get_object('org.gnome.Shell.Screenshot', '/org/gnome/Shell/Screenshot'),
                       'org.gnome.Shell.Screenshot')
properties = dbus.Interface(bus.get_object('org.gnome.Shell', '/org/gnome/Shell'),
                            'org.freedesktop.DBus.Properties')


def show_desktop():
    '''Leaves the overview, which the shell starts in and which shows the background only
    in miniature. Shown and hidden again: every monitor is drawn anew (a monitor other
    than the first is sometimes left undrawn otherwise).'''
    properties.Set('org.gnome.Shell', 'OverviewActive', True, timeout=CALL_SECONDS)
    time.sleep(1)
    while (properties.Get('org.gnome.Shell', 'OverviewActive', timeout=CALL_SECONDS)
           and time.monotonic() < deadline):
        properties.Set('org.gnome.Shell', 'OverviewActive', False, timeout=CALL_SECONDS)
        time.sleep(1)


started = time.monotonic()
show_desktop()
drawn_at = time.monotonic()
previous = None
shots = 0
while True:
    shell.Screenshot(False, False, path + '.tmp', timeout=CALL_SECONDS)
    seen = colours_at_probes(path + '.tmp')
    shots += 1
    if matches(seen) and seen == previous:
        print(f'shown after {time.monotonic() - started:.1f} s, {shots} shots')
        status = 0
        break
    if time.monotonic() > deadline:
        print(f'after {seconds:.0f} s the screen shows', ' '.join(
            f'{x},{y}=#{r:02x}{g:02x}{b:02x}' for (x, y, _), (r, g, b) in zip(probes, seen)))
        status = 3
        break
    previous = seen if matches(seen) else None
    if previous is None and time.monotonic() - drawn_at > 8:
        show_desktop()
        drawn_at = time.monotonic()
    time.sleep(0.3)
os.replace(path + '.tmp', path)
sys.exit(status)
