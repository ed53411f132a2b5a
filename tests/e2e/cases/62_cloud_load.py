"""Cloud load and undo: the account's stored copy loaded from the Account page in place of this
PC's setup (signed in by the sign-in case before), then the previous setup brought back."""
import json
import os
import time
import zipfile

from harness import check

LOAD = "[data-testid=cloud-copy] button:not([aria-label]):nth-of-type(2)"
CONFIRM = "[data-testid=cloud-question] button"
UNDO = "[data-testid=undo-card] button"
SUMMARY = 'document.querySelector("[data-testid=remote-summary]")?.textContent'
ALERT = 'document.querySelector("[data-testid=cloud-alert]")?.textContent'

MANIFEST = {
    "schema": 1,
    "accent": "#1E90FF",
    "favourites": [4242],
    "flags": {"DFIntTaskSchedulerTargetFps": "144"},
    "preset": "",
    "overlay": {"enabled": False, "crosshair": None, "saved": [], "hotkey": "Ctrl+Alt+J", "notes": "from the cloud"},
}
MOD = {"id": "font-1", "name": "Cloud font", "kind": "font", "enabled": True, "preset": "", "created": 1700000000}


def read(path):
    with open(path, "rb") as file:
        return file.read()


def setup_items(data):
    """The four setup items of the data folder: file bytes by relative path."""
    items = {}
    for name in ("settings.json", "perf.json", "overlay.json"):
        path = os.path.join(data, name)
        if os.path.exists(path):
            items[name] = read(path)
    for folder, _, files in os.walk(os.path.join(data, "mods")):
        for name in files:
            path = os.path.join(folder, name)
            items[os.path.relpath(path, data)] = read(path)
    return items


def store_copy(ctx):
    """Makes the running fake service hold a copy of the setup above, one revision on."""
    path = os.path.join(ctx.root, "cloud-copy.zip")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("manifest.json", json.dumps(MANIFEST, separators=(",", ":")))
        archive.writestr("mods/font-1/mod.json", json.dumps(MOD))
        archive.writestr("mods/font-1/files/content/fonts/Arial.ttf", b"cloud font bytes")
    ctx.cloud_service.stdin.write(f"store {path}\n")
    ctx.cloud_service.stdin.flush()
    answer = ctx.cloud_service.stdout.readline().split()
    return int(answer[1]) if len(answer) == 2 and answer[0] == "stored" else None


def until_done(driver, act, done):
    """Acts and waits until `done` holds. The program sees every process named like the game
    client on this machine, and other tests run fake ones: while one runs, the page asks to close
    the game, and the action is tried again a little later."""
    busy = f'{ALERT}?.includes("Close Roblox") && "client running"'
    value = None
    for _ in range(6):
        act()
        value = driver.wait_for(f"({done}) || ({busy})", 15000)
        if value != "client running":
            return value
        time.sleep(3)
    return None


def open_account(driver):
    check(driver.goto_page("account"), "the Account page opens")
    return driver.wait_for('document.querySelector("[data-testid=account-email]") !== null', 10000)


def run(ctx, driver):
    service = getattr(ctx, "cloud_service", None)
    if not check(service is not None, "the fake cloud service of the sign-in case runs"):
        return
    revision = store_copy(ctx)
    if not check(revision is not None, f"the service holds a cloud copy (revision {revision})"):
        return
    with open(os.path.join(ctx.data, "overlay.json"), "w") as file:
        json.dump({"enabled": False, "crosshair": None, "saved": [], "hotkey": "Ctrl+Shift+B", "notes": "local"},
                  file, indent=2)
    before = setup_items(ctx.data)

    check(open_account(driver), "signed in on the Account page")
    check(driver.click("[aria-label='Refresh cloud status']"), "the status is refreshed")
    shown = driver.wait_for(f'{SUMMARY}?.endsWith("version {revision}") && {SUMMARY}', 10000)
    check(shown, f"the stored copy is shown ({shown})")
    ready = driver.wait_for(f'document.querySelector({json.dumps(LOAD + ":not([disabled])")}) !== null', 10000)
    check(ready, "Load cloud setup is offered")
    def load():
        check(driver.click(LOAD), "Load cloud setup is clicked")
        check(driver.click(CONFIRM), "the load is confirmed")

    backup = until_done(driver, load, 'document.querySelector("[data-testid=backup-path]")?.textContent')
    check(isinstance(backup, str) and "cloud-backups" in backup, f"the backup folder is shown ({backup})")

    with open(os.path.join(ctx.data, "overlay.json")) as file:
        overlay = json.load(file)
    check(overlay.get("hotkey") == "Ctrl+Alt+J" and overlay.get("notes") == "from the cloud",
          "the copy's overlay settings are live")
    with open(os.path.join(ctx.data, "settings.json")) as file:
        check(json.load(file).get("accent") == "#1E90FF", "the copy's accent is live")
    font = os.path.join(ctx.data, "mods", "font-1", "files", "content", "fonts", "Arial.ttf")
    check(os.path.exists(font) and read(font) == b"cloud font bytes", "the copy's mod is in the mod store")
    check(not any(name.startswith("cloud-stage-") for name in os.listdir(ctx.data)), "no staging folder is left")

    # The page reloads after a load (unless the hotkey was refused); the undo is offered once the
    # status has arrived again.
    time.sleep(2)
    check(open_account(driver), "the Account page opens after the reload")
    def undo():
        armed = f'document.querySelector({json.dumps(UNDO)})?.textContent.includes("Confirm restore")'
        if not driver.wait_for(armed, 500):
            check(driver.click(UNDO, 10000), "Undo last cloud load is clicked")
            check(driver.wait_for(armed), "the undo asks for confirmation")
        check(driver.click(UNDO), "the restore is confirmed")

    gone = until_done(driver, undo, 'document.querySelector("[data-testid=undo-card]") === null')
    alert = driver.sync(f"return {ALERT} ?? null;")
    check(gone, f"the undo is no longer offered (alert: {alert})")
    check(setup_items(ctx.data) == before, "the previous setup is back byte for byte")
    check(not os.path.exists(os.path.join(ctx.data, "cloud-undo.json")), "the undo record is gone")
