"""The overlay over a game window: a stand-in window owned by a running fake client is made the
active window (no window manager runs under Xvfb, so the case sets the hint one would set); the
crosshair window is shown centred over it, hidden when it is no longer active, the panel follows
the hotkey, and the panel's page receives the figures."""
import ctypes
import os
import re
import signal
import subprocess
import time

from harness import check, wait_until

# The stand-in's client area; the crosshair window is 200 by 200 and the panel 280 wide.
GAME_X, GAME_Y, GAME_W, GAME_H = 300, 200, 801, 601
CROSSHAIR_AT = ((GAME_X + GAME_X + GAME_W - 200) // 2, (GAME_Y + GAME_Y + GAME_H - 200) // 2)
PANEL_AT = (GAME_X + GAME_W - 280 - 16, GAME_Y + 16)

XA_CARDINAL, XA_WINDOW = 6, 33


class StandIn:
    """A plain X window whose _NET_WM_PID names a process, made active through _NET_ACTIVE_WINDOW."""

    def __init__(self, pid):
        x = ctypes.cdll.LoadLibrary("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XCreateSimpleWindow.restype = ctypes.c_ulong
        x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                          ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                                      ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
        for name in ("XMapWindow", "XDestroyWindow"):
            getattr(x, name).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x = x
        self.display = x.XOpenDisplay(None)
        self.root = x.XDefaultRootWindow(self.display)
        self.window = x.XCreateSimpleWindow(self.display, self.root, GAME_X, GAME_Y, GAME_W, GAME_H, 0, 0, 0)
        self.set(self.window, b"_NET_WM_PID", XA_CARDINAL, pid)
        x.XMapWindow(self.display, self.window)
        x.XSync(self.display, 0)

    def set(self, window, name, kind, value):
        # Xlib takes 32-bit properties as C longs.
        data = ctypes.c_long(value)
        atom = self.x.XInternAtom(self.display, name, 0)
        self.x.XChangeProperty(self.display, window, atom, kind, 32, 0, ctypes.byref(data), 1)
        self.x.XSync(self.display, 0)

    def activate(self, active):
        self.set(self.root, b"_NET_ACTIVE_WINDOW", XA_WINDOW, self.window if active else 0)

    def close(self):
        self.activate(False)
        self.x.XDestroyWindow(self.display, self.window)
        self.x.XCloseDisplay(self.display)


def shown_at(title):
    """The screen position of the shown window of that title, or None while it is hidden."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                           capture_output=True, text=True).stdout.split()
    if not found:
        return None
    shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", found[0]],
                           capture_output=True, text=True).stdout.split()
    geometry = dict(line.split("=") for line in shell)
    return int(geometry["X"]), int(geometry["Y"])


def client_cap(ctx):
    """The frame-rate cap the client's settings file holds now, as the panel should show it."""
    try:
        with open(os.path.join(ctx.local, "Roblox", "GlobalBasicSettings_13.xml"), encoding="utf-8") as file:
            found = re.search(r'name="FramerateCap">\s*\+?(\d+)\s*<', file.read())
    except OSError:
        return None
    return int(found.group(1)) if found else None


def run(ctx, driver):
    client = subprocess.Popen([os.path.join(ctx.client_folder, "RobloxPlayerBeta.exe")], cwd=ctx.client_folder,
                              env=dict(ctx.env, VASK_FAKE_CLIENT_RECORD=os.path.join(ctx.root, "overlay-client.json")))
    ctx.on_cleanup(lambda: (client.send_signal(signal.SIGTERM), client.wait(10)))
    stand_in = StandIn(client.pid)
    try:
        reply = driver.invoke("overlay_set", {"overlay": {"enabled": True}})
        check(reply.get("ok", {}).get("enabled") is True, f"the crosshair is switched on ({reply})")
        stand_in.activate(True)
        # Switching it on wakes the overlay; its own look at the client comes within 10 s.
        position = wait_until(lambda: shown_at("Vask crosshair"), 12)
        check(position == CROSSHAIR_AT, f"the crosshair shows centred over the game ({position}, {CROSSHAIR_AT})")
        check(shown_at("Vask panel") is None, "the panel stays hidden until its hotkey")

        subprocess.run(["xdotool", "key", "ctrl+shift+b"], capture_output=True)
        position = wait_until(lambda: shown_at("Vask panel"), 5)
        check(position == PANEL_AT, f"the hotkey shows the panel in the game's corner ({position}, {PANEL_AT})")

        stand_in.activate(False)
        gone = wait_until(lambda: shown_at("Vask crosshair") is None and shown_at("Vask panel") is None, 5)
        check(gone, "both hide when the game is no longer the active window")

        # The panel's own page hears the figures, with the fake client counted as the game. With
        # neither window showing, the overlay thread looks again within 5 s.
        handles = driver.s("GET", "/window/handles")
        main_handle = driver.s("GET", "/window")
        stats = None
        for handle in handles:
            driver.s("POST", "/window", {"handle": handle})
            if driver.sync("return window.__VASK__.label") == "panel":
                stats = driver.run("""
const done = arguments[0];
const stop = window.__VASK__.listen("overlay-stats", (payload) => { stop(); done(payload); });
setTimeout(() => { stop(); done(null); }, 7000);
""")
        driver.s("POST", "/window", {"handle": main_handle})
        check(isinstance(stats, dict) and stats.get("playing") is True and 0 <= stats.get("cpu", -1) <= 100
              and stats.get("ramTotal", 0) > 0, f"the panel receives overlay-stats ({stats})")
        check(isinstance(stats, dict) and stats.get("fpsCap") == client_cap(ctx),
              f"the figures hold the client's frame-rate cap ({client_cap(ctx)})")
    finally:
        subprocess.run(["xdotool", "key", "ctrl+shift+b"], capture_output=True)
        driver.invoke("overlay_set", {"overlay": {"enabled": False}})
        stand_in.close()
        client.send_signal(signal.SIGTERM)
        client.wait(10)
