"""What the benchmarks share: starting the program or the minimal page and reading /proc."""
import atexit
import json
import os
import re
import shutil
import subprocess
import tempfile
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def paths(build):
    """The program and the minimal WebKitGTK page of a build folder."""
    return os.path.join(build, "src", "vask"), os.path.join(build, "bench", "minimal_webkit")


def program_version():
    with open(os.path.join(os.path.dirname(__file__), "..", "CMakeLists.txt")) as file:
        return re.search(r"project\(vask VERSION ([0-9.]+)", file.read()).group(1)


def scratch_folder(prefix="vask-bench-"):
    """A new folder that goes when the bench ends: a game environment alone holds about 200 MB."""
    folder = tempfile.mkdtemp(prefix=prefix)
    atexit.register(shutil.rmtree, folder, ignore_errors=True)
    return folder


def quiet_environment(notes_seen=False):
    """An environment whose data folder is new and in which no game client is installed.

    With `notes_seen` the release notes of this version count as read, so their dialog stays shut.
    The single-instance key follows the data folder, so a copy of the program that someone else runs
    on this machine is never reached.
    """
    root = scratch_folder()
    folders = {name: os.path.join(root, name) for name in ("appdata", "local", "programs")}
    for folder in folders.values():
        os.mkdir(folder)
    if notes_seen:
        os.mkdir(os.path.join(folders["appdata"], "Vask"))
        with open(os.path.join(folders["appdata"], "Vask", "seen-version.json"), "w") as file:
            file.write(f'"{program_version()}"')
    return dict(
        os.environ,
        APPDATA=folders["appdata"],
        LOCALAPPDATA=folders["local"],
        **{"ProgramFiles(x86)": folders["programs"]},
        VASK_REPORT_FIRST_FRAME="1",
    )


# Home full: a play history of FULL_HOME_SESSIONS sessions over FULL_HOME_GAMES games of the fake
# platform service of the tests, which serves their names, pictures (at the sizes the platform
# serves) and charts on 127.0.0.1 over HTTPS. Only a build made with VASK_AUTOMATION (cmake --preset
# automation) can be pointed at it.
FULL_HOME_GAMES = 40
FULL_HOME_SESSIONS = 1000
# The player of the fake client's sessions, whose profile the fake service knows.
PLAYER = 1284561


def fake_web_service(automation_build, folder):
    """The fake platform service over HTTPS with a library of games and pictures at their sizes:
    the process and the environment that points the program at it."""
    for build in (automation_build, os.path.join(os.path.dirname(__file__), "..", "build", "test")):
        program = os.path.join(build, "tools", "fake_web_api")
        if os.path.exists(program):
            break
    else:
        raise RuntimeError("no tools/fake_web_api: build it first (cmake --build --preset test --target fake_web_api)")
    service = subprocess.Popen([program, "--pictures", "--games", str(FULL_HOME_GAMES), "--tls", folder],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    origin = service.stdout.readline().strip()
    return service, {"VASK_TEST_WEB_API_ORIGIN": origin,
                     "VASK_TEST_CA_FILE": os.path.join(folder, "test-certificate.pem")}


def full_home_environment(service_env):
    """A new data folder holding a history of FULL_HOME_SESSIONS half-hour sessions, one an hour,
    over the service's games; the program fetches their names and pictures."""
    env = dict(quiet_environment(notes_seen=True), **service_env)
    start = int(time.time()) - FULL_HOME_SESSIONS * 3600
    history = [
        {"jobId": f"bench-{i:08d}-5b1e-4c7d-9a3f-2e8b6d0c4a17", "placeId": 15200001 + i % FULL_HOME_GAMES,
         "universeId": 5200001 + i % FULL_HOME_GAMES, "serverIp": f"10.0.{i % 250}.17", "userId": PLAYER,
         "start": start + i * 3600, "end": start + i * 3600 + 1800}
        for i in range(FULL_HOME_SESSIONS)
    ]
    with open(os.path.join(env["APPDATA"], "Vask", "history.json"), "w") as file:
        file.write(json.dumps(history, indent=2))
    return env


def _stat_fields(pid):
    with open(f"/proc/{pid}/stat") as file:
        return file.read().rsplit(")", 1)[1].split()


def descendants(root):
    """The process and every process below it."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            children.setdefault(int(_stat_fields(entry)[1]), []).append(int(entry))
        except OSError:
            pass
    found, stack = [], [root]
    while stack:
        pid = stack.pop()
        found.append(pid)
        stack.extend(children.get(pid, []))
    return found


def cpu_seconds(pids):
    """User and system time used so far by these processes (those that have ended count nothing)."""
    total = 0
    for pid in pids:
        try:
            fields = _stat_fields(pid)
            total += int(fields[11]) + int(fields[12])
        except (OSError, IndexError, ValueError):
            pass
    return total / CLOCK_TICKS


class Started:
    """A program started and waited for until it reports its first frame; ends it on exit."""

    def __init__(self, command, env):
        self.process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline()
        if line.strip() != "first-frame":
            self.close()
            raise RuntimeError(f"{command[0]} reported no first frame")

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def close(self):
        family = descendants(self.process.pid)[1:]
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        wait_gone(family)


def _ended(pid):
    try:
        return _stat_fields(pid)[0] == "Z"
    except (OSError, IndexError):
        return True


def wait_gone(pids, limit_s=10.0):
    """Waits until these processes have ended, reaping those handed to this process (it is the
    first process of its pid namespace when the bench runs under unshare), so that the next start
    does not share the machine with the last one's web and network processes shutting down."""
    left = set(pids)
    deadline = time.monotonic() + limit_s
    while left and time.monotonic() < deadline:
        for pid in list(left):
            try:
                if os.waitpid(pid, os.WNOHANG)[0] == pid:
                    left.discard(pid)
                    continue
            except ChildProcessError:
                pass
            if _ended(pid):
                left.discard(pid)
        if left:
            time.sleep(0.05)
