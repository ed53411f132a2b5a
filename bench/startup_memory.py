#!/usr/bin/env python3
"""Start-up and memory of the real program beside the floor of its stack, in one run.

Usage (under a display): xvfb-run -a -s "-screen 0 1920x1080x24" python3 bench/startup_memory.py [build folder] [runs]
The build folder defaults to build/release. Each start is watched on the X server by
bench/first_press, as a player would see it; times are taken from just before the process is
started. Three figures per start:
- first frame: both programs print "first-frame" once their main view has loaded and painted two
  animation frames;
- first press answered (the program's start figure): the program's "Mods" entry of the sidebar is
  clicked every 20 ms from the moment it shows on the screen (as a player presses what they see:
  presses on the window while it is still blank would only slow the page's start, each one being
  looked at by the loading page) until the sidebar shows Mods as the page shown (its icon in the
  accent colour), set beside the minimal page's first frame; beside it, how long after the entry
  showed the press was answered;
- light readings: over the first second after the window maps, how many readings of a line across
  the window and a line down it were mostly light (a window showing the toolkit's light background
  before its dark page).
Memory is the PSS of the program and all its descendants (web and network processes) two seconds
after the first frame, with vask's three windows open (for vask, two seconds after it reports
"pages-loaded": the overlay windows, hidden, have no pages until a game runs (the panel's) or shows
them (the crosshair's), so that comes with the first frame unless a game was already running). The load average of the machine is given
before and after the runs.

With "--full-home AUTOMATION_BUILD" (after the build folder and runs) it measures instead the
program with Home full: a play history of FULL_HOME_SESSIONS sessions over FULL_HOME_GAMES games,
whose names and pictures (at the sizes the platform serves) come from the fake web service of the
tests on 127.0.0.1 over HTTPS. Only a build made with VASK_AUTOMATION can be pointed at it (cmake
--preset automation: a release build WebDriver may drive), and it is driven through WebKitWebDriver
as the end-to-end tests drive it; the fake comes from that build or build/test. Memory is read two
seconds after Home has shown every tile with its picture, then after a round that opens every page
of the sidebar once and comes back to Home, and after a second such round. With "--by-page" after
the automation build it also gives the anonymous memory by process on every page of both rounds,
read once the page has settled, to show on which page and in which process memory grows.

With "--picture-times AUTOMATION_BUILD..." (after the build folder and runs) it starts each of the
automation builds in turn with Home full and gives how long Home's pictures take to show: on the
first visit from its tiles to the last picture, and on a second visit, after another page, from
pressing Home to the last picture.

With "--home-returns N AUTOMATION_BUILD" (after the build folder and runs) it starts the automation
build with Home full and goes N times from Home to the last page of the sidebar and back, giving
the anonymous memory of the web process on each page: a page is built anew each time it is shown,
and what the last one left stays until the script engine's next full collection.

With "--sandboxed-floor" (after the build folder and runs) the start is also measured against the
minimal page with its web process in WebKit's bubblewrap sandbox, as the program runs its own,
started in turn with the other two: the difference between the two floors is the sandbox's.

The floor is the same minimal page, started alternately with it. Beside the PSS it gives the
anonymous memory (heap and other private pages no file backs): PSS also counts shared library
pages, whose share grows as other programs using the same libraries end, and which the system can
drop and read again.
"""
import contextlib
import json
import os
import statistics
import subprocess
import sys
import time

from programs import (FULL_HOME_GAMES, FULL_HOME_SESSIONS, Started, descendants, fake_web_service,
                      full_home_environment, paths, quiet_environment, scratch_folder, wait_gone)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import Driver, free_port, wait_until  # noqa: E402

build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
VASK, FLOOR = paths(build)


def rollup_kib(pid, field):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as file:
            for line in file:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def pss_kib(pid):
    return rollup_kib(pid, "Pss")


# The sidebar's "Mods" entry of the main window, in window coordinates (sidebar entries are 44 px
# high from y = 72, 4 px apart), the box of its icon, and the default accent colour that icon takes
# once Mods is the page shown. A fresh data folder keeps the default accent.
MODS_ENTRY = (100, 142)
MODS_ICON = (22, 131, 24, 24)
ACCENT = "8b5cf6"
PRESS_PROBE = os.path.join(os.path.dirname(VASK), "..", "bench", "first_press")


