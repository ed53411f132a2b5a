"""Built-in skies: a sky picked on the Mods page is drawn by the program and lands in the client's sky folder.
With the client away, a sky picked or switched off is kept and the page says that it waits; once the client
is back, the window finds it within seconds and its files follow the mods without a start of the game."""
import json
import os
import time

from harness import check, wait_until

FACES = ["ft", "bk", "lf", "rt", "up", "dn"]
# 128-byte header and a BC1 mipmap chain from 1024 × 1024 down to 1 × 1.
TEXTURE_BYTES = 128 + 699064


def _faces(client_folder):
    folder = os.path.join(client_folder, "PlatformContent", "pc", "textures", "sky")
    return {key: os.path.join(folder, f"sky512_{key}.tex") for key in FACES}


def _texture_sizes(ctx, client_folder=None):
    sizes = {}
    for key, path in _faces(client_folder or ctx.client_folder).items():
        try:
            with open(path, "rb") as file:
                head = file.read(128)
            sizes[key] = (head[:4], head[84:88], os.path.getsize(path))
        except OSError:
            sizes[key] = None
    return sizes


def _read(path):
    try:
        with open(path, "rb") as file:
            return file.read()
    except OSError:
        return None


def _vapor_mods(driver):
    overview = driver.invoke("mods_overview").get("ok") or {}
    return [mod for mod in overview.get("mods", []) if mod.get("kind") == "skybox" and mod.get("preset") == "vapor"]


def run(ctx, driver):
    check(driver.goto_page("mods"), "the Mods page opens")
    loaded = driver.wait_for("""(() => {
  const images = [...document.querySelectorAll("button[data-sky] img")];
  return images.length === 12 && images.every((image) => image.complete && image.naturalWidth === 320)
    && images.map((image) => image.closest("button").dataset.sky);
})()""", 15000)
    check(isinstance(loaded, list) and loaded[:3] == ["midnight", "sunset", "vapor"] and len(loaded) == 12,
          f"the twelve sky previews show as 320 × 180 pictures, in order ({loaded})")

    button = 'button[data-sky="vapor"]'
    check(driver.click(button), "the Vaporwave sky is clicked")
    expected = {key: (b"DDS ", b"DXT1", TEXTURE_BYTES) for key in FACES}
    check(wait_until(lambda: _texture_sizes(ctx) == expected, 30),
          f"the client's sky folder holds the six DDS faces ({_texture_sizes(ctx)})")
    pressed = f'document.querySelector({json.dumps(button)})?.getAttribute("aria-pressed")'
    check(driver.wait_for(f'{pressed} === "true"', 10000), "the Vaporwave sky shows as in use")
    ctx.screenshot("mods-sky-presets.png")

    mods = _vapor_mods(driver)
    check(len(mods) == 1 and mods[0].get("name") == "Vaporwave sky" and mods[0].get("enabled"),
          f"the sky is listed as one enabled mod named Vaporwave sky ({mods})")
    if mods:
        stored = os.path.join(ctx.data, "mods", mods[0]["id"], "files", "PlatformContent", "pc", "textures", "sky")
        same = [key for key, path in _faces(ctx.client_folder).items()
                if _read(path) == _read(os.path.join(stored, f"sky512_{key}.tex"))]
        check(same == FACES, f"the client's faces are the ones the program drew for the mod ({same})")

    # A second click switches the sky back off: the client had no sky of its own here.
    check(driver.click(button), "the Vaporwave sky is clicked again")
    check(wait_until(lambda: all(size is None for size in _texture_sizes(ctx).values()), 15),
          "the client's sky faces are gone again")
    check(driver.wait_for(f'{pressed} === "false"', 10000), "the Vaporwave sky shows as not in use")
    for mod in _vapor_mods(driver):
        driver.invoke("mod_delete", {"id": mod["id"]})
    # The page shows the list as it was before the removal; opened again, it asks for it anew.
    check(driver.goto_page("home") and driver.goto_page("mods"), "the Mods page opens again")

    versions = os.path.dirname(ctx.client_folder)
    status_text = '(document.querySelector("[data-testid=status-card]")?.textContent ?? "")'
    client_files = '(document.querySelector("[data-client-files]")?.textContent ?? "")'
    waiting = "Your latest changes wait for Roblox"
    faces_in = lambda: _texture_sizes(ctx) == expected
    faces_out = lambda: all(size is None for size in _texture_sizes(ctx).values())

    def away():
        os.rename(versions, versions + ".away")
        check(driver.wait_for(f'{status_text}.includes("Roblox not found")', 15000), "the window sees the client gone")

    def back(what):
        os.rename(versions + ".away", versions)
        began = time.monotonic()
        # "Roblox ready", or "Roblox is running" while another test's stand-in client runs.
        found = driver.wait_for(f'/^Roblox (ready|is running)/.test({status_text})', 15000)
        print(f"   the client was shown as found {time.monotonic() - began:.1f} s after it came back", flush=True)
        check(found, "the window finds the client back")
        check(wait_until(what, 20), f"the client's sky folder follows the mods without a start ({_texture_sizes(ctx)})")
        check(driver.wait_for(f'!{client_files}.includes("wait")', 10000), "the page no longer says that a change waits")

    away()
    try:
        check(driver.click(button), "the Vaporwave sky is clicked with no client installed")
        # The program keeps the new sky for the client: told as made, in a plain toast. The toast of
        # the switch-off before may still be showing beside it.
        kept = "Mod saved and switched on. It goes into Roblox as soon as Vask finds it."
        toast = driver.wait_for(f"""[...document.querySelectorAll("[data-toast]")]
  .find((toast) => toast.textContent === {json.dumps(kept)})?.dataset.bad""", 15000)
        check(toast == "false", f"the page says the sky is kept for Roblox, in a plain toast ({toast})")
        check(driver.wait_for(f'{pressed} === "true"', 5000), "the Vaporwave sky shows as in use")
        mods = _vapor_mods(driver)
        check(len(mods) == 1 and mods[0].get("enabled"), f"the sky is kept, switched on ({mods})")
        check(driver.wait_for(f'{client_files}.includes("{waiting}")', 5000), "the page says that the change waits for Roblox")
        ctx.screenshot("mods-sky-without-client.png")
    finally:
        back(faces_in)

    # Switched off while the client is away: its faces leave the client once it is back.
    away()
    try:
        check(driver.click(button), "the Vaporwave sky is clicked again with no client installed")
        check(driver.wait_for(f'{pressed} === "false"', 10000), "the Vaporwave sky shows as not in use")
        check(driver.wait_for(f'{client_files}.includes("{waiting}")', 5000), "the page says that the change waits for Roblox")
        moved = os.path.join(versions + ".away", os.path.basename(ctx.client_folder))
        check(_texture_sizes(ctx, moved) == expected, "the client's faces stay while it is away")
    finally:
        back(faces_out)
    for mod in _vapor_mods(driver):
        driver.invoke("mod_delete", {"id": mod["id"]})
    driver.goto_page("home")
