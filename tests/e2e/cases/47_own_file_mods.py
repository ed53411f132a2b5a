"""Mods from the player's own files: a death sound, a cursor picture, a font and six sky pictures
chosen on the Mods page become listed mods whose files land in the client; a text file posing as
a sound is refused."""
import json
import os
import struct
import zlib

from harness import check

SOUND = b"OggS\x00\x02" + b"vorbis death sound"
FONT = b"\x00\x01\x00\x00 font tables"
FACES = ["ft", "bk", "lf", "rt", "up", "dn"]


def _picked(ctx, name):
    return os.path.join(ctx.root, "picked", name)


def _png(width, height, rgba):
    """A PNG of one colour, made with nothing but zlib."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\x00" + bytes(rgba) * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def _read(path):
    try:
        with open(path, "rb") as file:
            return file.read()
    except OSError:
        return None


def prepare(ctx):
    os.makedirs(_picked(ctx, ""), exist_ok=True)
    for name, data in (("Bonk.ogg", SOUND), ("notes.ogg", b"not a sound at all"),
                       ("Pointer.png", _png(128, 32, (255, 0, 0, 255))), ("Rounded.TTF", FONT)):
        with open(_picked(ctx, name), "wb") as file:
            file.write(data)
    for face in FACES:
        with open(_picked(ctx, f"sky-{face}.png"), "wb") as file:
            file.write(_png(16, 16, (0, 0, 255, 255)))
    families = os.path.join(ctx.client_folder, "content", "fonts", "families")
    os.makedirs(families, exist_ok=True)
    with open(os.path.join(families, "Gotham.json"), "w") as file:
        json.dump({"name": "Gotham", "faces": [{"name": "Bold", "assetId": "rbxasset://fonts/gotham-bold.ttf"}]}, file)


def _listed(driver, name):
    overview = driver.invoke("mods_overview").get("ok") or {}
    return [mod for mod in overview.get("mods", []) if mod.get("name") == name]


def run(ctx, driver):
    check(driver.goto_page("mods"), "the Mods page opens")
    # The page passes on the path its open dialog gave; the dialog itself is the window shell's.
    reply = driver.invoke("mod_create", {"kind": "sound", "path": _picked(ctx, "Bonk.ogg")})
    check(reply == {"ok": {"applied": 1, "restored": 0, "errors": []}}, f"the death sound is made and applied ({reply})")
    sound = os.path.join(ctx.client_folder, "content", "sounds", "ouch.ogg")
    check(_read(sound) == SOUND, "the client's death sound is the chosen file")

    reply = driver.invoke("mod_create", {"kind": "cursor", "path": _picked(ctx, "Pointer.png")})
    check(reply == {"ok": {"applied": 2, "restored": 0, "errors": []}}, f"the cursor is made and applied ({reply})")
    cursor = _read(os.path.join(ctx.client_folder, "content", "textures", "Cursors", "KeyboardMouse", "ArrowCursor.png"))
    size = struct.unpack(">II", cursor[16:24]) if cursor and cursor.startswith(b"\x89PNG") else None
    check(size == (64, 64), f"the client's arrow cursor is the picture as a 64 × 64 PNG ({size})")

    reply = driver.invoke("mod_create", {"kind": "sound", "path": _picked(ctx, "notes.ogg")})
    check(reply == {"error": "The death sound has to be an .ogg file."}, f"a text file named .ogg is refused ({reply})")
    check(_read(sound) == SOUND, "the refused file changed nothing")

    reply = driver.invoke("mod_create", {"kind": "font", "path": _picked(ctx, "Rounded.TTF")})
    check(reply == {"ok": {"applied": 2, "restored": 0, "errors": []}}, f"the font is made and applied ({reply})")
    fonts = os.path.join(ctx.client_folder, "content", "fonts")
    check(_read(os.path.join(fonts, "VaskFont.ttf")) == FONT, "the client holds the chosen font")
    family = json.loads(_read(os.path.join(fonts, "families", "Gotham.json")) or b"null")
    check(family == {"name": "Gotham", "faces": [{"name": "Bold", "assetId": "rbxasset://fonts/VaskFont.ttf"}]},
          f"the client's font family points at it ({family})")

    faces = {face: _picked(ctx, f"sky-{face}.png") for face in FACES}
    reply = driver.invoke("mod_create", {"kind": "skybox-import", "name": "Deep blue", "faces": faces})
    check(reply == {"ok": {"applied": 6, "restored": 0, "errors": []}}, f"the sky is made and applied ({reply})")
    sky = os.path.join(ctx.client_folder, "PlatformContent", "pc", "textures", "sky")
    written = sorted(name for name in os.listdir(sky) if (_read(os.path.join(sky, name)) or b"").startswith(b"DDS ")) \
        if os.path.isdir(sky) else []
    check(written == sorted(f"sky512_{face}.tex" for face in FACES), f"the client's sky folder holds six DDS faces ({written})")

    names = ["Bonk (death sound)", "Pointer (cursor)", "Rounded (font)", "Deep blue"]
    made = [mod for name in names for mod in _listed(driver, name)]
    check(len(made) == 4 and all(mod.get("enabled") for mod in made), f"the four mods are listed and on ({made})")
    driver.goto_page("home")
    driver.goto_page("mods")
    for mod in made:
        row = f'[data-mod="{mod["id"]}"]'
        check(driver.wait_for(f'document.querySelector({json.dumps(row)})?.textContent.includes({json.dumps(mod["name"])})'),
              f"the Mods page shows {mod['name']}")

    # Later cases find the client as it was.
    for mod in made:
        reply = driver.invoke("mod_delete", {"id": mod["id"]})
        check("ok" in reply, f"{mod['name']} is removed again ({reply})")
    check(_read(sound) != SOUND, "the client no longer holds the chosen sound")
    driver.goto_page("home")