def measure(command, env):
    """One start watched by the press probe: its figures in ms (first frame, first press answered
    or None, light readings out of all), its memory in MB and its number of processes."""
    probe = [PRESS_PROBE, "--hold"]
    if command[0] == VASK:
        probe += ["--click", *map(str, MODS_ENTRY), "--until", *map(str, MODS_ICON), ACCENT, "--from-sight"]
    watch = subprocess.Popen(probe + ["--"] + command, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True)
    figures = {"answered": None}
    pid = None
    try:
        for line in watch.stdout:
            word, *rest = line.split()
            if word == "pid":
                pid = int(rest[0])
            elif word == "program" and rest[1:] == ["first-frame"]:
                figures["first-frame"] = float(rest[0])
            elif word == "program" and rest[1:] == ["pages-loaded"]:
                figures["pages-loaded"] = float(rest[0])
            elif word == "seen":
                figures["seen"] = float(rest[0])
            elif word == "answered":
                figures["answered"] = float(rest[0])
            elif word == "light":
                figures["light"] = (int(rest[0]), int(rest[1]))
            elif word == "done":
                break
        if "first-frame" not in figures:
            raise RuntimeError(f"{command[0]} reported no first frame")
        # Any overlay window shown at start has its page loaded by then: memory counts it.
        if command[0] == VASK and "pages-loaded" not in figures:
            for line in watch.stdout:
                if line.split()[2:] == ["pages-loaded"]:
                    break
        time.sleep(2)
        processes = descendants(pid)
        memory = sum(pss_kib(p) for p in processes) / 1024
    finally:
        family = descendants(pid)[1:] if pid else []
        watch.stdin.close()
        watch.wait(30)
        wait_gone(family)
    return figures, memory, len(processes)


def main():
    env = quiet_environment(notes_seen=True)
    figures = {VASK: [], FLOOR: []}
    memory = {VASK: [], FLOOR: []}
    processes = {}
    sandboxed = "--sandboxed-floor" in sys.argv
    sandboxed_times = []
    load_before = load_average()
    # A first start of each warms the file cache; then they alternate.
    measure([VASK], env)
    measure([FLOOR], env)
    if sandboxed:
        measure([FLOOR, "--sandbox"], env)
    for _ in range(runs):
        if sandboxed:
            sandboxed_times.append(measure([FLOOR, "--sandbox"], env)[0]["first-frame"])
        for program in (VASK, FLOOR):
            f, m, n = measure([program], env)
            figures[program].append(f)
            memory[program].append(m)
            processes[program] = n
    load_after = load_average()

    def median(program, name):
        return statistics.median(f[name] for f in figures[program])

    vt, ft = median(VASK, "first-frame"), median(FLOOR, "first-frame")
    answered = [f["answered"] for f in figures[VASK] if f["answered"] is not None]
    after_sight = [f["answered"] - f["seen"] for f in figures[VASK] if f["answered"] is not None]
    vm, fm = statistics.median(memory[VASK]), statistics.median(memory[FLOOR])
    print(f"runs: {runs} each, alternating, medians; load average {load_before} before, {load_after} after")
    if answered:
        at = statistics.median(answered)
        print(f"start to first press answered: vask {at:.0f} ms, minimal WebKitGTK page's first frame {ft:.0f} ms, "
              f"ratio {at / ft:.2f}x (goal <= 1.10x); answered {statistics.median(after_sight):.0f} ms after the entry "
              f"showed; {runs - len(answered)} of {runs} starts answered no press")
    else:
        print(f"start to first press answered: no start of vask answered a press ({runs} runs)")
    print(f"start to first frame: vask {vt:.0f} ms, minimal WebKitGTK page {ft:.0f} ms, ratio {vt / ft:.2f}x")
    for program, name in ((VASK, "vask"), (FLOOR, "minimal")):
        light = sum(f["light"][0] for f in figures[program])
        readings = sum(f["light"][1] for f in figures[program])
        print(f"light readings in the first second after the window maps: {name} {light} of {readings}")
    if sandboxed:
        st = statistics.median(sandboxed_times)
        print(f"minimal page with the sandbox: {st:.0f} ms (mean {statistics.mean(sandboxed_times):.0f} ms), "
              f"ratio of vask's first frame to it {vt / st:.2f}x")
    print(f"memory (PSS, all processes): vask {vm:.0f} MB in {processes[VASK]} processes with three windows, "
          f"minimal {fm:.0f} MB in {processes[FLOOR]} processes, ratio {vm / fm:.2f}x (goal <= 1.0x)")


