"""Mod packs: a ZIP pack imported from the Mods page becomes a listed mod in the client; its export is a ZIP."""
import json
import os
import zipfile

from harness import check

TEXTURE = b"retro texture bytes"


def _pack(ctx):
    return os.path.join(ctx.root, "downloads", "Retro.zip")


def prepare(ctx):
    os.makedirs(os.path.dirname(_pack(ctx)), exist_ok=True)
    with zipfile.ZipFile(_pack(ctx), "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("Retro/content/textures/retro.png", TEXTURE)
        archive.writestr("Retro/readme.txt", "not for the client")


def run(ctx, driver):
    check(driver.goto_page("mods"), "the Mods page opens")
    # The page passes the path the open dialog gave; the dialog itself is the window shell's.
    reply = driver.invoke("mod_create", {"kind": "pack", "path": _pack(ctx)})
    check(reply == {"ok": {"applied": 1, "restored": 0, "errors": []}}, f"the pack is imported and applied ({reply})")
    client_file = os.path.join(ctx.client_folder, "content", "textures", "retro.png")
    check(os.path.exists(client_file) and open(client_file, "rb").read() == TEXTURE, "the client holds the pack's file")

    overview = driver.invoke("mods_overview").get("ok") or {}
    packs = [mod for mod in overview.get("mods", []) if mod.get("name") == "Retro"]
    check(len(packs) == 1 and packs[0].get("kind") == "pack", f"the pack is listed as a mod named Retro ({overview})")
    if not packs:
        return
    mod_id = packs[0]["id"]
    driver.goto_page("home")
    driver.goto_page("mods")
    row = f'[data-mod="{mod_id}"]'
    check(driver.wait_for(f'document.querySelector({json.dumps(row)})?.textContent.includes("Retro")'),
          "the Mods page shows the pack")

    target = os.path.join(ctx.root, "exports", "retro-export.zip")
    os.makedirs(os.path.dirname(target), exist_ok=True)
    reply = driver.invoke("mod_export", {"id": mod_id, "path": target})
    check(reply == {"ok": None}, f"the mod is exported ({reply})")
    try:
        with zipfile.ZipFile(target) as archive:
            entries = [(info.filename, info.date_time, archive.read(info)) for info in archive.infolist()]
    except (OSError, zipfile.BadZipFile) as error:
        entries = [str(error)]
    check(entries == [("content/textures/retro.png", (1980, 1, 1, 0, 0, 0), TEXTURE)],
          f"the export holds the pack's file dated 1980-01-01 ({entries})")
    inside = driver.invoke("mod_export", {"id": mod_id, "path": os.path.join(ctx.data, "x.zip")})
    check(inside == {"error": "Choose an export outside the Vask data and Roblox folders."},
          f"an export into the data folder is refused ({inside})")

    reply = driver.invoke("mod_delete", {"id": mod_id})
    check("ok" in reply, f"the pack is removed again ({reply})")
    check(not os.path.exists(client_file), "the client no longer holds the pack's file")
    driver.goto_page("home")
