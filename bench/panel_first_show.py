#!/usr/bin/env python3
"""How long the statistics panel takes to show after its hotkey, as a player sees it.

Usage: xvfb-run -a -s "-screen 0 1920x1080x24" python3 bench/panel_first_show.py [build folder] [runs]
The screen must be 24-bit (its pixels are read four bytes each). The build folder defaults to
build/release. Each run starts the real program on a fresh data folder
with the fake game client running and a stand-in for its window in front (a white X window that the
client owns by _NET_WM_PID, made the active window as a window manager would), once with the
crosshair switched off (the program's default) and once with it on. It waits until the program has
taken in that the game runs, presses the panel's hotkey (Ctrl+Shift+B, through xdotool) three times,
each press once the last has shown or hidden the panel, and gives for each press that shows it how
long after the key press the panel's card was on the screen: the screen's pixels where the panel
goes, read straight from the X server, are mostly the card's dark colour over the white game.
"""
import ctypes
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GAME_X, GAME_Y, GAME_W, GAME_H = 300, 200, 801, 601
PANEL_W, PANEL_H, MARGIN = 280, 420, 16
PANEL_X, PANEL_Y = GAME_X + GAME_W - PANEL_W - MARGIN, GAME_Y + MARGIN
HOTKEY = "ctrl+shift+b"
LIMIT_S = 15