HOME_TILES = 'section[aria-label="Jump back in"] [data-testid=game-tile]'
# Every tile of Home has its picture, and every picture on the page has loaded.
HOME_FULL = (f"document.querySelectorAll({json.dumps(HOME_TILES)}).length >= {FULL_HOME_GAMES} && "
             "Array.from(document.images).every(image => image.complete && image.naturalWidth > 0) && "
             f"document.querySelectorAll({json.dumps(HOME_TILES + ' img')}).length >= {FULL_HOME_GAMES}")
# What a page may still fetch and draw after it is shown.
PAGE_SETTLE_S = 1.5


def memory_by_process(root, field="Pss"):
    """PSS (or another field of smaps_rollup) in MB of every process below `root` (itself
    included), by the process's name."""
    found = {}
    for pid in descendants(root):
        try:
            with open(f"/proc/{pid}/comm") as file:
                name = file.read().strip()
        except OSError:
            continue
        found[name] = found.get(name, 0) + rollup_kib(pid, field) / 1024
    return found


def floor_memory(floor, env):
    """PSS and anonymous memory in MB of the minimal page, measured as `measure` does."""
    with Started([floor], env) as program:
        time.sleep(2)
        processes = descendants(program.process.pid)
        return tuple(sum(rollup_kib(pid, field) for pid in processes) / 1024 for field in ("Pss", "Anonymous"))


def visit_every_page(driver, pages, reading=None):
    """Opens every page of the sidebar once and comes back to Home; with `reading`, gives what it
    reads once each page has settled, by page (Home's reading comes with the round's)."""
    readings = {}
    for page in pages[1:] + pages[:1]:
        if not driver.goto_page(page):
            raise RuntimeError(f"the page {page} did not open")
        time.sleep(PAGE_SETTLE_S)
        if reading and page != pages[0]:
            readings[page] = reading()
    return readings


