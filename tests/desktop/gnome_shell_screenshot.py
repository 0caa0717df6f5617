'''Saves what GNOME Shell shows, out of its overview, once the picture has settled (its
background fades in).

The shell answers only a caller that owns the screenshot tool's bus name.
'''
import os
import sys
import time

import dbus

path = sys.argv[1]
bus = dbus.SessionBus()
bus.request_name('org.gnome.Screenshot')
shell = dbus.Interface(bus.get_object('org.gnome.Shell.Screenshot', '/org/gnome/Shell/Screenshot'),
                       'org.gnome.Shell.Screenshot')
# The shell starts in its overview, which shows the background only in miniature.
properties = dbus.Interface(bus.get_object('org.gnome.Shell', '/org/gnome/Shell'),
                            'org.freedesktop.DBus.Properties')
deadline = time.monotonic() + 10
# Shown and hidden again: every monitor is drawn anew (a monitor other than the first is
# sometimes left undrawn otherwise).
properties.Set('org.gnome.Shell', 'OverviewActive', True)
time.sleep(1)
while properties.Get('org.gnome.Shell', 'OverviewActive') and time.monotonic() < deadline:
    properties.Set('org.gnome.Shell', 'OverviewActive', False)
    time.sleep(1)
previous = None
time.sleep(0.5)
while True:
    ok, _ = shell.Screenshot(False, False, path + '.tmp')
    with open(path + '.tmp', 'rb') as shot:
        current = shot.read()
    if current == previous or time.monotonic() > deadline:
        break
    previous = current
    time.sleep(0.4)
os.replace(path + '.tmp', path)
