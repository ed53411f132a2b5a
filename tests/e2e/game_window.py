"""A stand-in for the game client's window under Xvfb, where no window manager runs: a plain X
window owned (by its _NET_WM_PID) by a running fake client, made the active window through the
hint a window manager would set; and where the program's own windows show."""
import ctypes
import subprocess

# The stand-in's client area.
GAME_X, GAME_Y, GAME_W, GAME_H = 300, 200, 801, 601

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


def in_window(driver, label, script):
    """Runs an asynchronous script (its callback is arguments[0]) in the page of the window of
    that label and gives its result, or None when there is no such window."""
    # An overlay window's page loads when the window first shows.
    driver.wait_for_windows()
    main_handle = driver.s("GET", "/window")
    result = None
    try:
        for handle in driver.s("GET", "/window/handles"):
            driver.s("POST", "/window", {"handle": handle})
            if driver.sync("return window.__VASK__.label") == label:
                result = driver.run(script, timeout=30)
                break
    finally:
        driver.s("POST", "/window", {"handle": main_handle})
    return result


def panel_figures(driver, wanted="true", limit_ms=5000):
    """The first "overlay-stats" the panel's page hears for which `wanted` (a script expression of
    `payload`) holds, or None after limit_ms."""
    return in_window(driver, "panel", f"""
const done = arguments[0];
const stop = window.__VASK__.listen("overlay-stats", (payload) => {{
  if ({wanted}) {{ stop(); done(payload); }}
}});
setTimeout(() => {{ stop(); done(null); }}, {limit_ms});
""")
