"""The session watcher: "--watch-session" sees a game client start, switches the display to the
session's mode and records in "session.json" the mode it switched from; when the client has gone it
puts exactly that mode back (not the output's first one), deletes the record and ends with 0. A
session whose mode is already in force changes the display neither at its start nor at its end, and
a record of the earlier form (no mode recorded) still puts the display back, to its preferred mode.

The watcher runs on a data folder and lock folder of its own, and watches a stand-in client by a
name of its own (VASK_TEST_CLIENT_NAME), so that the fake clients of other tests on this machine
are not taken for a game session."""
import json
import os
import shutil
import signal
import subprocess

from harness import check, wait_until

WATCHED_NAME = "VaskE2EWatchedClient.exe"
started = []


def prepare(ctx):
    # The program under test watches for the stand-in by name too, so that no client of another
    # test starts a game session in it (and a session left at its close starts a watcher).
    ctx.env["VASK_TEST_CLIENT_NAME"] = "VaskE2ENoClient.exe"


def current_mode(driver):
    return (driver.invoke("perf_get").get("ok") or {}).get("currentMode")


def display_tool(ctx, *args):
    done = subprocess.run([os.path.join(ctx.tools, "add_display_mode"), *args], env=ctx.env,
                          capture_output=True, text=True)
    return done.returncode == 0, done.stderr.strip()


class Folder:
    """A data folder and lock folder of the watcher's own."""

    def __init__(self, ctx, name):
        self.root = os.path.join(ctx.root, name)
        self.data = os.path.join(self.root, "appdata", "Vask")
        self.locks = os.path.join(self.root, "run")
        os.makedirs(self.data)
        os.makedirs(self.locks, mode=0o700)
        self.record = os.path.join(self.data, "session.json")

    def write(self, name, value):
        with open(os.path.join(self.data, name), "w") as file:
            json.dump(value, file)

    def read_record(self):
        try:
            with open(self.record) as file:
                return json.load(file)
        except (OSError, ValueError):
            return None

    def start_watcher(self, ctx):
        watcher = subprocess.Popen([ctx.vask, "--watch-session"],
                                   env=dict(ctx.env, APPDATA=os.path.join(self.root, "appdata"),
                                            XDG_RUNTIME_DIR=self.locks, VASK_TEST_CLIENT_NAME=WATCHED_NAME),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        started.append(watcher)
        return watcher

    def start_client(self, ctx):
        client_path = os.path.join(self.root, WATCHED_NAME)
        shutil.copy(os.path.join(ctx.tools, "fake_game_client"), client_path)
        client = subprocess.Popen([client_path], env=dict(ctx.env, VASK_FAKE_CLIENT_LIFETIME="60",
                                                          VASK_FAKE_CLIENT_RECORD=os.path.join(self.root, "client.json")),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        started.append(client)
        return client


def play(ctx, folder, resolution):
    """One game session under a watcher; the record as it stood while the client ran, and the
    watcher's exit code once the client has gone."""
    folder.write("perf.json", {"resolution": resolution})
    client = folder.start_client(ctx)
    watcher = folder.start_watcher(ctx)
    # The client is seen within one 2-second poll.
    check(wait_until(lambda: os.path.exists(folder.record), 10), "the session is recorded while the client runs")
    live = folder.read_record()
    check(watcher.poll() is None, "the watcher waits while the client runs")
    return live, client, watcher


def end(client, watcher):
    client.send_signal(signal.SIGTERM)
    client.wait(10)
    try:
        return watcher.wait(10)
    except subprocess.TimeoutExpired:
        return None


def run(ctx, driver):
    # Two more modes at the refresh rate of the screen's own (which names no timings: 0 Hz).
    for mode in (["1280", "720", "1", "1650", "750"], ["1600", "900", "1", "2000", "1000"]):
        added, why = display_tool(ctx, *mode)
        if not check(added, f"the display offers {mode[0]} × {mode[1]} ({why})"):
            return
    check(current_mode(driver) == [1920, 1080, 0], "the display starts in its own mode")
    # The player's mode is not the output's first (preferred) one.
    used, why = display_tool(ctx, "--use", "1600", "900")
    check(used and current_mode(driver) == [1600, 900, 0], f"the player uses 1600 × 900 ({why})")

    first = Folder(ctx, "session-watcher")
    live, client, watcher = play(ctx, first, [1280, 720])
    previous = (live or {}).get("displayPrev") or [{}]
    check(live is not None and live.get("resolution") is True and len(previous) == 1
          and {key: previous[0].get(key) for key in ("width", "height", "millihertz", "interlaced")}
          == {"width": 1600, "height": 900, "millihertz": 0, "interlaced": False}
          and previous[0].get("output"), f"the record holds the switch and the mode from before ({live})")
    check(live is not None and live.get("powerPrev") is None and live.get("colourPrev") is None,
          "the record holds nothing else")
    check(current_mode(driver) == [1280, 720, 0], "the display runs in the session's mode")
    code = end(client, watcher)
    check(code == 0, f"the watcher ends with 0 once the client has gone ({code})")
    check(not os.path.exists(first.record), "the record is deleted")
    check(current_mode(driver) == [1600, 900, 0], f"the display is back in the player's mode ({current_mode(driver)})")

    # The session's mode is the one in force: nothing to change, nothing to put back.
    same = Folder(ctx, "session-watcher-same-mode")
    live, client, watcher = play(ctx, same, [1600, 900])
    check(live == {"powerPrev": None, "resolution": False, "colourPrev": None},
          f"the record holds no switch ({live})")
    code = end(client, watcher)
    check(code == 0, f"the watcher ends with 0 ({code})")
    check(current_mode(driver) == [1600, 900, 0],
          f"the display is left in the mode it had all along ({current_mode(driver)})")

    # A record written before the mode was recorded, left by a copy that ended: put back at once
    # to the output's preferred mode, the screen's own.
    earlier = Folder(ctx, "session-watcher-earlier-record")
    earlier.write("session.json", {"powerPrev": None, "resolution": True, "colourPrev": None})
    watcher = earlier.start_watcher(ctx)
    check(wait_until(lambda: not os.path.exists(earlier.record), 10), "the earlier record is put back")
    check(wait_until(lambda: current_mode(driver) == [1920, 1080, 0], 5),
          f"the display is back in its preferred mode ({current_mode(driver)})")
    watcher.send_signal(signal.SIGTERM)
    watcher.wait(10)


def cleanup(ctx):
    for process in started:
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            process.wait(10)
    # Later cases expect the screen's own mode.
    display_tool(ctx, "--use", "1920", "1080")