def driven_start(vask, env):
    """WebKitWebDriver and a session of it that started the program: the driver's process and
    the session's driver."""
    port = free_port()
    webdriver = subprocess.Popen(["WebKitWebDriver", f"--port={port}"], env=env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    driver = Driver(port)
    try:
        if not wait_until(lambda: _answers(driver), 10):
            raise RuntimeError("WebKitWebDriver did not start")
        session = driver.call("POST", "/session", {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": vask, "args": ["--automation"]}}}}, timeout=60)
        driver.session = session["sessionId"]
    except BaseException:
        webdriver.terminate()
        webdriver.wait()
        raise
    return webdriver, driver


def program_and_pages(webdriver, driver, vask):
    """The program's process below the driver, and the pages of its sidebar once the first shows."""
    program = next(pid for pid in descendants(webdriver.pid)
                   if os.path.realpath(f"/proc/{pid}/exe") == os.path.realpath(vask))
    driver.wait_for('document.querySelector("[data-current-page]") !== null', 20000)
    pages = driver.sync("return Array.from(document.querySelectorAll('aside button[data-page]'), b => b.dataset.page)")
    return program, pages


def full_home_run(vask, env, by_page=None):
    """One start with Home full: memory by process at Home, after one round and after a second.
    With `by_page` (a list), the anonymous memory by process on every other page of the two rounds
    is added to it, as (round, page, figures)."""
    webdriver, driver = driven_start(vask, env)
    try:
        program, pages = program_and_pages(webdriver, driver, vask)
        figures = []
        reading = (lambda: memory_by_process(program, "Anonymous")) if by_page is not None else None
        for round_ in range(3):
            if round_:
                for page, figure in visit_every_page(driver, pages, reading).items():
                    by_page.append((round_, page, figure))
            if not driver.wait_for(HOME_FULL, 60000):
                raise RuntimeError("Home did not show every game with its picture")
            time.sleep(2)
            figures.append((memory_by_process(program), memory_by_process(program, "Anonymous")))
            if by_page is not None:
                by_page.append((round_, pages[0], figures[-1][1]))
        driver.call("DELETE", f"/session/{driver.session}")
        return figures
    finally:
        webdriver.terminate()
        webdriver.wait()


def _answers(driver):
    try:
        driver.call("GET", "/status", timeout=2)
        return True
    except OSError:
        return False


@contextlib.contextmanager
def fake_service(automation_build):
    """The fake web service of the tests, running on 127.0.0.1 while the block runs: its environment."""
    service, service_env = fake_web_service(automation_build, scratch_folder("vask-bench-service-"))
    try:
        yield service_env
    finally:
        service.stdin.close()
        service.wait()


def load_average():
    with open("/proc/loadavg") as file:
        return " ".join(file.read().split()[:3])


def full_home(build, runs, automation_build, by_page=False):
    vask = os.path.abspath(os.path.join(automation_build, "src", "vask"))
    floor = paths(build)[1]
    labels = ["Home full", "after a round of every page", "after a second round"]
    with fake_service(automation_build) as service_env:
        floor_env = quiet_environment()
        measure([floor], floor_env)
        totals, anonymous = {label: [] for label in labels}, {label: [] for label in labels}
        floor_pss, floor_anonymous, parts, anonymous_parts = [], [], {}, {}
        # (round, page) -> process name -> anonymous MB of each run where it ran; and the runs' totals
        pages, page_totals = {}, {}
        for _ in range(runs):
            readings = [] if by_page else None
            figures = full_home_run(vask, full_home_environment(service_env), readings)
            for round_, page, figure in readings or []:
                page_totals.setdefault((round_, page), []).append(sum(figure.values()))
                for name, value in figure.items():
                    pages.setdefault((round_, page), {}).setdefault(name, []).append(value)
            for label, (figure, anonymous_figure) in zip(labels, figures):
                totals[label].append(sum(figure.values()))
                anonymous[label].append(sum(anonymous_figure.values()))
                for name, value in figure.items():
                    parts.setdefault(label, {}).setdefault(name, []).append(value)
                for name, value in anonymous_figure.items():
                    anonymous_parts.setdefault(label, {}).setdefault(name, []).append(value)
            pss, anon = floor_memory(floor, floor_env)
            floor_pss.append(pss)
            floor_anonymous.append(anon)
    load = load_average()
    fm, fa = statistics.median(floor_pss), statistics.median(floor_anonymous)
    print(f"runs: {runs} each, alternating, medians (load average {load}); "
          f"{FULL_HOME_GAMES} games, {FULL_HOME_SESSIONS} sessions, automation build {automation_build}")
    print(f"minimal WebKitGTK page: {fm:.0f} MB, anonymous {fa:.0f} MB (runs: {', '.join(f'{m:.0f}' for m in floor_pss)})")
    for label in labels:
        vm, va = statistics.median(totals[label]), statistics.median(anonymous[label])
        by_name = ", ".join(f"{name} {statistics.median(values):.0f}" for name, values in sorted(parts[label].items()))
        anonymous_by_name = ", ".join(f"{name} {statistics.median(values):.1f}"
                                      for name, values in sorted(anonymous_parts[label].items()))
        print(f"{label}: vask {vm:.0f} MB, ratio {vm / fm:.2f}x (goal <= 1.0x; runs: "
              f"{', '.join(f'{m:.0f}' for m in totals[label])}; by process: {by_name}); "
              f"anonymous {va:.0f} MB, ratio {va / fa:.2f}x (by process: {anonymous_by_name})")
    if by_page:
        print("anonymous MB by process on each page, medians (round 0 is Home full at the start):")
        for (round_, page), by_name in pages.items():
            total = statistics.median(page_totals[(round_, page)])
            print(f"  round {round_} {page:12} total {total:6.1f}: "
                  + ", ".join(f"{name} {statistics.median(values):.1f}" for name, values in sorted(by_name.items())))


# Waits in the page until Home shows every tile with its picture; after pressing Home in the
# sidebar when asked to. Gives the milliseconds until the tiles were there and until the last
# picture was shown, from the script's start, or null past the limit.
PICTURES_SHOWN = f"""
const [limit, press, done] = arguments;
const tiles = {json.dumps(HOME_TILES)};
const start = performance.now();
let listed = null;
if (press) document.querySelector('aside button[data-page="home"]').click();
(function poll() {{
  const now = performance.now();
  if (listed === null && document.querySelectorAll(tiles).length >= {FULL_HOME_GAMES}) listed = now - start;
  if (listed !== null && ({HOME_FULL})) done({{ listed, shown: now - start }});
  else if (now - start > limit) done(null);
  else setTimeout(poll, 4);
}})();
"""


def picture_times_run(vask, env):
    """One start with Home full: the time from the tiles to their last picture on the first visit
    of Home, and from pressing Home to its last picture on a second visit after another page."""
    webdriver, driver = driven_start(vask, env)
    try:
        driver.wait_for('document.querySelector("[data-current-page]") !== null', 20000)
        first = driver.run(PICTURES_SHOWN, 60000, False, timeout=70)
        pages = driver.sync("return Array.from(document.querySelectorAll('aside button[data-page]'), b => b.dataset.page)")
        if not first or not driver.goto_page(pages[1]):
            raise RuntimeError("Home did not show every game with its picture")
        time.sleep(PAGE_SETTLE_S)
        second = driver.run(PICTURES_SHOWN, 60000, True, timeout=70)
        if not second:
            raise RuntimeError("Home did not show every game with its picture again")
        driver.call("DELETE", f"/session/{driver.session}")
        return first["shown"] - first["listed"], second["shown"]
    finally:
        webdriver.terminate()
        webdriver.wait()


def picture_times(runs, automation_builds):
    """Alternating starts of each build against one fake service: medians of both visits."""
    times = {build: ([], []) for build in automation_builds}
    with fake_service(automation_builds[0]) as service_env:
        for _ in range(runs):
            for build in automation_builds:
                vask = os.path.abspath(os.path.join(build, "src", "vask"))
                first, second = picture_times_run(vask, full_home_environment(service_env))
                times[build][0].append(first)
                times[build][1].append(second)
    load = load_average()
    print(f"runs: {runs} each, alternating, medians (load average {load}); {FULL_HOME_GAMES} games")
    for build, (first, second) in times.items():
        print(f"{build}: first visit, tiles to last picture {statistics.median(first):.0f} ms "
              f"(runs: {', '.join(f'{t:.0f}' for t in first)}); second visit, press to last picture "
              f"{statistics.median(second):.0f} ms (runs: {', '.join(f'{t:.0f}' for t in second)})")


def home_returns_run(vask, env, returns):
    """One start with Home full: the web process's anonymous MB on Home, then on the last page of
    the sidebar and on Home again, `returns` times, each read once the page has settled."""
    webdriver, driver = driven_start(vask, env)
    try:
        program, pages = program_and_pages(webdriver, driver, vask)

        def web_process():
            return memory_by_process(program, "Anonymous").get("WebKitWebProces", 0.0)

        readings = []
        for step in range(2 * returns + 1):
            page = pages[0] if step % 2 == 0 else pages[-1]
            if step and not driver.goto_page(page):
                raise RuntimeError(f"the page {page} did not open")
            if page == pages[0] and not driver.wait_for(HOME_FULL, 60000):
                raise RuntimeError("Home did not show every game with its picture")
            time.sleep(2)
            readings.append((page, web_process()))
        driver.call("DELETE", f"/session/{driver.session}")
        return readings
    finally:
        webdriver.terminate()
        webdriver.wait()


def home_returns(runs, returns, automation_build):
    vask = os.path.abspath(os.path.join(automation_build, "src", "vask"))
    with fake_service(automation_build) as service_env:
        all_readings = [home_returns_run(vask, full_home_environment(service_env), returns) for _ in range(runs)]
    print(f"runs: {runs}, load average {load_average()}; web process, anonymous MB, Home full and {returns} returns")
    for number, readings in enumerate(all_readings, 1):
        print(f"  run {number}: " + ", ".join(f"{page} {value:.1f}" for page, value in readings)
              + f" (highest {max(value for _, value in readings):.1f})")


if "--home-returns" in sys.argv:
    at = sys.argv.index("--home-returns")
    home_returns(runs, int(sys.argv[at + 1]), sys.argv[at + 2])
elif "--picture-times" in sys.argv:
    picture_times(runs, sys.argv[sys.argv.index("--picture-times") + 1:])
elif "--full-home" in sys.argv:
    full_home(build, runs, sys.argv[sys.argv.index("--full-home") + 1], "--by-page" in sys.argv)
else:
    main()
