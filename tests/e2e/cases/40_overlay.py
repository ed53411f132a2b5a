"""The overlay over a game window: a stand-in window owned by a running fake client is made the
active window (no window manager runs under Xvfb, so the case sets the hint one would set); the
crosshair window is shown centred over it, hidden when it is no longer active, the panel follows
the hotkey, the crosshair gets its page when it first shows and the panel its page once the game
runs, before its hotkey, and the panel's page, and only it, receives the figures while it shows."""
import os
import re
import signal
import subprocess
import time

from game_window import GAME_H, GAME_W, GAME_X, GAME_Y, StandIn, in_window, panel_figures, shown_at
from harness import check, wait_until

# The crosshair window is 200 by 200 and the panel 280 wide.
CROSSHAIR_AT = ((GAME_X + GAME_X + GAME_W - 200) // 2, (GAME_Y + GAME_Y + GAME_H - 200) // 2)
PANEL_AT = (GAME_X + GAME_W - 280 - 16, GAME_Y + 16)

def client_cap(ctx):
    """The frame-rate cap the client's settings file holds now, as the panel should show it."""
    try:
        with open(os.path.join(ctx.local, "Roblox", "GlobalBasicSettings_13.xml"), encoding="utf-8") as file:
            found = re.search(r'name="FramerateCap">\s*\+?(\d+)\s*<', file.read())
    except OSError:
        return None
    return int(found.group(1)) if found else None


# Arms 60 px long and 6 thick, no outline: far beyond a small crosshair's.
LARGE_RED = {"shape": "cross", "size": 60, "thickness": 6, "gap": 4, "color": "#ff0000", "outline": 0, "dot": False,
             "dotSize": 2, "opacity": 100, "imageSize": 48}
RED, GREEN = 0, 1


def crosshair_pixels():
    """The screen's pixels where the crosshair window shows, as RGB bytes (the stand-in under it is black)."""
    x, y = CROSSHAIR_AT
    return subprocess.run(["import", "-window", "root", "-crop", f"200x200+{x}+{y}", "-depth", "8", "rgb:-"],
                          capture_output=True).stdout


def coloured(pixels, channel):
    """How many pixels are clearly of that colour (red or green) and of no other."""
    count = 0
    for at in range(0, len(pixels) - 2, 3):
        rgb = pixels[at:at + 3]
        if rgb[channel] > 200 and all(value < 80 for index, value in enumerate(rgb) if index != channel):
            count += 1
    return count


def run(ctx, driver):
    client = subprocess.Popen([os.path.join(ctx.client_folder, "RobloxPlayerBeta.exe")], cwd=ctx.client_folder,
                              env=dict(ctx.env, VASK_FAKE_CLIENT_RECORD=os.path.join(ctx.root, "overlay-client.json")))
    ctx.on_cleanup(lambda: (client.send_signal(signal.SIGTERM), client.wait(10)))
    stand_in = StandIn(client.pid)
    before = driver.invoke("overlay_get").get("ok") or {}
    try:
        reply = driver.invoke("overlay_set", {"overlay": {"enabled": True, "crosshair": LARGE_RED}})
        check(reply.get("ok", {}).get("enabled") is True, f"the crosshair is switched on ({reply})")
        stand_in.activate(True)
        # Switching it on wakes the overlay; its own look at the client comes within 10 s.
        position = wait_until(lambda: shown_at("Vask crosshair"), 12)
        shown = time.monotonic()
        check(position == CROSSHAIR_AT, f"the crosshair shows centred over the game ({position}, {CROSSHAIR_AT})")
        # Its page comes with that first show, and draws the crosshair there.
        drawn = wait_until(lambda: coloured(crosshair_pixels(), RED) > 0, 10)
        check(drawn, f"the crosshair is drawn at its first show ({time.monotonic() - shown:.2f} s after it showed)")
        check(shown_at("Vask panel") is None, "the panel stays hidden until its hotkey")
        # Made while hidden, once the game runs: the hotkey's first press shows it drawn, rather
        # than loading it then.
        ready = in_window(driver, "panel", "arguments[0](document.readyState)")
        check(ready == "complete", f"the panel's page is loaded before its hotkey is pressed ({ready})")

        subprocess.run(["xdotool", "key", "ctrl+shift+b"], capture_output=True)
        position = wait_until(lambda: shown_at("Vask panel"), 5)
        check(position == PANEL_AT, f"the hotkey shows the panel in the game's corner ({position}, {PANEL_AT})")

        # Shown, each overlay window has its page: the embedded page with its view, and its label.
        addresses = {label: in_window(driver, label, "arguments[0](location.href)") for label in ("crosshair", "panel")}
        check(addresses == {"crosshair": "vask://localhost/index.html?view=crosshair",
                            "panel": "vask://localhost/index.html?view=panel"}, f"the overlay windows' pages {addresses}")

        # The panel's own page hears the figures while it shows, with the fake client counted as
        # the game; the main window's page, which has no use for them, hears none.
        driver.sync("""window.__mainStats = 0;
window.__VASK__.listen("overlay-stats", () => { window.__mainStats += 1; });""")
        stats = panel_figures(driver)
        check(isinstance(stats, dict) and stats.get("playing") is True and 0 <= stats.get("cpu", -1) <= 100
              and stats.get("ramTotal", 0) > 0, f"the shown panel receives overlay-stats ({stats})")
        check(isinstance(stats, dict) and stats.get("fpsCap") == client_cap(ctx),
              f"the figures hold the client's frame-rate cap ({client_cap(ctx)})")
        heard = driver.sync("return window.__mainStats")
        check(heard == 0, f"the main window is not sent the panel's figures ({heard})")

        stand_in.activate(False)
        gone = wait_until(lambda: shown_at("Vask crosshair") is None and shown_at("Vask panel") is None, 5)
        check(gone, "both hide when the game is no longer the active window")

        # Shown again, the crosshair is drawn anew at every change: a large red one made small and
        # green leaves none of its red arms behind on the transparent window.
        driver.invoke("overlay_set", {"overlay": {"enabled": True, "crosshair": LARGE_RED}})
        stand_in.activate(True)
        check(wait_until(lambda: shown_at("Vask crosshair"), 12) == CROSSHAIR_AT, "the crosshair shows again")
        check(wait_until(lambda: coloured(crosshair_pixels(), RED) > 0, 10),
              "the large red crosshair is drawn")
        driver.invoke("overlay_set", {"overlay": {"enabled": True, "crosshair": dict(LARGE_RED, size=6, color="#00ff00")}})
        check(wait_until(lambda: coloured(crosshair_pixels(), GREEN) > 0, 10), "the small green crosshair is drawn")
        # A drawing laid over the last one would keep the red arms for good; a redrawn one loses them.
        left = wait_until(lambda: coloured(crosshair_pixels(), RED) == 0, 3)
        check(left, f"nothing of the red crosshair is left ({coloured(crosshair_pixels(), RED)} red pixels)")
    finally:
        subprocess.run(["xdotool", "key", "ctrl+shift+b"], capture_output=True)
        driver.invoke("overlay_set", {"overlay": {"enabled": False, "crosshair": before.get("crosshair")}})
        stand_in.close()
        client.send_signal(signal.SIGTERM)
        client.wait(10)
