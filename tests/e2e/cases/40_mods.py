"""Mods: a mod switched off on the Mods page gives the client folder its stock file back."""
import json
import os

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
    backup = os.path.join(ctx.data, "backup", os.path.basename(ctx.client_folder), "content", "sounds", "ouch.ogg")
    check(_read(backup) == STOCK, "the stock file's backup is kept")
    reply = driver.invoke("mods_overview")
    check(isinstance(reply.get("ok"), dict) and reply["ok"].get("replaced") == 0,
          f"no client file is replaced any more ({reply})")
    driver.goto_page("home")
