"""The session watcher: "--watch-session" sees a game client start, switches the display to the
session's mode and records it in "session.json", and when the client has gone puts the display's
own mode back, deletes the record and ends with 0.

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


def run(ctx, driver):
    # A second mode at the refresh rate of the screen's own (which names no timings: 0 Hz).
    added = subprocess.run([os.path.join(ctx.tools, "add_display_mode"), "1280", "720", "1", "1650", "750"],
                           env=ctx.env, capture_output=True, text=True)
    if not check(added.returncode == 0, f"the display offers a second mode ({added.stderr.strip()})"):
        return
    check(current_mode(driver) == [1920, 1080, 0], "the display starts in its own mode")

    root = os.path.join(ctx.root, "session-watcher")
    data = os.path.join(root, "appdata", "Vask")
    locks = os.path.join(root, "run")
    os.makedirs(data)
    os.makedirs(locks, mode=0o700)
    with open(os.path.join(data, "perf.json"), "w") as file:
        json.dump({"resolution": [1280, 720]}, file)
    record = os.path.join(data, "session.json")

    client_path = os.path.join(root, WATCHED_NAME)
    shutil.copy(os.path.join(ctx.tools, "fake_game_client"), client_path)
    client = subprocess.Popen([client_path], env=dict(ctx.env, VASK_FAKE_CLIENT_LIFETIME="60",
                                                      VASK_FAKE_CLIENT_RECORD=os.path.join(root, "client.json")),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    started.append(client)
    watcher = subprocess.Popen([ctx.vask, "--watch-session"],
                               env=dict(ctx.env, APPDATA=os.path.join(root, "appdata"), XDG_RUNTIME_DIR=locks,
                                        VASK_TEST_CLIENT_NAME=WATCHED_NAME),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    started.append(watcher)

    # The client is seen within one 2-second poll.
    check(wait_until(lambda: os.path.exists(record), 10), "the session is recorded while the client runs")
    try:
        with open(record) as file:
            live = json.load(file)
    except (OSError, ValueError):
        live = None
    check(live == {"powerPrev": None, "resolution": True, "colourPrev": None},
          f"the record holds the display switch and nothing else ({live})")
    check(current_mode(driver) == [1280, 720, 0], "the display runs in the session's mode")
    check(watcher.poll() is None, "the watcher waits while the client runs")

    client.send_signal(signal.SIGTERM)
    client.wait(10)
    try:
        code = watcher.wait(10)
    except subprocess.TimeoutExpired:
        code = None
    check(code == 0, f"the watcher ends with 0 once the client has gone ({code})")
    check(not os.path.exists(record), "the record is deleted")
    check(current_mode(driver) == [1920, 1080, 0], "the display is back in its own mode")


def cleanup(ctx):
    for process in started:
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            process.wait(10)
