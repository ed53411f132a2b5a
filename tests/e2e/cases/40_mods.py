"""Mods: a mod switched off on the Mods page gives the client folder its stock file back."""
import json
import os
import subprocess
import time

from harness import check, wait_until

MOD_ID = "sound-1700000000000000000"
STOCK = b"stock death sound"
MODDED = b"modded death sound"


def _client_sound(ctx):
    return os.path.join(ctx.client_folder, "content", "sounds", "ouch.ogg")


def _read(path):
    try:
        with open(path, "rb") as file:
            return file.read()
    except OSError:
        return None


def _drop_down_brightness(ctx, driver, selector):
    """Opens a drop-down of the page with a press of the pointer, as a player does, and gives the
    mean brightness (0 to 1) of what the screen shows below it before and then: GTK draws its list
    there."""
    box = driver.sync(f"const e = document.querySelector({json.dumps(selector)}); e.scrollIntoView({{block: 'center'}});"
                      "const b = e.getBoundingClientRect(); return [b.left, b.top, b.width, b.height];")
    time.sleep(0.3)
    windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Vask$"],
                             capture_output=True, text=True).stdout.split()
    if not windows or not isinstance(box, list):
        return None, None
    at = dict(line.split("=") for line in subprocess.run(
        ["xdotool", "getwindowgeometry", "--shell", windows[0]], capture_output=True, text=True).stdout.split())
    left, top = int(at["X"]) + int(box[0]), int(at["Y"]) + int(box[1])
    width, height = int(box[2]), int(box[3])

    def brightness():
        below = subprocess.run(["convert", "x:root", "-crop", f"{width}x120+{left}+{top + height + 4}", "-colorspace",
                                "Gray", "-format", "%[fx:mean]", "info:"], env=ctx.env, capture_output=True, text=True)
        try:
            return float(below.stdout)
        except ValueError:
            print(f"     (no reading of the screen: {below.stderr.strip()})")
            return None

    closed = brightness()
    subprocess.run(["xdotool", "mousemove", str(left + width // 2), str(top + height // 2), "click", "1"], check=True)
    time.sleep(1.0)
    ctx.screenshot("mods-drop-down.png")
    opened = brightness()
    subprocess.run(["xdotool", "key", "Escape"])
    return closed, opened


def prepare(ctx):
    os.makedirs(os.path.dirname(_client_sound(ctx)), exist_ok=True)
    with open(_client_sound(ctx), "wb") as file:
        file.write(STOCK)
    folder = os.path.join(ctx.data, "mods", MOD_ID)
    os.makedirs(os.path.join(folder, "files", "content", "sounds"))
    with open(os.path.join(folder, "files", "content", "sounds", "ouch.ogg"), "wb") as file:
        file.write(MODDED)
    with open(os.path.join(folder, "mod.json"), "w") as file:
        json.dump({"id": MOD_ID, "name": "Oof", "kind": "sound", "enabled": False, "preset": "",
                   "created": 1700000000}, file)


def run(ctx, driver):
    reply = driver.invoke("mod_toggle", {"id": MOD_ID, "enabled": True})
    check(reply == {"ok": {"applied": 1, "restored": 0, "errors": []}}, f"mod_toggle switches the mod on ({reply})")
    check(_read(_client_sound(ctx)) == MODDED, "the client holds the mod's file")

    check(driver.goto_page("mods"), "the Mods page opens")
    switch = f'[data-mod="{MOD_ID}"] [role=switch]'
    checked = f'document.querySelector({json.dumps(switch)})?.getAttribute("aria-checked")'
    check(driver.wait_for(f'{checked} === "true"'), "the mod's row shows it on")
    check(driver.click(switch), "the mod's switch is clicked")
    check(wait_until(lambda: _read(_client_sound(ctx)) == STOCK, 10), "the client has its stock file back")
    check(driver.wait_for(f'{checked} === "false"'), "the mod's row shows it off")
    driver.close_release_notes()
    closed, opened = _drop_down_brightness(ctx, driver, 'select[aria-label="Kind"]')
    check(closed is not None and opened is not None and opened > closed + 0.05,
          f"the drop-down's list opens over the page ({closed} to {opened})")
    check(opened is not None and opened < 0.4, f"the drop-down's list is drawn dark, as the window is ({opened})")
    backup = os.path.join(ctx.data, "backup", os.path.basename(ctx.client_folder), "content", "sounds", "ouch.ogg")
    check(_read(backup) == STOCK, "the stock file's backup is kept")
    reply = driver.invoke("mods_overview")
    check(isinstance(reply.get("ok"), dict) and reply["ok"].get("replaced") == 0,
          f"no client file is replaced any more ({reply})")
    driver.goto_page("home")
