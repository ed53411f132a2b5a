"""The Performance page's snapshot: the renderer from the fake client's log, the display modes of
the X display, and the session options and potato mode stored through the page's commands."""
import json
import os

from harness import check


def prepare(ctx):
    logs = os.path.join(ctx.local, "Roblox", "logs")
    os.makedirs(logs, exist_ok=True)
    with open(os.path.join(logs, "0.1_20261214T180000Z_Player_E2E_last.log"), "w", encoding="utf-8") as file:
        file.write("2026-12-14T18:00:00.000Z,0.1,1 [FLog::Graphics] shaders from pack d3d11\n"
                   "2026-12-14T18:00:00.100Z,0.1,1 [FLog::Graphics] resizing main targets to 1600x900\n")


def run(ctx, driver):
    driver.close_release_notes()
    check(driver.goto_page("performance"), "the Performance page opens")
    reply = driver.invoke("perf_get")
    snapshot = reply.get("ok") or {}
    check(snapshot.get("renderer") == "d3d11" and snapshot.get("renderSize") == "1600x900",
          f"the renderer comes from the client's log ({snapshot.get('renderer')}, {snapshot.get('renderSize')})")
    # The test display is an Xvfb screen of 1920 × 1080 whose one mode names no timings.
    check(snapshot.get("currentMode") == [1920, 1080, 0] and snapshot.get("modes") == [[1920, 1080]],
          f"the display's modes are the X display's ({snapshot.get('currentMode')}, {snapshot.get('modes')})")
    check(snapshot.get("hdrSupported") is False and snapshot.get("colourSupported") is False,
          "no HDR and no colour control on this machine")
    shown = driver.wait_for(
        "document.querySelector('[data-panel=\"renderer\"]')?.textContent.includes('rendering at 1600x900')"
        " && document.body.textContent.includes('Now 1920 × 1080.')"
        " && !document.body.textContent.includes('0 Hz')")
    check(bool(shown), "the page shows the renderer and the current display mode, without a rate the display does not name")

    reply = driver.invoke("perf_session", {"priority": "High", "powerBoost": True,
                                           "closeApps": ["a.exe", "a.exe"], "resolution": [1920, 1080]})
    check(reply == {"ok": None}, f"the session options are stored ({reply})")
    with open(os.path.join(ctx.data, "perf.json"), encoding="utf-8") as file:
        stored = json.load(file)
    check(stored["priority"] == "" and stored["powerBoost"] is True and stored["closeApps"] == ["a.exe", "a.exe"]
          and stored["resolution"] == [1920, 1080], f"perf.json holds them ({stored})")
    refused = driver.invoke("perf_session", {"priority": "", "powerBoost": False, "closeApps": [],
                                             "resolution": [1920, 1080, 60]})
    check("error" in refused, f"a mode of three numbers is refused ({refused})")
    check(driver.invoke("perf_hdr", {"on": True}) == {"error": "Windows refused to change HDR on this display."},
          "HDR cannot be switched here")
    check(driver.invoke("perf_colour", {"name": "vivid"}).get("error", "").startswith("This graphics driver"),
          "the colour presets need a driver control")
    check(driver.invoke("perf_session", {"priority": "", "powerBoost": False, "closeApps": [], "resolution": None})
          == {"ok": None}, "the session options are cleared")
    ctx.screenshot("performance-snapshot.png")
    check(driver.goto_page("home"), "back on the home page")
