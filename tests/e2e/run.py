#!/usr/bin/env python3
"""End-to-end tests of the real `vask` binary, driven by WebKitWebDriver under Xvfb.

Usage: run.py <vask binary> <artifacts folder> <folder of the test programs>
Run under a display (tests/support/with_xvfb). The program is started once, on temporary data and
client folders with the fake game client installed, and every case of cases/ runs against it in
the order of the file names (see harness.py); closing the main window ends that start. Cases that
end the program themselves (`ENDS_PROGRAM = True`, such as an installed update) run after it, each
on a start of its own.
"""
import importlib.util
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import traceback

import harness
from harness import check

HERE = os.path.dirname(os.path.abspath(__file__))


def load_cases():
    folder = os.path.join(HERE, "cases")
    cases = []
    for name in sorted(os.listdir(folder)):
        if name.endswith(".py") and not name.startswith("_"):
            spec = importlib.util.spec_from_file_location(f"cases.{name[:-3]}", os.path.join(folder, name))
            module = importlib.util.module_from_spec(spec)
            spec.loader.exec_module(module)
            cases.append(module)
    return cases


def step(case, name, *args):
    function = getattr(case, name, None)
    if function is None:
        return
    try:
        function(*args)
    except Exception:
        traceback.print_exc()
        check(False, f"{case.__name__}.{name} ran to its end")


def main():
    vask, artifacts, tools = sys.argv[1:4]
    root = tempfile.mkdtemp(prefix="vask-e2e-")
    ctx = harness.Context(vask, artifacts, tools, root)
    cases = load_cases()
    driver_process = None
    driver = None
    try:
        for case in cases:
            step(case, "prepare", ctx)
        port = harness.free_port()
        driver_process = subprocess.Popen(["WebKitWebDriver", f"--port={port}"], env=ctx.env,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        driver = harness.Driver(port)
        harness.wait_until(lambda: _port_open(port), 10)
        if not driver.start(ctx):
            return
        check(driver.capabilities.get("browserName") == "Vask", "the program names itself Vask")
        for case in cases:
            if not getattr(case, "ENDS_PROGRAM", False):
                print(f"-- {case.__name__}", flush=True)
                step(case, "run", ctx, driver)

        # Closing "main" from its title bar ends the whole program.
        programs = ctx.processes()
        check(len(programs) == 1, f"one program runs on the test's data folder ({programs})")
        driver.sync("window.__VASK__.invoke('plugin:window|close', {}); return true;")
        harness.wait_until(lambda: not ctx.processes(), 15, 0.2)
        check(not ctx.processes(), "closing the main window ends the program")

        for case in cases:
            if getattr(case, "ENDS_PROGRAM", False):
                driver.call("DELETE", f"/session/{driver.session}")
                driver.session = None
                if not driver.start(ctx):
                    return
                print(f"-- {case.__name__} (a start of its own)", flush=True)
                step(case, "run", ctx, driver)
                harness.wait_until(lambda: not ctx.processes(), 15, 0.2)
                check(not ctx.processes(), f"{case.__name__} ended the program")
    finally:
        if driver is not None and driver.session:
            driver.call("DELETE", f"/session/{driver.session}")
        if driver_process is not None:
            driver_process.terminate()
            try:
                driver_process.wait(10)
            except subprocess.TimeoutExpired:
                driver_process.kill()
        for case in reversed(cases):
            step(case, "cleanup", ctx)
        for function in reversed(ctx.cleanups):
            try:
                function()
            except Exception:
                traceback.print_exc()
        for pid in ctx.client_processes() + ctx.processes():
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        shutil.rmtree(root, ignore_errors=True)


def _port_open(port):
    try:
        socket.create_connection(("127.0.0.1", port), 0.2).close()
        return True
    except OSError:
        return False


main()
if harness.failures:
    print(f"{len(harness.failures)} check(s) failed", flush=True)
    sys.exit(1)
print("all end-to-end checks passed", flush=True)
