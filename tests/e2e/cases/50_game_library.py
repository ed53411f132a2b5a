"""Game library: the Home page shows the game the fake client played, from its logs and the fake
web service, with its icon and play time; the search palette finds games on the service. A picture
from the web reaches the page through the program, and only from the platform's hosts."""
import json
import os
import subprocess

from harness import ELEMENT, check

HARBOUR = 4823110
service = {}


def prepare(ctx):
    process = subprocess.Popen([os.path.join(ctx.tools, "fake_web_api"), "--inline-images"],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    service["process"] = process
    service["origin"] = ctx.env["VASK_TEST_WEB_API_ORIGIN"] = process.stdout.readline().strip()
    # A second fake over HTTPS, on the same host, for pictures the program itself fetches.
    folder = os.path.join(ctx.root, "pictures-service")
    os.makedirs(folder)
    pictures = subprocess.Popen([os.path.join(ctx.tools, "fake_web_api"), "--pictures", "--tls", folder],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    service["pictures"] = pictures
    service["pictures_origin"] = pictures.stdout.readline().strip()
    ctx.trust(os.path.join(folder, "test-certificate.pem"))
    # One short session of the fake client, logged as the client logs it: join, chatter, leave.
    client = subprocess.run(
        [os.path.join(ctx.client_folder, "RobloxPlayerBeta.exe"), "roblox://experiences/start?placeId=9920431"],
        env=dict(ctx.env, VASK_FAKE_CLIENT_SESSION="{}", VASK_FAKE_CLIENT_LIFETIME="1",
                 VASK_FAKE_CLIENT_RECORD=os.path.join(ctx.root, "library-client-record.json")),
        timeout=30)
    check(client.returncode == 0, "the fake client played one session")


def tile(universe):
    return f'section[aria-label="Jump back in"] [data-testid=game-tile][data-universe="{universe}"]'


# Loads a picture through the program as the page's pictures load; its width, 0 when it failed.
LOAD_PICTURE = """
const [key, address, size] = arguments;
const image = new Image();
image.onload = () => { window.__pictures[key] = image.naturalWidth; };
image.onerror = () => { window.__pictures[key] = 0; };
window.__pictures ??= {};
image.src = "/picture?address=" + encodeURIComponent(address) + size;
"""


def check_pictures(driver):
    https, plain = service["pictures_origin"], service["origin"]
    cases = [
        ("from the platform's host", f"{https}/images/icon/7-64x48.png", "", 64),
        ("scaled to its shorter side", f"{https}/images/icon/7-64x48.png", "&size=24", 32),
        ("never scaled up", f"{https}/images/icon/7-64x48.png", "&size=96", 64),
        ("with a size that is no number", f"{https}/images/icon/7-64x48.png", "&size=24px", 0),
        ("not a picture", f"{https}/v1/games?universeIds=4823110", "", 0),
        ("not a picture, at a size", f"{https}/v1/games?universeIds=4823110", "&size=24", 0),
        ("over plain http", f"{plain}/images/icon/7-64x48.png", "", 0),
        ("from another host", "https://pictures.invalid/images/icon/7-64x48.png", "", 0),
    ]
    for key, (_, address, size, _) in enumerate(cases):
        driver.sync(LOAD_PICTURE, str(key), address, size)
    for key, (what, _, _, width) in enumerate(cases):
        shown = driver.wait_for(f'String(window.__pictures?.["{key}"] ?? "")', 10000)
        check(shown == str(width), f"a picture {what} is {'shown' if width else 'refused'} ({shown})")


def run(ctx, driver):
    driver.close_release_notes()
    check_pictures(driver)
    check(driver.goto_page("home"), "the Home page opens")
    found = driver.wait_for(f"document.querySelector({json.dumps(tile(HARBOUR))}) !== null", 15000)
    if not check(found, "the played game is in Jump back in"):
        return
    name = driver.sync(f"return document.querySelector({json.dumps(tile(HARBOUR) + ' [data-testid=tile-name]')}).textContent")
    check(name == "Harbour Tycoon", f"its tile names it ({name})")
    meta = driver.sync(f"return document.querySelector({json.dumps(tile(HARBOUR) + ' [data-testid=tile-meta]')}).textContent")
    check(isinstance(meta, str) and meta.startswith("under 1m · "), f"its tile shows its play time ({meta})")
    icon = f"document.querySelector({json.dumps(tile(HARBOUR) + ' img')})"
    loaded = driver.wait_for(f"{icon}?.complete && {icon}.naturalWidth > 0 && {icon}.src", 5000)
    check(isinstance(loaded, str) and loaded.startswith("data:image/svg+xml;base64,"), "its icon from the service is shown")
    session = driver.wait_for('document.querySelector("[data-testid=session-row]")?.textContent', 5000)
    check(isinstance(session, str) and "Harbour Tycoon" in session, f"the recent sessions list it ({session})")
    player = driver.wait_for('document.querySelector("[data-testid=profile-card]")?.textContent', 5000)
    check(isinstance(player, str) and "Harbour Builder" in player, "the profile of the logged player is shown")
    charts = driver.wait_for('document.querySelector(\'section[aria-label="Trending"] [data-testid=game-tile]\') !== null', 5000)
    check(charts, "the chart rows of the service are shown")
    # WebKit lays out anew an element whose transform changes: the slide and the rows, where things
    # move, must be laid out on their own for the rest of the page to stay still. What the slide
    # holds changes at every change of slide: its paint stays within the slide.
    contained = driver.sync("""return ['[data-testid=hero]', '[data-testid=slide-content]',
                                       '[data-testid=game-row] [data-fade]'].flatMap(
        (selector) => Array.from(document.querySelectorAll(selector),
            (box) => `${getComputedStyle(box).contain} ${box.getBoundingClientRect().height}`))""")
    check(isinstance(contained, list) and len(contained) >= 4
          and contained == ["size layout style 304", "strict 302"] + ["size layout style 198"] * (len(contained) - 2),
          f"the slide and the rows are laid out on their own ({contained})")

    field = driver.s("POST", "/element", {"using": "css selector", "value": 'input[role="combobox"]'})
    if not check(isinstance(field, dict) and ELEMENT in field, "the search field is found"):
        return
    element = field[ELEMENT]
    driver.s("POST", f"/element/{element}/value", {"text": "tower"})
    results = driver.wait_for(
        'Array.from(document.querySelectorAll("[role=listbox] [role=option]")).map(o => o.textContent).join("|")', 5000)
    check(isinstance(results, str) and "Tower Defense Frontier" in results and "Tower Climb" in results,
          f"the palette finds the service's games ({results})")
    option_icon = driver.sync('return document.querySelector("[role=listbox] [role=option] img")?.getAttribute("src")')
    check(isinstance(option_icon, str) and option_icon.startswith("data:image/svg+xml;base64,"), "found games carry their icons")
    driver.s("POST", f"/element/{element}/clear", {})
    driver.s("POST", f"/element/{element}/value", {"text": "\ue00c"})


def cleanup(ctx):
    for name in ("process", "pictures"):
        process = service.get(name)
        if process is None:
            continue
        process.stdin.close()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
