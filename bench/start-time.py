#!/usr/bin/env python3
"""Start to the main window mapped, against an empty toolkit window of the same size.

    bench/start-time.py [BUILD_DIR] [RUNS]     (default: build 10)

Starts a private Xvfb, then each program RUNS times, alternating, and times from the start
of the process to the X server's MapNotify of its first top-level window. The watcher is
an X client of this script's own (through libX11), listening on the root window before
each program starts, so no map is missed. No session bus, as on a bare X session. Prints
the load average, both medians and the ratio (goal: at most 1.5).
"""
import ctypes
import ctypes.util
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 10
TIMEOUT = 30.0
MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


class MapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong),
                ("window", ctypes.c_ulong), ("override_redirect", ctypes.c_int)]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("map", MapEvent), ("pad", ctypes.c_long * 24)]


def load_xlib():
    name = ctypes.util.find_library("X11") or "libX11.so.6"
    xlib = ctypes.CDLL(name)
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xlib.XPending.argtypes = [ctypes.c_void_p]
    xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(Event)]
    xlib.XConnectionNumber.argtypes = [ctypes.c_void_p]
    xlib.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + \
        [ctypes.POINTER(ctypes.c_ulong)] + [ctypes.POINTER(ctypes.c_int)] * 2 + \
        [ctypes.POINTER(ctypes.c_uint)] * 4
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return xlib


class Watcher:
    """Listens for windows mapped on the root window of `display`."""

    def __init__(self, xlib, display):
        self.xlib = xlib
        self.dpy = xlib.XOpenDisplay(display.encode())
        if not self.dpy:
            sys.exit(f"cannot open display {display}")
        xlib.XSelectInput(self.dpy, xlib.XDefaultRootWindow(self.dpy), SUBSTRUCTURE_NOTIFY_MASK)
        xlib.XSync(self.dpy, 0)
        self.fd = xlib.XConnectionNumber(self.dpy)

    def drain(self):
        event = Event()
        while self.xlib.XPending(self.dpy):
            self.xlib.XNextEvent(self.dpy, ctypes.byref(event))

    def next_map(self, deadline):
        """The window of the next MapNotify, or None at the deadline."""
        event = Event()
        while True:
            while self.xlib.XPending(self.dpy):
                self.xlib.XNextEvent(self.dpy, ctypes.byref(event))
                if event.type == MAP_NOTIFY:
                    return event.map.window
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            select.select([self.fd], [], [], left)

    def size(self, window):
        root, x, y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
        width, height, border, depth = (ctypes.c_uint() for _ in range(4))
        if not self.xlib.XGetGeometry(self.dpy, window, ctypes.byref(root), ctypes.byref(x),
                                      ctypes.byref(y), ctypes.byref(width), ctypes.byref(height),
                                      ctypes.byref(border), ctypes.byref(depth)):
            return None
        return width.value, height.value


def start_server():
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp",
                               "-screen", "0", "1920x1080x24"], pass_fds=(write,),
                              stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            sys.exit("Xvfb did not start")
        number += chunk
    os.close(read)
    return server, ":" + number.decode().strip()


def time_to_map(watcher, command, env):
    """Seconds from starting `command` to its first window mapped, and that window's size."""
    watcher.drain()
    start = time.monotonic()
    program = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    window = watcher.next_map(start + TIMEOUT)
    elapsed = time.monotonic() - start
    size = watcher.size(window) if window else None
    program.terminate()
    try:
        program.wait(timeout=10)
    except subprocess.TimeoutExpired:
        program.kill()
        program.wait()
    if window is None:
        sys.exit(f"{command[0]} mapped no window within {TIMEOUT:.0f} s")
    return elapsed, size


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else RUNS
    app = os.path.join(build, "bin", "pictora")
    empty = os.path.join(build, "bin", "empty_window")
    if not shutil.which("Xvfb"):
        sys.exit("Xvfb is not installed")
    xlib = load_xlib()
    server, display = start_server()
    home = tempfile.mkdtemp(prefix="pictora-start-")
    env = {k: v for k, v in os.environ.items()
           if k not in ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                        "XDG_CURRENT_DESKTOP", "SESSION_MANAGER")}
    env.update(DISPLAY=display, HOME=home, XDG_RUNTIME_DIR=home, TMPDIR=home,
               XDG_CONFIG_HOME=home + "/config", XDG_DATA_HOME=home + "/data",
               XDG_CACHE_HOME=home + "/cache")
    try:
        watcher = Watcher(xlib, display)
        # First runs fill the file system's caches and the toolkit's own.
        time_to_map(watcher, [app], env)
        _, size = time_to_map(watcher, [app], env)
        width, height = size or (640, 480)
        empty_command = [empty, str(width), str(height)]
        time_to_map(watcher, empty_command, env)
        main_times, empty_times = [], []
        # Alternating, so that a change of load falls on both alike.
        for _ in range(runs):
            main_times.append(time_to_map(watcher, [app], env)[0])
            empty_times.append(time_to_map(watcher, empty_command, env)[0])
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(home, ignore_errors=True)
    main_median = statistics.median(main_times) * 1000
    empty_median = statistics.median(empty_times) * 1000
    load = os.getloadavg()
    print(f"window {width}x{height}, medians of {runs}, "
          f"load average {load[0]:.2f} {load[1]:.2f} {load[2]:.2f}")
    print("main window:  %.1f ms  (%s)" % (main_median,
                                           " ".join(f"{t * 1000:.0f}" for t in main_times)))
    print("empty window: %.1f ms  (%s)" % (empty_median,
                                           " ".join(f"{t * 1000:.0f}" for t in empty_times)))
    print(f"ratio:        {main_median / empty_median:.2f} (goal <= 1.5)")


if __name__ == "__main__":
    main()
