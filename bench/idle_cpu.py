#!/usr/bin/env python3
"""CPU used by the program at rest on every page and while a toast shows, beside the minimal page.

Usage (under a display): xvfb-run -a python3 bench/idle_cpu.py [build folder] [runs]
The build folder defaults to build/release. Each figure is the user and system time of the program
and all its processes (web and network processes included) over a window of wall time, as a
percentage of one core: the median of `runs` starts. "At rest" is measured once the page has
settled with whatever it shows then (with no game client installed and most commands of the pages
not built yet, that includes their placeholders). "Hidden" is the home page with its window taken off
the screen as a minimise does (xdotool windowunmap: without a window manager, the toolkit takes an
unmap it did not ask for for a minimise). The toast is the one a failed start of a game
shows: the search field is clicked, a place ID typed and Enter pressed, with xdotool.
"""
import statistics
import subprocess
import sys
import time

from programs import Started, cpu_seconds, descendants, paths, quiet_environment

PAGES = ["home", "mods", "performance", "overlay", "account", "settings"]
# Long enough for the start-up work to be over even on a busy machine.
SETTLE_S = 8.0
REST_WINDOW_S = 10.0
# The toast stays four seconds; the window covers its entrance and most of its stay.
TOAST_WINDOW_S = 3.5
# Where the search field of the main window lies, in window coordinates.
SEARCH_FIELD = (420, 36)
FLOOR_NAME = "minimal WebKitGTK page"
# Goals, in percent of one core.
REST_GOAL = 2.0
HIDDEN_GOAL = 1.0
ANIMATION_GOAL = 25.0


def percent_over(process, seconds):
    pids = descendants(process.pid)
    before = cpu_seconds(pids)
    started = time.perf_counter()
    time.sleep(seconds)
    return (cpu_seconds(pids) - before) / (time.perf_counter() - started) * 100


def at_rest(command, env):
    with Started(command, env) as program:
        time.sleep(SETTLE_S)
        return percent_over(program.process, REST_WINDOW_S)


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
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    vask, floor = paths(build)
    env = quiet_environment(notes_seen=True)
    cases = [(FLOOR_NAME, lambda: at_rest([floor], env))]
    cases += [(f"{page} at rest", lambda page=page: at_rest([vask, "--page", page], env)) for page in PAGES]
    cases += [("home hidden", lambda: while_hidden(vask, env))]
    cases += [(f"toast over {page}", lambda page=page: during_toast(vask, page, env)) for page in ("home", "settings")]
    figures = {name: [] for name, _ in cases}
    # Rounds rather than one case after another, so a burst of load elsewhere on the machine
    # spreads over all cases instead of spoiling one.
    for _ in range(runs):
        for name, measure in cases:
            figures[name].append(measure())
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
        print(f"{name:24} {statistics.median(values):6.1f} %   (runs: {spread}; {note})")


main()
