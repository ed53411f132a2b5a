"""The Performance page's snapshot: the renderer from the fake client's log, the display modes of
the X display, the applications it offers to close (a program of the user's menu, never Wine's
services), and the session options and potato mode stored through the page's commands; without a
power service the power boost shows as unavailable and cannot be switched on."""
import json
import os
import shutil
import signal
import subprocess

from harness import check, wait_until

NATIVE = "VaskE2ENotes"
WINE_SERVICE = "services.exe"
started = []


def prepare(ctx):
    # The user's application menu: a native program, and Wine's own entry for one of its services.
    # The desktop passes over an entry whose program is not installed: the native one is named by
    # the path it is started from (`start_named`).
    data_home = os.path.join(ctx.root, "data-home")
    ctx.env["XDG_DATA_HOME"] = data_home
    write_entry(os.path.join(data_home, "applications"), "vask-e2e-notes.desktop",
                f"[Desktop Entry]\nType=Application\nName=Notes\nExec={os.path.join(ctx.root, 'apps', NATIVE)} %F\n")
    write_entry(os.path.join(data_home, "applications", "wine", "Programs"), "services.desktop",
                "[Desktop Entry]\nType=Application\nName=Services\n"
                "Exec=env WINEPREFIX=\"/nowhere\" wine C:\\\\windows\\\\system32\\\\services.exe\n"
                "StartupWMClass=services.exe\n")
    logs = os.path.join(ctx.local, "Roblox", "logs")
    os.makedirs(logs, exist_ok=True)
    with open(os.path.join(logs, "0.1_20261214T180000Z_Player_E2E_last.log"), "w", encoding="utf-8") as file:
        file.write("2026-12-14T18:00:00.000Z,0.1,1 [FLog::Graphics] shaders from pack d3d11\n"
                   "2026-12-14T18:00:00.100Z,0.1,1 [FLog::Graphics] resizing main targets to 1600x900\n")


def power_service_answers():
    """Whether this machine's power-profiles daemon answers, as the program asks it."""
    for program in ("/usr/bin/powerprofilesctl", "/bin/powerprofilesctl"):
        if os.access(program, os.X_OK):
            try:
                return subprocess.run([program, "get"], capture_output=True, timeout=10).returncode == 0
            except (OSError, subprocess.TimeoutExpired):
                return False
    return False


def check_power_boost_unavailable(ctx, driver, snapshot):
    check(snapshot.get("powerSupported") is False, "without power-profiles-daemon the power boost is unavailable")
    refused = driver.invoke("perf_session", {"priority": "", "powerBoost": True, "closeApps": [], "resolution": None})
    check(refused == {"error": "Power boost needs power-profiles-daemon, which isn't running on this computer."},
          f"switching the power boost on is refused with the reason ({refused})")
    with open(os.path.join(ctx.data, "perf.json"), encoding="utf-8") as file:
        check(json.load(file)["powerBoost"] is False, "and nothing of it is stored")
    row = '[data-row="Best performance power mode"]'
    shown = driver.wait_for(f"document.querySelector({json.dumps(row)})?.textContent"
                            ".includes('Needs power-profiles-daemon, which isn\\'t running on this computer.')"
                            f" && document.querySelector({json.dumps(row + ' [role=switch]')})?.disabled")
    check(bool(shown), "the page shows the power boost unavailable, its switch disabled")
    driver.sync(f"document.querySelector({json.dumps(row)}).scrollIntoView({{block: 'center'}}); return true;")
    ctx.screenshot("performance-power-unavailable.png")
    driver.sync("document.querySelector('main')?.scrollTo(0, 0); return true;")


def write_entry(folder, name, text):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "w", encoding="utf-8") as file:
        file.write(text)


def start_named(ctx, name):
    """A copy of sleep that the process list names so."""
    folder = os.path.join(ctx.root, "apps")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    shutil.copy("/bin/sleep", path)
    process = subprocess.Popen([path, "120"])
    started.append(process)
    return process


def offered_apps(driver):
    return (driver.invoke("perf_get").get("ok") or {}).get("apps") or []


def run_apps(ctx, driver):
    apps = wait_until(lambda: NATIVE in offered_apps(driver) and offered_apps(driver), 10)
    check(NATIVE in (apps or []), f"a program of the user's menu is offered ({apps})")
    check(WINE_SERVICE not in (apps or []), "Wine's service is not, though a menu entry names it")
    check(not any(name.lower() in ("vask", "robloxplayerbeta.exe") for name in (apps or [])),
          "neither Vask nor the game is offered")
    # The page lists them from the moment it opens.
    driver.sync("const b = [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === 'Choose');"
                " if (b) b.click(); return true;")
    shown = driver.wait_for(f"document.querySelector('[data-offered-app=\"{NATIVE}\"]') !== null"
                            f" && document.querySelector('[data-offered-app=\"{WINE_SERVICE}\"]') === null")
    check(bool(shown), "the page's picker offers the program and not the service")
    driver.sync(f"document.querySelector('[data-offered-app=\"{NATIVE}\"]')?.scrollIntoView({{block: 'center'}});"
                " return true;")
    ctx.screenshot("performance-apps-to-close.png")
    driver.sync("const b = [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === 'Choose');"
                " if (b) b.click(); return true;")
    for process in started:
        process.send_signal(signal.SIGTERM)
        process.wait(10)


def run(ctx, driver):
    driver.close_release_notes()
    start_named(ctx, NATIVE)
    start_named(ctx, WINE_SERVICE)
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
    run_apps(ctx, driver)
    shown = driver.wait_for(
        "document.querySelector('[data-panel=\"renderer\"]')?.textContent.includes('rendering at 1600x900')"
        " && document.body.textContent.includes('Now 1920 × 1080.')"
        " && !document.body.textContent.includes('0 Hz')")
    check(bool(shown), "the page shows the renderer and the current display mode, without a rate the display does not name")

    reply = driver.invoke("perf_session", {"priority": "High", "powerBoost": False,
                                           "closeApps": ["a.exe", "a.exe"], "resolution": [1920, 1080]})
    check(reply == {"ok": None}, f"the session options are stored ({reply})")
    with open(os.path.join(ctx.data, "perf.json"), encoding="utf-8") as file:
        stored = json.load(file)
    check(stored["priority"] == "" and stored["powerBoost"] is False and stored["closeApps"] == ["a.exe", "a.exe"]
          and stored["resolution"] == [1920, 1080], f"perf.json holds them ({stored})")
    if power_service_answers():
        print("skip the power boost's unavailable state: this machine runs a power-profiles daemon", flush=True)
    else:
        check_power_boost_unavailable(ctx, driver, snapshot)
    refused = driver.invoke("perf_session", {"priority": "", "powerBoost": False, "closeApps": [],
                                             "resolution": [1920, 1080, 60]})
    check("error" in refused, f"a mode of three numbers is refused ({refused})")
    check(driver.invoke("perf_hdr", {"on": True}) == {"error": "HDR can't be switched on this desktop."},
          "HDR cannot be switched here")
    check(driver.invoke("perf_colour", {"name": "vivid"}).get("error", "").startswith("This graphics driver"),
          "the colour presets need a driver control")
    check(driver.invoke("perf_session", {"priority": "", "powerBoost": False, "closeApps": [], "resolution": None})
          == {"ok": None}, "the session options are cleared")
    ctx.screenshot("performance-snapshot.png")
    check(driver.goto_page("home"), "back on the home page")


def cleanup(ctx):
    for process in started:
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            process.wait(10)
