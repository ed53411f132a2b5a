#!/usr/bin/env python3
"""The play-history scan beside `grep -F` of the join marker over the same client logs, in one run.

Usage: python3 bench/history_scan.py [build folder] [logs] [MB per log] [runs] [sessions]
Defaults: build/release, 200 logs of 5 MB, 9 runs, a history of 300,000 sessions. Build the
program first:
  cmake --preset release && cmake --build --preset release --target history_scan
The logs are generated once into a temporary folder and read once before timing, so both tools
read from the page cache. Runs alternate between the two tools; the medians and their ratio are
printed, with the processor time of each (user and system, less disturbed by a busy machine),
the scan's peak resident memory and the machine's load.

Two cases:
- The first scan of a program: every log read whole (a whole process of either tool, timed from
  outside), as at the program's start.
- A rescan: a program that has scanned a history of `sessions` sessions finds 2 new logs; its next
  scan (timed inside the process) beside `grep -F` over those 2 logs alone. The write of the
  history file that this scan's change leads to (at most once every few minutes while the logs
  are there) is timed on its own.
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
sessions_in_history = int(sys.argv[5]) if len(sys.argv) > 5 else 300_000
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
    # The first scan writes history.json; the timed ones read it and every log again.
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

    # A long history beside 2 new logs.
    long_history = os.path.join(root, "long-history.json")
    subprocess.run([PROGRAM, "history", long_history, str(sessions_in_history)], check=True)
    staged = os.path.join(root, "new-logs")
    subprocess.run([PROGRAM, "generate", staged, "2", str(size), str(logs)], check=True)
    new_files = sorted(os.path.join(staged, name) for name in os.listdir(staged))
    new_total = sum(os.path.getsize(name) for name in new_files)
    rescans, rescan_cpu, reads, writes, write_cpu, new_greps, new_grep_cpu, rescan_peaks = [], [], [], [], [], [], [], []
    for _ in range(runs):
        work = os.path.join(root, "rescan")
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(os.path.join(work, "logs"))
        shutil.copytree(staged, os.path.join(work, "new"))
        shutil.copy(long_history, os.path.join(work, "history.json"))
        out = subprocess.run([PROGRAM, "rescan", os.path.join(work, "logs"), os.path.join(work, "history.json"),
                              os.path.join(work, "new")], check=True, capture_output=True, text=True).stdout
        wall, cpu, read, write_wall, write_ms, counted, peak = out.split()
        rescans.append(float(wall))
        rescan_cpu.append(float(cpu))
        reads.append(int(read))
        writes.append(float(write_wall))
        write_cpu.append(float(write_ms))
        rescan_peaks.append(int(peak))
        started, cpu = time.perf_counter(), children_cpu()
        subprocess.run(["grep", "-F", "--", MARKER] + new_files, capture_output=True)
        new_greps.append((time.perf_counter() - started) * 1000)
        new_grep_cpu.append((children_cpu() - cpu) * 1000)
    history_mb = os.path.getsize(long_history) / 1e6
    print(f"history of {sessions_in_history} sessions ({history_mb:.0f} MB) beside 2 new logs of {new_total / 2e6:.1f} MB:")
    print(f"rescan        median {statistics.median(rescans):8.2f} ms wall, {statistics.median(rescan_cpu):6.2f} ms processor, "
          f"log bytes read {max(reads)}")
    print(f"grep -F       median {statistics.median(new_greps):8.2f} ms wall, {statistics.median(new_grep_cpu):6.2f} ms processor "
          f"(the 2 new logs alone)")
    print(f"ratio rescan / grep: {statistics.median(rescans) / statistics.median(new_greps):.2f} (wall), "
          f"{statistics.median(rescan_cpu) / statistics.median(new_grep_cpu):.2f} (processor; goal <= 1.2)")
    print(f"history file written after it: median {statistics.median(writes):.0f} ms wall, "
          f"{statistics.median(write_cpu):.0f} ms processor")
    print(f"rescan process peak RSS: {max(rescan_peaks)} KiB (goal <= 100 MB), sessions counted {counted}")
    print("load:", open("/proc/loadavg").read().strip())
finally:
    shutil.rmtree(root, ignore_errors=True)
