'''A stand-in for the Plasma shell on a private bus: records every call as JSON.

Parameters: version (5 or 6: whether setWallpaper exists), probe (replies to the script that
asks for the version and the number of desktops, in order, the last one repeated), readback
(replies to the script that reads the values back, likewise), locked (evaluateScript fails as
with locked widgets), forget (setWallpaper is accepted but not kept).
'''
import json

import dbus

BUS_NAME = 'org.kde.plasmashell'
MAIN_OBJ = '/PlasmaShell'
MAIN_IFACE = 'org.kde.PlasmaShell'
SYSTEM_BUS = False
RECORDER_IFACE = 'org.pictora.test.Recorder'


def plain(value):
    '''A D-Bus value as [type, value] so the test sees the wire types.'''
    return [type(value).__name__, value]


def next_reply(replies):
    return replies.pop(0) if len(replies) > 1 else replies[0]


def load(mock, parameters):
    mock.recorded = []
    mock.probes = list(parameters.get('probe', ['6.0.0 1']))
    mock.readbacks = list(parameters.get('readback', ['1/1']))
    mock.wallpapers = {}

    def evaluate_script(self, script):
        self.recorded.append(json.dumps({'method': 'evaluateScript', 'script': str(script)}))
        if parameters.get('locked'):
            raise dbus.exceptions.DBusException('Widgets are locked', name='org.freedesktop.DBus.Error.Failed')
        if 'readConfig' in script:
            return next_reply(self.readbacks)
        if 'writeConfig' in script:
            return ''
        return next_reply(self.probes)

    def set_wallpaper(self, plugin, params, screen):
        self.recorded.append(json.dumps({'method': 'setWallpaper', 'plugin': str(plugin),
                                         'params': {str(k): plain(v) for k, v in params.items()},
                                         'screen': int(screen)}))
        if not parameters.get('forget'):
            self.wallpapers[int(screen)] = dict(params)

    def wallpaper(self, screen):
        return dbus.Dictionary(self.wallpapers.get(int(screen), {'Image': ''}), signature='sv')

    methods = [('evaluateScript', 's', 's', evaluate_script)]
    if parameters.get('version', 6) >= 6:
        methods += [('setWallpaper', 'sa{sv}u', '', set_wallpaper), ('wallpaper', 'u', 'a{sv}', wallpaper)]
    mock.AddMethods(MAIN_IFACE, methods)
    mock.AddMethods(RECORDER_IFACE, [('Recorded', '', 'as', lambda self: self.recorded)])
