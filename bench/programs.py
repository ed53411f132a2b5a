"""What the benchmarks share: starting the program or the minimal page and reading /proc."""
import atexit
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
