#!/usr/bin/env python3
"""End-to-end test of the real `vask` binary, driven by WebKitWebDriver under Xvfb.

Usage: webdriver_test.py <vask binary> <artifacts folder>
Run under a display (xvfb-run -a). Uses a temporary APPDATA; keeps a screenshot of the main view.
"""
import base64
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

VASK, ARTIFACTS = sys.argv[1], sys.argv[2]
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Driver:
    def __init__(self, port):
        self.base = f"http://127.0.0.1:{port}"
        self.session = None

    def call(self, method, path, body=None, timeout=20):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                return json.loads(response.read())["value"]
        except urllib.error.HTTPError as error:
            return {"error": json.loads(error.read()).get("value")}

    def s(self, method, path, body=None, timeout=20):
        return self.call(method, f"/session/{self.session}{path}", body, timeout)

    def run(self, script, *args):
        """Runs an async script whose last argument is the callback; returns what it passed."""
        return self.s("POST", "/execute/async", {"script": script, "args": list(args)})


INVOKE = """
const [command, args, done] = arguments;
window.__VASK__.invoke(command, args).then(v => done({ok: v}), e => done({error: String(e)}));
"""


def vask_processes(appdata):
    """Live processes of the program under test (found by the test's own APPDATA)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as file:
                if f"APPDATA={appdata}".encode() not in file.read().split(b"\0"):
                    continue
            with open(f"/proc/{entry}/stat") as file:
                state = file.read().rsplit(")", 1)[1].split()[0]
            if os.path.realpath(f"/proc/{entry}/exe") == os.path.realpath(VASK) and state != "Z":
                found.append(int(entry))
        except OSError:
            pass
    return found


def invoke(driver, command, args=None):
    return driver.run(INVOKE, command, args or {})


def main():
    appdata = tempfile.mkdtemp(prefix="vask-e2e-")
    env = dict(os.environ, APPDATA=appdata)
    port = free_port()
    driver_process = subprocess.Popen(["WebKitWebDriver", f"--port={port}"], env=env,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    driver = Driver(port)
    try:
        deadline = time.time() + 10
        while time.time() < deadline:
            try:
                socket.create_connection(("127.0.0.1", port), 0.2).close()
                break
            except OSError:
                time.sleep(0.1)
        started = time.time()
        session = driver.call("POST", "/session", {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": VASK, "args": ["--automation"]}}}}, timeout=40)
        check(isinstance(session, dict) and "sessionId" in session, f"session created ({time.time() - started:.1f} s)")
        if "sessionId" not in session:
            print(session)
            return
        driver.session = session["sessionId"]
        check(session["capabilities"].get("browserName") == "Vask", "the program names itself Vask")

        # The three windows exist, each on its own view of the one embedded page.
        handles = driver.s("GET", "/window/handles")
        check(len(handles) == 3, f"three windows exist ({len(handles)})")
        main_handle = driver.s("GET", "/window")
        addresses = set()
        for handle in handles:
            driver.s("POST", "/window", {"handle": handle})
            addresses.add(driver.s("GET", "/url"))
            # Only the main window is shown at start; the overlay windows exist hidden.
            label = driver.s("POST", "/execute/sync", {"script": "return window.__VASK__.label", "args": []})
            visible = invoke(driver, "plugin:window|is_visible")
            check(visible == {"ok": label == "main"}, f"{label} is {'shown' if label == 'main' else 'hidden'} ({visible})")
        check(addresses == {"vask://localhost/index.html", "vask://localhost/index.html?view=crosshair",
                            "vask://localhost/index.html?view=panel"}, f"window addresses {sorted(addresses)}")
        driver.s("POST", "/window", {"handle": main_handle})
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

        # Commands round-trip through the bridge.
        reply = invoke(driver, "status")
        check("ok" in reply and isinstance(reply["ok"], dict) and "installed" in reply["ok"],
              f"status answers through the bridge ({reply})")
        reply = invoke(driver, "no_such_command")
        check(reply == {"error": "Command no_such_command not found"}, f"an unknown command is not found ({reply})")
        reply = invoke(driver, "plugin:app|version")
        check(reply == {"ok": "0.2.0"}, f"plugin:app|version answers 0.2.0 ({reply})")
        reply = invoke(driver, "plugin:window|is_visible", {"label": "main"})
        check(reply == {"ok": True}, f"the main window is visible ({reply})")

        # Shell commands outside the capability set are refused.
        for command in ("plugin:window|hide", "plugin:window|set_size", "plugin:updater|check",
                        "plugin:global-shortcut|register"):
            reply = invoke(driver, command, {"label": "main"})
            check(reply == {"error": f"Command {command} not allowed by ACL"}, f"{command} refused ({reply})")
        reply = invoke(driver, "plugin:opener|open_url", {"url": "file:///etc/passwd"})
        check(reply == {"error": "Not allowed to open url file:///etc/passwd"}, f"the opener refuses file: ({reply})")
        reply = invoke(driver, "plugin:window|minimize", {"label": "panel"})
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
        check(len(driver.s("GET", "/window/handles")) == 3, "no window was added")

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
        second = subprocess.run([VASK, "--page", "mods"], env=env, timeout=20, capture_output=True)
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
        os.makedirs(ARTIFACTS, exist_ok=True)
        screen = os.path.join(ARTIFACTS, "e2e-screen.png")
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
        reply = invoke(driver, "plugin:dialog|open", {"options": {"title": "Pick a file"}})
        canceller.join()
        check(reply == {"ok": None}, f"a cancelled open dialog answers null ({reply})")

        # A screenshot of the main view, kept as an artifact.
        os.makedirs(ARTIFACTS, exist_ok=True)
        shot = driver.s("GET", "/screenshot")
        if isinstance(shot, str):
            path = os.path.join(ARTIFACTS, "e2e-main.png")
            with open(path, "wb") as file:
                file.write(base64.b64decode(shot))
            check(os.path.getsize(path) > 1000, f"screenshot kept at {path}")
        else:
            check(False, f"screenshot ({shot})")
        # Closing "main" from its title bar ends the whole program.
        programs = vask_processes(appdata)
        check(len(programs) == 1, f"one program runs on the test's data folder ({programs})")
        driver.s("POST", "/execute/sync", {"script": "window.__VASK__.invoke('plugin:window|close', {}); return true;",
                                           "args": []})
        deadline = time.time() + 15
        while time.time() < deadline and vask_processes(appdata):
            time.sleep(0.2)
        check(not vask_processes(appdata), "closing the main window ends the program")
    finally:
        if driver.session:
            driver.call("DELETE", f"/session/{driver.session}")
        driver_process.terminate()
        try:
            driver_process.wait(10)
        except subprocess.TimeoutExpired:
            driver_process.kill()
        shutil.rmtree(appdata, ignore_errors=True)


main()
if failures:
    print(f"{len(failures)} check(s) failed", flush=True)
    sys.exit(1)
