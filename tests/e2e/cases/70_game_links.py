"""Game links: the Settings page's switch makes Vask the desktop's handler of the game's links, a
link opened through the desktop (xdg-open, as a browser's Play button does) starts the client
through Vask with exactly that link, and switching off gives the links back."""
import json
import os
import signal
import subprocess

from harness import check, wait_until

LINK = ("roblox-player:1+launchmode:play+gameinfo:e2e+launchtime:1700000000000+placelauncherurl:"
        "https%3A%2F%2Fassetgame.roblox.com%2Fgame%2FPlaceLauncher.ashx%3Frequest%3DRequestGame%26placeId%3D1818")
SWITCH = '[role=switch][aria-label^="Handle "]'
started = []


def desktop_env(ctx, record):
    # The generic desktop runs the handler's entry itself; it needs a display named, which the
    # run's Xvfb is.
    # BROWSER: a link the desktop has no handler for goes nowhere, never to a web browser.
    return dict(ctx.env, XDG_CURRENT_DESKTOP="X-Generic", BROWSER="false", VASK_FAKE_CLIENT_RECORD=record,
                VASK_FAKE_CLIENT_LIFETIME="30")


def click_when_shown(driver):
    # The page fades in when it is chosen; until it has, the switch exists but takes no click.
    return wait_until(lambda: driver.click(SWITCH), 10, 0.2)


def default_handler(ctx, scheme):
    result = subprocess.run([ctx.real_program("xdg-mime"), "query", "default", f"x-scheme-handler/{scheme}"],
                            env=desktop_env(ctx, ""), capture_output=True, text=True, timeout=30)
    return result.stdout.strip()


def run(ctx, driver):
    driver.close_release_notes()
    check(driver.goto_page("settings"), "the Settings page opens")
    checked = f'document.querySelector({json.dumps(SWITCH)})?.getAttribute("aria-checked")'
    check(driver.wait_for(f'{checked} === "false"'), "the game-links switch starts off")
    check(click_when_shown(driver), "the game-links switch is clicked")
    check(driver.wait_for(f'{checked} === "true"', 10000), "the switch shows the links taken")
    ctx.screenshot("settings-game-links.png")
    for scheme in ("roblox-player", "roblox"):
        handler = default_handler(ctx, scheme)
        check(handler == "vask-game-links.desktop", f"the desktop's default for {scheme} is Vask's entry ({handler})")

    record = os.path.join(ctx.root, "game-link-client.json")
    # xdg-open waits for the handler, and "--uri" stays as the session watcher while the client
    # runs when session options are set: the client is stopped before xdg-open is waited for.
    opener = subprocess.Popen([ctx.real_program("xdg-open"), LINK], env=desktop_env(ctx, record),
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    started.append(opener)
    check(wait_until(lambda: os.path.exists(record), 20), "the game client is started")
    try:
        with open(record) as file:
            client = json.load(file)
    except (OSError, ValueError):
        client = {}
    argv = client.get("argv", [])
    check(argv[1:] == [LINK], f"the client receives exactly the link ({argv[1:]})")
    if "pid" in client:
        stop_client(client["pid"])
    try:
        _, errors = opener.communicate(timeout=30)
        check(opener.returncode == 0, f"xdg-open handed the link over ({opener.returncode} {errors.strip()})")
    except subprocess.TimeoutExpired:
        check(False, "xdg-open ends once the client has gone")

    check(click_when_shown(driver), "the game-links switch is clicked again")
    check(driver.wait_for(f'{checked} === "false"', 10000), "the switch shows the links given back")
    handler = default_handler(ctx, "roblox-player")
    check(handler == "", f"the desktop names no handler of Vask's any more ({handler})")
    driver.goto_page("home")


def stop_client(pid):
    try:
        os.kill(pid, signal.SIGTERM)
    except OSError:
        pass
    wait_until(lambda: not os.path.exists(f"/proc/{pid}") or _zombie(pid), 10)


def _zombie(pid):
    try:
        with open(f"/proc/{pid}/stat") as file:
            return file.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def cleanup(ctx):
    for opener in started:
        if opener.poll() is None:
            opener.kill()
            opener.wait(10)