XA_CARDINAL, XA_WINDOW, Z_PIXMAP, ALL_PLANES = 6, 33, 2, 0xFFFFFFFF


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, up to the data pointer and the row length.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class Screen:
    """The X display: the game's stand-in window and readings of the screen's pixels."""

    def __init__(self):
        x = ctypes.cdll.LoadLibrary("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XCreateSimpleWindow.restype = ctypes.c_ulong
        x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                      ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
        for name in ("XMapWindow", "XDestroyWindow"):
            getattr(x, name).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XGetImage.restype = ctypes.POINTER(XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XFree.argtypes = [ctypes.c_void_p]
        self.x = x
        self.display = x.XOpenDisplay(None)
        self.root = x.XDefaultRootWindow(self.display)
        self.game = 0

    def show_game(self, pid):
        self.game = self.x.XCreateSimpleWindow(self.display, self.root, GAME_X, GAME_Y, GAME_W, GAME_H, 0, 0, 0xFFFFFF)
        self.set(self.game, b"_NET_WM_PID", XA_CARDINAL, pid)
        self.x.XMapWindow(self.display, self.game)
        self.set(self.root, b"_NET_ACTIVE_WINDOW", XA_WINDOW, self.game)

    def close_game(self):
        if self.game:
            self.set(self.root, b"_NET_ACTIVE_WINDOW", XA_WINDOW, 0)
            self.x.XDestroyWindow(self.display, self.game)
            self.x.XSync(self.display, 0)
            self.game = 0

    def set(self, window, name, kind, value):
        data = ctypes.c_long(value)
        atom = self.x.XInternAtom(self.display, name, 0)
        self.x.XChangeProperty(self.display, window, atom, kind, 32, 0, ctypes.byref(data), 1)
        self.x.XSync(self.display, 0)

    def dark_share(self):
        """The share of the panel's place on the screen that is dark (the card), not the white game."""
        image = self.x.XGetImage(self.display, self.root, PANEL_X, PANEL_Y, PANEL_W, PANEL_H, ALL_PLANES, Z_PIXMAP)
        if not image:
            return 0.0
        img = image.contents
        dark = 0
        step = 4  # every fourth pixel of every fourth row is plenty
        rows = range(0, img.height, step)
        columns = range(0, img.width, step)
        for row in rows:
            base = row * img.bytes_per_line
            for column in columns:
                at = base + column * 4
                if img.data[at] < 96 and img.data[at + 1] < 96 and img.data[at + 2] < 96:
                    dark += 1
        self.x.XFree(img.data)
        self.x.XFree(image)
        return dark / (len(rows) * len(columns))


def panel_mapped():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Vask panel$"],
                           capture_output=True, text=True).stdout.split()
    return bool(found)


def wait_until(test, limit):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        value = test()
        if value:
            return value
        time.sleep(0.01)
    return None


def press_and_time(screen, showing):
    """Presses the hotkey; the seconds until the card shows (or has gone), None past the limit."""
    started = time.monotonic()
    subprocess.run(["xdotool", "key", HOTKEY], capture_output=True)
    if showing:
        done = wait_until(lambda: screen.dark_share() > 0.6, LIMIT_S)
    else:
        done = wait_until(lambda: screen.dark_share() < 0.05, LIMIT_S)
    return time.monotonic() - started if done else None


def one_run(vask, tools, screen, crosshair):
    root = tempfile.mkdtemp(prefix="vask-panel-")
    local = os.path.join(root, "local")
    client_folder = os.path.join(local, "Roblox", "Versions", "version-bench")
    os.makedirs(client_folder)
    shutil.copy(os.path.join(tools, "fake_game_client"), os.path.join(client_folder, "RobloxPlayerBeta.exe"))
    data = os.path.join(root, "appdata", "Vask")
    os.makedirs(data)
    with open(os.path.join(data, "overlay.json"), "w") as file:
        file.write('{"enabled": %s, "crosshair": null, "saved": [], "hotkey": "Ctrl+Shift+B", "notes": ""}'
                   % ("true" if crosshair else "false"))
    runtime = os.path.join(root, "runtime")
    os.makedirs(runtime, mode=0o700)
    env = dict(os.environ, APPDATA=os.path.join(root, "appdata"), LOCALAPPDATA=local,
               **{"ProgramFiles(x86)": os.path.join(root, "program-files")},
               XDG_CONFIG_HOME=os.path.join(root, "config"), XDG_DATA_HOME=os.path.join(root, "data"),
               XDG_RUNTIME_DIR=runtime)
    client = subprocess.Popen([os.path.join(client_folder, "RobloxPlayerBeta.exe")], cwd=client_folder, env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    program = subprocess.Popen([vask], cwd=root, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    times = []
    try:
        wait_until(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Vask$"],
                                          capture_output=True).returncode == 0, 30)
        screen.show_game(client.pid)
        # The watcher sees the client within 2 s and wakes the overlay, whose next figure pass takes
        # the game in; with the crosshair on, the crosshair shows then.
        time.sleep(8)
        for press in range(3):
            showing = press % 2 == 0
            took = press_and_time(screen, showing)
            if showing:
                times.append(took)
            # A press while the panel's state is still changing would count for the next.
            time.sleep(0.5)
    finally:
        screen.close_game()
        program.send_signal(signal.SIGTERM)
        try:
            program.wait(10)
        except subprocess.TimeoutExpired:
            program.kill()
        client.send_signal(signal.SIGTERM)
        client.wait(10)
        shutil.rmtree(root, ignore_errors=True)
    return times


def shown(values):
    return ", ".join("over %d s" % LIMIT_S if value is None else "%.2f s" % value for value in values)


def main():
    build = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(ROOT, "build", "release")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    vask = os.path.join(build, "src", "vask") if os.path.exists(os.path.join(build, "src", "vask")) else os.path.join(build, "vask")
    tools = os.path.join(build, "tools")
    screen = Screen()
    print("load average before:", os.getloadavg())
    for crosshair in (False, True):
        firsts, seconds = [], []
        for _ in range(runs):
            first, second = (one_run(vask, tools, screen, crosshair) + [None, None])[:2]
            firsts.append(first)
            seconds.append(second)
        label = "crosshair on" if crosshair else "crosshair off"
        print(f"{label}: first press {shown(firsts)}")
        print(f"{label}: later press {shown(seconds)}")
        known = [value for value in firsts if value is not None]
        if known:
            print(f"{label}: first press median {statistics.median(known):.2f} s, worst {max(known):.2f} s")
    print("load average after:", os.getloadavg())


main()
