#!/usr/bin/env python3
"""CPU used by the program at rest on every page and while a toast shows, beside the minimal page.

Usage (under a display): xvfb-run -a python3 bench/idle_cpu.py [build folder] [runs] [case]
                                        [--full-home AUTOMATION_BUILD]
The build folder defaults to build/release. Each figure is the user and system time of the program
and all its processes (web and network processes included) over a window of wall time, as a
percentage of one core: the median of `runs` starts. With `case`, only the cases whose names hold
that text are measured. "At rest" is measured once the page has settled with whatever it shows then
(with no game client installed and most commands of the pages not built yet, that includes their
placeholders). "Hidden" is the home page with its window taken off the screen as a minimise does
(xdotool windowunmap: without a window manager, the toolkit takes an unmap it did not ask for for a
minimise). The toast is the one a failed start of a game shows: the search field is clicked, a place
ID typed and Enter pressed, with xdotool.

"Home with a game running" has a game process present (tools/fake_game_client installed as the
client and started beside the program, logging its session and a line every second), a play
history of HISTORY_SESSIONS sessions and OLD_LOGS earlier logs of the client. It is measured over
GAME_WINDOW_S, which takes in the home page's own refresh and several passes of the ping thread;
the ping program that thread starts is not counted (it is no process of the program's own tree
while the figures are read). "Home with a history" is the same without the game process: what the
page itself costs with that history shown, so that the difference is what a running game adds.
Its pictures point at a closed port and its chart row holds one game, so it shows placeholders.

With "--full-home AUTOMATION_BUILD", "home full" is measured as well: that build (cmake --preset
automation) started on Home with the history and the pictures and charts of the fake platform
service that the start-up bench uses (FULL_HOME_GAMES games with their pictures, FULL_HOME_SESSIONS
sessions), over FULL_HOME_WINDOW_S once every picture has come.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

from programs import (Started, cpu_seconds, descendants, fake_web_service, full_home_environment, paths,
                      quiet_environment, scratch_folder)

PAGES = ["home", "mods", "performance", "overlay", "account", "settings"]
# Long enough for the start-up work to be over even on a busy machine.
SETTLE_S = 8.0
REST_WINDOW_S = 10.0
# The toast stays four seconds; the window covers its entrance and most of its stay.
TOAST_WINDOW_S = 3.5
# Where the search field of the main window lies, in window coordinates.
SEARCH_FIELD = (420, 36)
FLOOR_NAME = "minimal WebKitGTK page"
HISTORY_SESSIONS = 3000
# About a week of the client's logs.
OLD_LOGS = 100
OLD_LOG_BYTES = 2_000_000
# A minute: it takes in the home page's reload whether that comes every 30 s or, while a game runs,
# every 60 s, so both are counted at their share.
GAME_WINDOW_S = 60.0
# Home full fetches its pictures from the fake service first; its window takes in three turns of
# the carousel, whose change of slide is the costliest moment of each.
FULL_HOME_SETTLE_S = 10.0
FULL_HOME_WINDOW_S = 21.0
# Goals, in percent of one core.
REST_GOAL = 2.0
HIDDEN_GOAL = 1.0
ANIMATION_GOAL = 25.0


def percent_over(process, seconds):
    return percents_over(process, seconds)[0]


def percents_over(process, seconds):
    """The whole program's share of a core, and that of its own process without the web views'."""
    pids = descendants(process.pid)
    before, own_before = cpu_seconds(pids), cpu_seconds([process.pid])
    started = time.perf_counter()
    time.sleep(seconds)
    elapsed = time.perf_counter() - started
    return (cpu_seconds(pids) - before) / elapsed * 100, (cpu_seconds([process.pid]) - own_before) / elapsed * 100


def at_rest(command, env):
    with Started(command, env) as program:
        time.sleep(SETTLE_S)
        return percent_over(program.process, REST_WINDOW_S)


def fake_client_program(build):
    """The stand-in for the game client: the release build's, else the test build's."""
    for folder in (build, os.path.join(os.path.dirname(__file__), "..", "build", "test")):
        program = os.path.join(folder, "tools", "fake_game_client")
        if os.path.exists(program):
            return program
    raise RuntimeError("no tools/fake_game_client: build it first (cmake --build --preset release --target fake_game_client)")


def write_fresh_caches(data, universes):
    """Caches of the game platform's data that stay fresh for the whole benchmark (a time stamp a
    day ahead counts as fresh), so the pages ask nothing of the platform; pictures point at a
    closed port of this machine."""
    fetched = int(time.time()) + 86400
    picture = "https://127.0.0.1:9/picture.png"
    games = {str(universe): {"universeId": universe, "rootPlaceId": universe + 1, "name": f"Game {universe}",
                             "creator": "Maker", "description": "", "icon": picture, "banner": picture,
                             "fetched": fetched} for universe in universes}
    caches = {
        "games.json": games,
        "profile.json": {"userId": 1284561, "name": "player", "displayName": "Player", "verified": False,
                         "avatar": picture, "friends": 1, "followers": 2, "following": 3, "fetched": fetched},
        "discover.json": {"fetched": fetched, "rows": [{"id": "top-trending", "title": "Trending", "games": [
            {"universeId": universes[0], "placeId": 1, "name": "Game", "icon": picture, "players": 5, "rating": 90}]}]},
    }
    for name, content in caches.items():
        with open(os.path.join(data, name), "w") as file:
            file.write(json.dumps(content, indent=2))


def game_environment(build):
    """A data folder with a play history, earlier client logs and the fake client installed."""
    env = quiet_environment(notes_seen=True)
    data = os.path.join(env["APPDATA"], "Vask")
    start = 1_600_000_000
    history = [
        {"jobId": f"bench-{i:08d}-5b1e-4c7d-9a3f-2e8b6d0c4a17", "placeId": 9920431 + i % 40, "universeId": 4823110 + i % 40,
         "serverIp": f"10.0.{i % 250}.17", "userId": 1284561, "start": start + i * 3600, "end": start + i * 3600 + 1800}
        for i in range(HISTORY_SESSIONS)
    ]
    with open(os.path.join(data, "history.json"), "w") as file:
        file.write(json.dumps(history, indent=2))
    write_fresh_caches(data, sorted({entry["universeId"] for entry in history} | set(range(5100231, 5100238))))
    logs = os.path.join(env["LOCALAPPDATA"], "Roblox", "logs")
    subprocess.run([os.path.join(build, "bench", "history_scan"), "generate", logs, str(OLD_LOGS), str(OLD_LOG_BYTES)],
                   check=True)
    client = os.path.join(env["LOCALAPPDATA"], "Roblox", "Versions", "version-bench", "RobloxPlayerBeta.exe")
    os.makedirs(os.path.dirname(client))
    shutil.copy(fake_client_program(build), client)
    return env, client


def at_rest_with_history(vask, client, env, game_running):
    """Home over the play history, with or without a game process beside the program: the whole
    program, and its own process alone (where the history is scanned and the ping thread runs)."""
    game = None
    if game_running:
        game_env = dict(env, VASK_FAKE_CLIENT_LIFETIME="600",
                        VASK_FAKE_CLIENT_SESSION=json.dumps({"jobId": "bench-live", "serverIp": "127.0.0.1"}))
        game = subprocess.Popen([client, "roblox://experiences/start?placeId=920"], env=game_env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        with Started([vask, "--page", "home"], env) as program:
            time.sleep(SETTLE_S)
            return percents_over(program.process, GAME_WINDOW_S)
    finally:
        if game:
            game.terminate()
            game.wait()


def full_home_at_rest(vask, env):
    """Home full, turning its carousel: the whole program, and its own process alone."""
    with Started([vask, "--page", "home"], env) as program:
        time.sleep(FULL_HOME_SETTLE_S)
        return percents_over(program.process, FULL_HOME_WINDOW_S)


def xdotool(*args):
    return subprocess.run(["xdotool", *args], check=True, capture_output=True, text=True).stdout


def while_hidden(vask, env):
    with Started([vask, "--page", "home"], env) as program:
        time.sleep(SETTLE_S)
        window = xdotool("search", "--sync", "--onlyvisible", "--pid", str(program.process.pid), "--name", "^Vask$").split()[0]
        xdotool("windowunmap", window)
        time.sleep(2.0)  # what the unmap itself sets off ends first
        return percent_over(program.process, REST_WINDOW_S)


def during_toast(vask, page, env):
    with Started([vask, "--page", page], env) as program:
        time.sleep(SETTLE_S)
        window = xdotool("search", "--sync", "--onlyvisible", "--pid", str(program.process.pid), "--name", "^Vask$").split()[0]
        geometry = dict(
            line.strip().split(": ", 1) for line in xdotool("getwindowgeometry", window).splitlines()[1:]
        )
        left, top = (int(value) for value in geometry["Position"].split()[0].split(","))
        xdotool("mousemove", str(left + SEARCH_FIELD[0]), str(top + SEARCH_FIELD[1]), "click", "1")
        xdotool("type", "--delay", "20", "123")
        time.sleep(0.5)  # the field's own transitions end first
        xdotool("key", "Return")
        return percent_over(program.process, TOAST_WINDOW_S)


def main():
    arguments = sys.argv[1:]
    automation_build = None
    if "--full-home" in arguments:
        at = arguments.index("--full-home")
        automation_build = arguments[at + 1]
        del arguments[at:at + 2]
    build = arguments[0] if arguments else "build/release"
    runs = int(arguments[1]) if len(arguments) > 1 else 3
    vask, floor = paths(build)
    env = quiet_environment(notes_seen=True)
    cases = [(FLOOR_NAME, lambda: at_rest([floor], env))]
    cases += [(f"{page} at rest", lambda page=page: at_rest([vask, "--page", page], env)) for page in PAGES]
    cases += [("home hidden", lambda: while_hidden(vask, env))]
    cases += [(f"toast over {page}", lambda page=page: during_toast(vask, page, env)) for page in ("home", "settings")]
    game_env, client = game_environment(build)
    for name, game_running in (("home with a history", False), ("home with a game running", True)):
        def measure(game_running=game_running, name=name):
            whole, own = at_rest_with_history(vask, client, game_env, game_running)
            return {name: whole, f"{name}, its own process": own}
        cases.append((name, measure))
    service = None
    if automation_build:
        service, service_env = fake_web_service(automation_build, scratch_folder("vask-bench-service-"))
        automation_vask = paths(automation_build)[0]

        def measure_full_home():
            whole, own = full_home_at_rest(automation_vask, full_home_environment(service_env))
            return {"home full": whole, "home full, its own process": own}
        cases.append(("home full", measure_full_home))
    if len(arguments) > 2:
        cases = [(name, measure) for name, measure in cases if arguments[2] in name]
    figures = {}
    # Rounds rather than one case after another, so a burst of load elsewhere on the machine
    # spreads over all cases instead of spoiling one.
    try:
        for _ in range(runs):
            for name, measure in cases:
                measured = measure()
                for key, value in (measured if isinstance(measured, dict) else {name: measured}).items():
                    figures.setdefault(key, []).append(value)
    finally:
        if service:
            service.stdin.close()
            service.wait()
    with open("/proc/loadavg") as file:
        load = file.read().split()[:3]
    print(f"runs: {runs} each, medians in % of one core (load average {' '.join(load)})")
    for name, values in figures.items():
        spread = ", ".join(f"{value:.1f}" for value in values)
        if name == FLOOR_NAME:
            note = "the floor of the stack"
        else:
            goal = ANIMATION_GOAL if name.startswith("toast") else HIDDEN_GOAL if name.endswith("hidden") else REST_GOAL
            note = f"goal <= {goal:g} %"
        print(f"{name:40} {statistics.median(values):6.1f} %   (runs: {spread}; {note})")


if __name__ == "__main__":
    main()
