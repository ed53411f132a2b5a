#!/usr/bin/env python3
"""Start-up and memory of the real program beside the floor of its stack, in one run.

Usage (under a display): xvfb-run -a python3 bench/startup_memory.py [build folder] [runs]
The build folder defaults to build/release. Both programs print "first-frame" once their main view
has loaded and painted two animation frames; the time is taken from just before the process is
started. Memory is the PSS of the program and all its descendants (web and network processes)
two seconds after the first frame, with vask's three windows open (for vask, two seconds after
the overlay windows' pages, which load after the first frame, have loaded).
"""
import os
import statistics
import sys
import tempfile
import time

from programs import Started, descendants, paths

build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
VASK, FLOOR = paths(build)


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as file:
            for line in file:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def measure(command, env):
    started = time.perf_counter()
    with Started(command, env) as program:
        elapsed = time.perf_counter() - started
        if command[0] == VASK:
            # The overlay windows' pages load after the first frame: memory counts all three.
            program.process.stdout.readline()
        time.sleep(2)
        processes = descendants(program.process.pid)
        memory = sum(pss_kib(pid) for pid in processes) / 1024
        return elapsed * 1000, memory, len(processes)


def main():
    appdata = tempfile.mkdtemp(prefix="vask-bench-")
    env = dict(os.environ, APPDATA=appdata, VASK_REPORT_FIRST_FRAME="1")
    vask_times, floor_times, vask_memory, floor_memory = [], [], [], []
    # A first start of each warms the file cache; then the two alternate.
    measure([VASK], env)
    measure([FLOOR], env)
    for _ in range(runs):
        t, m, n = measure([VASK], env)
        vask_times.append(t)
        vask_memory.append(m)
        vask_processes = n
        t, m, n = measure([FLOOR], env)
        floor_times.append(t)
        floor_memory.append(m)
        floor_processes = n
    vt, ft = statistics.median(vask_times), statistics.median(floor_times)
    vm, fm = statistics.median(vask_memory), statistics.median(floor_memory)
    print(f"runs: {runs} each, alternating, medians")
    print(f"start to first frame: vask {vt:.0f} ms, minimal WebKitGTK page {ft:.0f} ms, "
          f"ratio {vt / ft:.2f}x (goal <= 1.05x)")
    print(f"memory (PSS, all processes): vask {vm:.0f} MB in {vask_processes} processes with three windows, "
          f"minimal {fm:.0f} MB in {floor_processes} processes, ratio {vm / fm:.2f}x (goal <= 1.0x)")


main()
