"""Server information: the Performance page's server panel shows where the server of the newest
logged session is (from the fake IP-location service) and its ping (a real ping of 127.0.0.1), which
the in-game panel also shows while a game runs."""
import json
import os
import signal
import subprocess

from game_window import StandIn, panel_figures, shown_at
from harness import check, wait_until

service = {}


def log_folder(ctx):
    return os.path.join(ctx.local, "Roblox", "logs")


def prepare(ctx):
    process = subprocess.Popen([os.path.join(ctx.tools, "fake_ip_location")],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    service["process"] = process
    ctx.env["VASK_TEST_IP_LOCATION_ORIGIN"] = process.stdout.readline().strip()

    # One session played by the fake client on the server 127.0.0.1, before the program starts.
    env = dict(ctx.env, VASK_FAKE_CLIENT_SESSION=json.dumps({"placeId": 9920431, "serverIp": "127.0.0.1"}),
               VASK_FAKE_CLIENT_RECORD=os.path.join(ctx.root, "server-info-client.json"),
               VASK_FAKE_CLIENT_LIFETIME="20")
    client = subprocess.Popen([os.path.join(ctx.client_folder, "RobloxPlayerBeta.exe")], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_until(lambda: os.path.isdir(log_folder(ctx)) and os.listdir(log_folder(ctx)), 10)
    client.send_signal(signal.SIGTERM)
    client.wait(10)


def run(ctx, driver):
    check(driver.goto_page("performance"), "the Performance page opens")
    # The page shows its panels once the performance snapshot has arrived.
    panel = '(document.querySelector("[data-panel=server]")?.textContent ?? "")'
    text = driver.wait_for(
        f'{panel}.includes("Frankfurt am Main, DE") && {panel}.includes("ms to the server") && {panel}', 15000)
    check(isinstance(text, str) and text != "", f"the server panel names the city and a ping to the server ({text})")

    reply = driver.invoke("net_info").get("ok") or {}
    check(reply.get("ip") == "127.0.0.1" and reply.get("region") == "Hesse" and reply.get("pingTarget") == "server"
          and isinstance(reply.get("ping"), int), f"net_info answers the logged server ({reply})")

    try:
        with open(os.path.join(ctx.data, "regions.json")) as file:
            cached = json.load(file)
    except (OSError, ValueError):
        cached = {}
    check(cached.get("127.0.0.1", {}).get("city") == "Frankfurt am Main" and cached["127.0.0.1"].get("ping") is None,
          "the location is cached in regions.json without a ping")

    # While a client runs, the ping thread measures the logged server for the in-game panel.
    client = subprocess.Popen([os.path.join(ctx.client_folder, "RobloxPlayerBeta.exe")],
                              env=dict(ctx.env, VASK_FAKE_CLIENT_RECORD=os.path.join(ctx.root, "ping-client.json"),
                                       VASK_FAKE_CLIENT_LIFETIME="60"),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # The panel is sent its figures only while it shows: over the client's stand-in window, by its hotkey.
    stand_in = StandIn(client.pid)
    try:
        stand_in.activate(True)
        subprocess.run(["xdotool", "key", "ctrl+shift+b"], capture_output=True)
        check(wait_until(lambda: shown_at("Vask panel"), 12), "the panel shows over the game")
        stats = panel_figures(driver, "payload.ping !== null", 12000)
        check(isinstance(stats, dict) and stats.get("playing") is True and isinstance(stats.get("ping"), int)
              and stats.get("pingDirect") is True, f"the panel's figures carry the ping to the server ({stats})")
    finally:
        subprocess.run(["xdotool", "key", "ctrl+shift+b"], capture_output=True)
        stand_in.close()
        client.send_signal(signal.SIGTERM)
        client.wait(10)


def cleanup(ctx):
    process = service.get("process")
    if process:
        process.stdin.close()
        process.wait(10)
