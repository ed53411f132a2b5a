#!/usr/bin/env python3
"""The play-history scan beside `grep -F` of the join marker over the same client logs, in one run.

Usage: python3 bench/history_scan.py [build folder] [logs] [MB per log] [runs]
Defaults: build/release, 200 logs of 5 MB, 9 runs. Build the program first:
  cmake --preset release && cmake --build --preset release --target history_scan
The logs are generated once into a temporary folder and read once before timing, so both tools
read from the page cache. Each run is a whole process of either tool, timed from outside. Runs alternate between the two tools; the medians and their ratio are
printed, with the processor time of each (user and system, less disturbed by a busy machine),
the scan's peak resident memory and the machine's load.
"""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
logs = int(sys.argv[2]) if len(sys.argv) > 2 else 200
size = int(float(sys.argv[3]) * 1_000_000) if len(sys.argv) > 3 else 5_000_000
runs = int(sys.argv[4]) if len(sys.argv) > 4 else 9
PROGRAM = os.path.join(build, "bench", "history_scan")
MARKER = "! Joining game '"

root = tempfile.mkdtemp(prefix="vask-history-bench-")
try:
    folder = os.path.join(root, "logs")
    history = os.path.join(root, "history.json")
    subprocess.run([PROGRAM, "generate", folder, str(logs), str(size)], check=True)
    files = sorted(os.path.join(folder, name) for name in os.listdir(folder))
    total = sum(os.path.getsize(name) for name in files)
    for name in files:
        with open(name, "rb") as file:
            while file.read(1 << 20):
                pass
    # The first scan writes history.json; the timed ones find nothing new, like the ping thread.
    subprocess.run([PROGRAM, "scan", folder, history], check=True, capture_output=True)

    def children_cpu():
        usage = resource.getrusage(resource.RUSAGE_CHILDREN)
        return usage.ru_utime + usage.ru_stime

    scans, greps, scan_cpu, grep_cpu, peaks, baselines = [], [], [], [], [], []
    for _ in range(runs):
        started, cpu = time.perf_counter(), children_cpu()
        out = subprocess.run([PROGRAM, "scan", folder, history], check=True, capture_output=True, text=True).stdout
        scans.append(time.perf_counter() - started)
        scan_cpu.append(children_cpu() - cpu)
        ms, sessions, before, peak = out.split()
        baselines.append(int(before))
        peaks.append(int(peak))
        started, cpu = time.perf_counter(), children_cpu()
        # Output goes to a pipe: with /dev/null GNU grep would stop at the first match.
        found = subprocess.run(["grep", "-F", "--", MARKER] + files, capture_output=True).stdout
        greps.append(time.perf_counter() - started)
        grep_cpu.append(children_cpu() - cpu)

    scan_s, grep_s = statistics.median(scans), statistics.median(greps)
    matches = found.count(b"\n")
    print(f"logs: {logs} x {size / 1e6:.1f} MB = {total / 1e6:.0f} MB, sessions {sessions}, grep matches {matches}")
    print(f"scan_history  median {scan_s * 1000:8.1f} ms  ({total / scan_s / 1e9:.2f} GB/s)  runs {sorted(round(s * 1000) for s in scans)}")
    print(f"grep -F       median {grep_s * 1000:8.1f} ms  ({total / grep_s / 1e9:.2f} GB/s)  runs {sorted(round(s * 1000) for s in greps)}")
    print(f"ratio scan / grep: {scan_s / grep_s:.2f} (wall), "
          f"{statistics.median(scan_cpu) / statistics.median(grep_cpu):.2f} (processor: "
          f"{statistics.median(scan_cpu) * 1000:.0f} ms / {statistics.median(grep_cpu) * 1000:.0f} ms)")
    print(f"scan peak RSS: {max(peaks)} KiB (process before the scan: {max(baselines)} KiB)")
    print("load:", open("/proc/loadavg").read().strip())
finally:
    shutil.rmtree(root, ignore_errors=True)
