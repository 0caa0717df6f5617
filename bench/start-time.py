#!/usr/bin/env python3
"""Start to the main window mapped, against an empty toolkit window of the same size.

    bench/start-time.py [BUILD_DIR]     (default: build)

Starts a private Xvfb, then ten times each program, and times from the start of the
process to the X server's MapNotify of its first top-level window (read by `xev` on the
root window). No session bus, as on a bare X session. Prints both medians and the ratio
(goal: at most 1.5).
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 10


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


def time_to_map(command, env, measure=False):
    """Seconds from starting `command` to its first window mapped, and that window's size
    when `measure` is set."""
    # Line-buffered, so that each event arrives when it happens.
    watcher = subprocess.Popen(["stdbuf", "-oL", "xev", "-root", "-event", "substructure"],
                               env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                               bufsize=1)
    time.sleep(0.3)  # xev is listening
    start = time.monotonic()
    program = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    window = None
    for line in watcher.stdout:
        if line.startswith("MapNotify"):
            elapsed = time.monotonic() - start
            break
        match = re.search(r"window (0x[0-9a-f]+)", line)
        if match and window is None:
            window = match.group(1)
    else:
        elapsed = float("nan")
    more = watcher.stdout.readline()  # the event's detail line names the window
    match = re.search(r"window (0x[0-9a-f]+)", more)
    if match:
        window = match.group(1)
    size = window_size(window, env) if measure and window else None
    program.terminate()
    program.wait()
    watcher.terminate()
    watcher.wait()
    return elapsed, size


def window_size(window, env):
    out = subprocess.run(["xwininfo", "-id", window], env=env, capture_output=True,
                         text=True).stdout
    width = re.search(r"Width: (\d+)", out)
    height = re.search(r"Height: (\d+)", out)
    return (int(width.group(1)), int(height.group(1))) if width and height else (640, 480)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    app = os.path.join(build, "bin", "pictora")
    empty = os.path.join(build, "bin", "empty_window")
    for needed in ("Xvfb", "xev", "xwininfo"):
        if not shutil.which(needed):
            sys.exit(f"{needed} is not installed")
    server, display = start_server()
    home = tempfile.mkdtemp(prefix="pictora-start-")
    env = {k: v for k, v in os.environ.items()
           if k not in ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                        "XDG_CURRENT_DESKTOP")}
    env.update(DISPLAY=display, HOME=home, XDG_RUNTIME_DIR=home,
               XDG_CONFIG_HOME=home + "/config", XDG_DATA_HOME=home + "/data",
               XDG_CACHE_HOME=home + "/cache")
    try:
        time_to_map([app], env)  # a first run fills the caches of the file system
        _, size = time_to_map([app], env, measure=True)
        width, height = size or (640, 480)
        main_times = [time_to_map([app], env)[0] for _ in range(RUNS)]
        empty_times = [time_to_map([empty, str(width), str(height)], env)[0]
                       for _ in range(RUNS)]
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(home, ignore_errors=True)
    main_median = statistics.median(main_times) * 1000
    empty_median = statistics.median(empty_times) * 1000
    print(f"window {width}x{height}, medians of {RUNS}")
    print(f"main window:  {main_median:.1f} ms")
    print(f"empty window: {empty_median:.1f} ms")
    print(f"ratio:        {main_median / empty_median:.2f} (goal <= 1.5)")


if __name__ == "__main__":
    main()
