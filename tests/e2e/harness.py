"""What every end-to-end case shares: checks, the WebDriver client, and the run's context.

The program is started once for all cases (see run.py); a case may restart it (Driver.restart).
A case file in cases/ may define
  prepare(ctx)        before the program starts: install files, start fake services on 127.0.0.1,
                      add to ctx.env (the program's environment) or ctx.args (its arguments);
  run(ctx, driver)    with the program running and the main window current;
  cleanup(ctx)        at the end, whatever happened.
Cases run in the order of their file names and leave the main window current.
"""
import json
import os
import shutil
import socket
import subprocess
import time
import urllib.error
import urllib.request

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


ELEMENT = "element-6066-11e4-a52e-4f735466cecf"


class Driver:
    def __init__(self, port):
        self.base = f"http://127.0.0.1:{port}"
        self.session = None
        self.capabilities = {}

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

    def run(self, script, *args, timeout=20):
        """Runs an async script whose last argument is the callback; returns what it passed."""
        return self.s("POST", "/execute/async", {"script": script, "args": list(args)}, timeout)

    def sync(self, script, *args):
        """Runs a script and returns its value."""
        return self.s("POST", "/execute/sync", {"script": script, "args": list(args)})

    def invoke(self, command, args=None):
        """Calls a command of the program through the page's bridge: {"ok": value} or {"error": text}."""
        return self.run(INVOKE, command, args or {})

    def wait_for(self, expression, limit_ms=5000):
        """Polls a script expression in the page until it is truthy; returns its last value."""
        # The expression is part of the script's text: the page's security policy refuses eval.
        return self.run(WAIT_FOR.replace("EXPRESSION", expression), limit_ms, timeout=limit_ms / 1000 + 10)

    def click(self, selector, limit_ms=5000):
        """Clicks the first element matching a CSS selector once it exists; True when clicked."""
        found = self.wait_for(f"document.querySelector({json.dumps(selector)}) !== null", limit_ms)
        if not found:
            return False
        element = self.s("POST", "/element", {"using": "css selector", "value": selector})
        if not isinstance(element, dict) or ELEMENT not in element:
            return False
        reply = self.s("POST", f"/element/{element[ELEMENT]}/click", {})
        return not (isinstance(reply, dict) and "error" in reply)

    def start(self, ctx):
        """Starts the program under test in a new session; True when the session exists."""
        started = time.time()
        session = self.call("POST", "/session", {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": ctx.vask, "args": ctx.args}}}}, timeout=40)
        if not check(isinstance(session, dict) and "sessionId" in session,
                     f"session created ({time.time() - started:.1f} s)"):
            print(session)
            return False
        self.session = session["sessionId"]
        self.capabilities = session["capabilities"]
        return check(self.wait_for_windows(), f"every window's page has loaded ({time.time() - started:.1f} s)")

    def wait_for_windows(self, limit_s=30):
        """Waits until the page of every window that has one has loaded, with its bridge (at start,
        the main window's alone). Leaves the current window current."""
        current = self.s("GET", "/window")
        # The main view shows its first frame from the page's own markup and its script takes it
        # over a moment later: a press before then is answered only once it has.
        loaded = ("return location.href.startsWith('vask://localhost/') && document.readyState === 'complete'"
                  " && !!window.__VASK__ && (new URLSearchParams(location.search).has('view')"
                  " || Object.keys(document.querySelector('#root > *') || {}).some(k => k.startsWith('__reactFiber$')))")

        def all_loaded():
            handles = self.s("GET", "/window/handles")
            if not isinstance(handles, list) or not handles:
                return False
            for handle in handles:
                self.s("POST", "/window", {"handle": handle})
                if self.sync(loaded) is not True:
                    return False
            return True

        done = wait_until(all_loaded, limit_s, 0.2)
        self.s("POST", "/window", {"handle": current})
        return done

    def restart(self, ctx):
        """Ends the program by closing its main window, as a user would, and starts it again on
        the same folders; True when it runs again."""
        self.sync("window.__VASK__.invoke('plugin:window|close', {}); return true;")
        ended = wait_until(lambda: not ctx.processes(), 15, 0.2)
        self.call("DELETE", f"/session/{self.session}")
        self.session = None
        if not check(ended, "the program ended before its restart"):
            return False
        return self.start(ctx)

    def close_release_notes(self):
        """Closes the release notes that greet a first start and cover the page, if they show."""
        self.wait_for('document.querySelector("[data-current-page]") !== null', 10000)
        close = '[aria-label="Close release notes"]'
        if self.wait_for(f"document.querySelector({json.dumps(close)}) !== null", 1500):
            self.click(close)
            self.wait_for("document.querySelector('[role=dialog]') === null")

    def goto_page(self, name):
        """Opens a page from the sidebar and waits until it is shown; True when it is."""
        self.click(f'aside button[data-page="{name}"]')
        return self.wait_for(
            f'document.querySelector("[data-current-page]")?.getAttribute("data-current-page") === {json.dumps(name)}')


INVOKE = """
const [command, args, done] = arguments;
window.__VASK__.invoke(command, args).then(v => done({ok: v}), e => done({error: String(e)}));
"""

WAIT_FOR = """
const [limit, done] = arguments;
const start = Date.now();
(function poll() {
  let value;
  try { value = (EXPRESSION); } catch (error) { value = undefined; }
  if (value || Date.now() - start > limit) done(value ?? null); else setTimeout(poll, 50);
})();
"""


class Context:
    """One run: the program under test, its temporary folders and environment."""

    def __init__(self, vask, artifacts, tools, root):
        self.vask = vask
        self.artifacts = artifacts
        self.tools = tools
        self.root = root
        self.appdata = os.path.join(root, "appdata")
        self.local = os.path.join(root, "local")
        self.program_files = os.path.join(root, "program-files")
        for folder in (self.appdata, self.local, self.program_files):
            os.makedirs(folder)
        self.data = os.path.join(self.appdata, "Vask")
        # Links the program opens are recorded by a stand-in for xdg-open, never shown in a browser.
        bin_folder = os.path.join(root, "bin")
        os.makedirs(bin_folder)
        self.path_without_stand_ins = os.environ.get("PATH", "")
        self.links_file = os.path.join(root, "opened-links.txt")
        opener = os.path.join(bin_folder, "xdg-open")
        with open(opener, "w") as file:
            file.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{self.links_file}"\n')
        os.chmod(opener, 0o755)
        self.env = dict(os.environ, APPDATA=self.appdata, LOCALAPPDATA=self.local,
                        **{"ProgramFiles(x86)": self.program_files},
                        # The desktop's settings and entries of the user (game-link handlers among them).
                        XDG_CONFIG_HOME=os.path.join(root, "config"),
                        XDG_DATA_HOME=os.path.join(root, "data"),
                        # The watcher's lock lives here: another run on the machine must not hold it.
                        XDG_RUNTIME_DIR=self.runtime_folder(root),
                        PATH=bin_folder + os.pathsep + os.environ.get("PATH", ""))
        self.args = ["--automation"]
        self.cleanups = []
        # Every case finds the game client installed, as a player would have it.
        self.client_folder = self.install_fake_client("version-e2e0001")

    def trust(self, certificate_file):
        """The program trusts this test certificate beside those trusted already (one file of them
        all, as the program takes one)."""
        bundle = os.path.join(self.root, "trusted-certificates.pem")
        with open(certificate_file) as source, open(bundle, "a") as file:
            file.write(source.read())
        self.env["VASK_TEST_CA_FILE"] = bundle

    @staticmethod
    def runtime_folder(root):
        folder = os.path.join(root, "runtime")
        os.makedirs(folder, mode=0o700, exist_ok=True)
        return folder

    def install_fake_client(self, version):
        folder = os.path.join(self.local, "Roblox", "Versions", version)
        os.makedirs(folder, exist_ok=True)
        shutil.copy(os.path.join(self.tools, "fake_game_client"), os.path.join(folder, "RobloxPlayerBeta.exe"))
        return folder

    def real_program(self, name):
        """The system's own program of that name, not the run's stand-in (xdg-open)."""
        return shutil.which(name, path=self.path_without_stand_ins)

    def opened_links(self):
        """The addresses the program has asked to open in the browser, oldest first."""
        try:
            with open(self.links_file) as file:
                return file.read().splitlines()
        except OSError:
            return []

    def on_cleanup(self, function):
        self.cleanups.append(function)

    def processes(self, program=None):
        """Live processes started from `program` (default: the program under test) on this run's data."""
        program = os.path.realpath(program or self.vask)
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/environ", "rb") as file:
                    if f"APPDATA={self.appdata}".encode() not in file.read().split(b"\0"):
                        continue
                with open(f"/proc/{entry}/stat") as file:
                    state = file.read().rsplit(")", 1)[1].split()[0]
                if os.path.realpath(f"/proc/{entry}/exe") == program and state != "Z":
                    found.append(int(entry))
            except OSError:
                pass
        return found

    def client_processes(self):
        """Fake game clients started from this run's folders."""
        found = []
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    if os.path.realpath(f"/proc/{entry}/exe").startswith(self.root + os.sep):
                        found.append(int(entry))
                except OSError:
                    pass
        return found

    def screenshot(self, name):
        """An X screenshot of the main window, kept as an artifact; returns its path."""
        os.makedirs(self.artifacts, exist_ok=True)
        path = os.path.join(self.artifacts, name)
        windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Vask$"],
                                 capture_output=True, text=True).stdout.split()
        if windows:
            geometry = dict(line.split("=") for line in subprocess.run(
                ["xdotool", "getwindowgeometry", "--shell", windows[0]], capture_output=True, text=True).stdout.split())
            crop = f"{geometry['WIDTH']}x{geometry['HEIGHT']}+{geometry['X']}+{geometry['Y']}"
            subprocess.run(["import", "-window", "root", "-crop", crop, path], capture_output=True)
        return path


def wait_until(condition, limit_s=10, step_s=0.1):
    """Polls a Python condition until it holds or the time is up; returns its last value."""
    deadline = time.time() + limit_s
    while True:
        value = condition()
        if value or time.time() > deadline:
            return value
        time.sleep(step_s)


def client_settings_path(ctx):
    """The game client's settings file, which holds its frame-rate cap."""
    return os.path.join(ctx.local, "Roblox", "GlobalBasicSettings_13.xml")


def client_settings_with(cap):
    """That file as the client writes it, with `cap` as its frame-rate cap."""
    return ('<roblox version="4">\r\n\t<Item class="UserGameSettings">\r\n\t\t<Properties>\r\n'
            f'\t\t\t<int name="FramerateCap">{cap}</int>\r\n'
            '\t\t\t<string name="LastName">Zoë</string>\r\n\t\t</Properties>\r\n\t</Item>\r\n</roblox>')


def write_client_settings(ctx, cap):
    os.makedirs(os.path.dirname(client_settings_path(ctx)), exist_ok=True)
    with open(client_settings_path(ctx), "w", encoding="utf-8", newline="") as file:
        file.write(client_settings_with(cap))


def read_text(path):
    """A file's text exactly as it stands (line ends kept), or None when it cannot be read."""
    try:
        with open(path, encoding="utf-8", newline="") as file:
            return file.read()
    except OSError:
        return None
