"""The window shell: three windows, the frame, the bridge, the security policy, events, a second
start handing over, dialogs, and what the display shows."""
import os
import subprocess
import threading
import time

from game_window import shown_at
from harness import check


def run(ctx, driver):
    # The three windows exist; at start only the main window has its page. The overlay windows,
    # hidden until a game shows, get theirs when they first show (the overlay case looks at them).
    handles = driver.s("GET", "/window/handles")
    check(len(handles) == 1, f"only the main window has a page at start ({len(handles)})")
    check(driver.s("GET", "/url") == "vask://localhost/index.html", "the main window's address")
    check(driver.invoke("plugin:window|is_visible") == {"ok": True}, "the main window is shown")
    check(shown_at("Vask crosshair") is None and shown_at("Vask panel") is None, "the overlay windows exist hidden")
    titles = subprocess.run(["xdotool", "search", "--name", "^Vask"], capture_output=True, text=True).stdout.split()
    names = {subprocess.run(["xdotool", "getwindowname", w], capture_output=True, text=True).stdout.strip()
             for w in titles}
    check({"Vask", "Vask crosshair", "Vask panel"} <= names, f"window titles {sorted(names)}")

    # The main view renders its frame: the sidebar, the page area on the home page, and the
    # status card answered by the real status command.
    # React renders after the page has loaded: wait up to five seconds for the page area.
    driver.s("POST", "/timeouts", {"implicit": 5000})
    area = driver.s("POST", "/element", {"using": "css selector", "value": "[data-current-page]"})
    element = area.get("element-6066-11e4-a52e-4f735466cecf") if isinstance(area, dict) else None
    check(element is not None, f"the main view's page area exists ({area})")
    if element:
        page = driver.s("GET", f"/element/{element}/attribute/data-current-page")
        check(page == "home", f"the main view starts on the home page ({page})")
    labels = driver.s("POST", "/execute/sync", {
        "script": "return [...document.querySelectorAll('aside button[data-page]')].map((b) => b.textContent)",
        "args": []})
    check(labels == ["Home", "Mods", "Performance", "Overlay", "Account", "Settings"], f"the sidebar lists the pages ({labels})")
    card = driver.run("""
const done = arguments[0];
const start = Date.now();
(function poll() {
  const text = document.querySelector("[data-testid=status-card]")?.textContent ?? "";
  if (!text.includes("Checking") || Date.now() - start > 5000) done(text); else setTimeout(poll, 50);
})();
""")
    check(isinstance(card, str) and any(state in card for state in ("Roblox not found", "Roblox ready", "Roblox is running")),
          f"the status card shows the client's status ({card})")
    check(driver.s("POST", "/execute/sync", {"script": "return document.title", "args": []}) == "Vask",
          "the page document is the embedded index.html")
    check(driver.s("POST", "/execute/sync", {"script": "return window.__VASK__.label", "args": []}) == "main",
          "the bridge reports the main window's label")

    # The sans stack reaches the page without the faces this machine does not have, in its order.
    listed = subprocess.run(["fc-list", ":", "family"], capture_output=True, text=True, check=True).stdout
    installed = {name.strip().lower() for name in listed.replace(",", "\n").splitlines()}
    # "system-ui" stays where the desktop's face the configuration puts first for it is installed.
    def first_family(command):
        return subprocess.run(command + ["-f", "%{family[0]}", "system\\-ui"], capture_output=True, text=True,
                              check=True).stdout.strip().lower()
    desktop_face = first_family(["fc-pattern", "-c"]) == first_family(["fc-match"])
    expected = [name for name in ("Segoe UI Variable Display", "Segoe UI Variable", "Segoe UI")
                if name.lower() in installed] + (["system-ui"] if desktop_face else []) + ["sans-serif"]
    stacks = driver.s("POST", "/execute/sync", {"script": (
        "return [getComputedStyle(document.documentElement).getPropertyValue('--font-sans'),"
        " getComputedStyle(document.body).fontFamily]"), "args": []})
    for stack in stacks:
        check([name.strip().strip('"') for name in stack.split(",")] == expected,
              f"the page's sans stack keeps only the installed faces ({stack}, expected {expected})")

    # The grain layer, left out of the first frame, is over the page once the window has drawn.
    grain = driver.s("POST", "/execute/sync", {"script": (
        "const layer = getComputedStyle(document.body, '::before');"
        " return [document.documentElement.classList.contains('first-frame'), layer.display, layer.opacity,"
        " layer.mixBlendMode]"), "args": []})
    check(grain == [False, "block", "0.05", "overlay"], f"the grain layer covers the main view ({grain})")

    # WebKit's processes start with the program's heap and script engine settings for them
    # (programs the program starts itself go without them: the platform tests look at those).
    web = []
    for pid in os.listdir("/proc"):
        try:
            with open(f"/proc/{pid}/comm") as file:
                if not file.read().startswith("WebKitWebProces"):
                    continue
            # The process's C library ends each tunable it has read where it stood, in place.
            with open(f"/proc/{pid}/environ", "rb") as file:
                environment = file.read().replace(b"\0glibc.", b":glibc.").split(b"\0")
        except OSError:
            continue
        if f"APPDATA={ctx.appdata}".encode() in environment:
            web.append(sorted(entry.decode() for entry in environment
                              if entry.startswith((b"GLIBC_TUNABLES=", b"JSC_"))))
    check(web == [["GLIBC_TUNABLES=glibc.malloc.mmap_threshold=2097152:glibc.malloc.trim_threshold=4194304",
                   "JSC_useBaselineJIT=0"]],
          f"the web process has the heap and script engine settings ({web})")

    # Commands round-trip through the bridge.
    reply = driver.invoke("status")
    check("ok" in reply and isinstance(reply["ok"], dict) and "installed" in reply["ok"],
          f"status answers through the bridge ({reply})")
    reply = driver.invoke("no_such_command")
    check(reply == {"error": "Command no_such_command not found"}, f"an unknown command is not found ({reply})")
    reply = driver.invoke("plugin:app|version")
    check(reply == {"ok": "0.2.0"}, f"plugin:app|version answers 0.2.0 ({reply})")
    reply = driver.invoke("plugin:window|is_visible", {"label": "main"})
    check(reply == {"ok": True}, f"the main window is visible ({reply})")

    # Shell commands outside the capability set are refused.
    for command in ("plugin:window|hide", "plugin:window|set_size", "plugin:updater|check",
                    "plugin:global-shortcut|register"):
        reply = driver.invoke(command, {"label": "main"})
        check(reply == {"error": f"Command {command} not allowed by ACL"}, f"{command} refused ({reply})")
    reply = driver.invoke("plugin:opener|open_url", {"url": "file:///etc/passwd"})
    check(reply == {"error": "Not allowed to open url file:///etc/passwd"}, f"the opener refuses file: ({reply})")
    reply = driver.invoke("plugin:window|minimize", {"label": "panel"})
    check("error" in reply, f"a page cannot steer another window ({reply})")

    # Navigation away from our origin and pop-ups are refused (the address is a closed local
    # port, so nothing would leave the machine even if the refusal failed).
    reply = driver.run("""
const done = arguments[0];
const popup = window.open("http://127.0.0.1:9/popup");
location.href = "http://127.0.0.1:9/elsewhere";
setTimeout(() => done({popup: popup === null, href: location.href}), 700);
""")
    check(reply == {"popup": True, "href": "vask://localhost/index.html"}, f"navigation and pop-up refused ({reply})")
    check(len(driver.s("GET", "/window/handles")) == 1, "no window was added")

    # The security policy arrives with the page: an inline script is not run.
    reply = driver.run("""
const done = arguments[0];
const script = document.createElement("script");
script.textContent = "window.__inlineRan = true;";
document.head.append(script);
setTimeout(() => done(window.__inlineRan === true), 200);
""")
    check(reply is False, f"the policy blocks an inline script ({reply})")

    # The main window keeps its minimum size.
    rect = driver.s("POST", "/window/rect", {"width": 600, "height": 400})
    time.sleep(0.5)
    rect = driver.s("GET", "/window/rect")
    check(rect.get("width", 0) >= 1060 and rect.get("height", 0) >= 660, f"minimum size 1060 x 660 ({rect})")

    # An event reaches the page: one emitted through the shell, and "navigate" sent by the running
    # copy when a second start hands over its arguments.
    reply = driver.run("""
const done = arguments[0];
const stop = window.__VASK__.listen("e2e-ping", (payload) => { stop(); done(payload); });
window.__VASK__.invoke("plugin:event|emit", {event: "e2e-ping", payload: {n: 1, text: "</script>"}});
""")
    check(reply == {"n": 1, "text": "</script>"}, f"an emitted event reaches the page ({reply})")
    second = subprocess.run([ctx.vask, "--page", "mods"], env=ctx.env, timeout=20, capture_output=True)
    check(second.returncode == 0, f"a second start hands over and ends with 0 ({second.returncode})")
    reply = driver.run("""
const done = arguments[0];
const start = Date.now();
(function poll() {
  const page = document.querySelector("[data-current-page]")?.getAttribute("data-current-page");
  if (page === "mods" || Date.now() - start > 5000) done(page); else setTimeout(poll, 50);
})();
""")
    check(reply == "mods", f"navigate from the second start reaches the page ({reply})")

    # What the X display shows (not only WebKit's own snapshot): the main window's area of the
    # screen holds more than its plain background colour.
    os.makedirs(ctx.artifacts, exist_ok=True)
    screen = os.path.join(ctx.artifacts, "e2e-screen.png")
    main_windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Vask$"],
                                  capture_output=True, text=True).stdout.split()
    spread = 0.0
    if main_windows:
        geometry = dict(line.split("=") for line in subprocess.run(
            ["xdotool", "getwindowgeometry", "--shell", main_windows[0]],
            capture_output=True, text=True).stdout.split())
        crop = f"{geometry['WIDTH']}x{geometry['HEIGHT']}+{geometry['X']}+{geometry['Y']}"
        deadline = time.time() + 10
        while time.time() < deadline and spread < 0.01:
            subprocess.run(["import", "-window", "root", "-crop", crop, screen], capture_output=True)
            measured = subprocess.run(["convert", screen, "-format", "%[fx:standard_deviation]", "info:"],
                                      capture_output=True, text=True).stdout.strip()
            spread = float(measured or 0)
            if spread < 0.01:
                time.sleep(0.5)
    check(spread >= 0.01, f"the display shows the main view ({spread:.3f}; {screen})")

    # The open dialog answers when the user has chosen: cancelled here, so the answer is null.
    def cancel_dialog():
        deadline = time.time() + 10
        while time.time() < deadline:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Pick a file$"],
                                   capture_output=True, text=True).stdout.split()
            if found:
                # No window manager runs under Xvfb: focus the dialog directly, then press Escape.
                time.sleep(0.5)
                subprocess.run(["xdotool", "windowfocus", "--sync", found[0]], capture_output=True)
                subprocess.run(["xdotool", "key", "Escape"], capture_output=True)
                return
            time.sleep(0.2)
    canceller = threading.Thread(target=cancel_dialog)
    canceller.start()
    reply = driver.invoke("plugin:dialog|open", {"options": {"title": "Pick a file"}})
    canceller.join()
    check(reply == {"ok": None}, f"a cancelled open dialog answers null ({reply})")

    # A screenshot of the main view, kept as an artifact. It is taken from the X display: the
    # web view's own snapshot waits for a repaint, which a page at rest never makes.
    path = ctx.screenshot("e2e-main.png")
    check(os.path.exists(path) and os.path.getsize(path) > 1000, f"screenshot kept at {path}")
