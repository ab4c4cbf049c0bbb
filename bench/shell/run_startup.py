#!/usr/bin/env python3
"""Start-up benchmark: spawn each program, time until it reports its first painted frame.

Runs the client's start-up path and a minimal Qt Widgets window alternately in the same run
(under the current DISPLAY, e.g. Xvfb), and prints medians, the ratio and peak memory.
Usage: run_startup.py <bench-startup-app> <bench-startup-baseline> [runs]
"""
import os
import resource
import statistics
import subprocess
import sys
import time


def one_run(path):
    start = time.perf_counter()
    proc = subprocess.Popen([path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    line = proc.stdout.readline()
    elapsed = (time.perf_counter() - start) * 1000
    _, status, usage = os.wait4(proc.pid, 0)
    if line.strip() != b"first-frame":
        raise SystemExit(f"{path} did not report its first frame")
    return elapsed, usage.ru_maxrss / 1024


def main():
    app, baseline = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    one_run(app), one_run(baseline)  # warm the file cache
    times = {app: [], baseline: []}
    peaks = {app: [], baseline: []}
    for _ in range(runs):
        for path in (app, baseline):
            t, rss = one_run(path)
            times[path].append(t)
            peaks[path].append(rss)
    a, b = statistics.median(times[app]), statistics.median(times[baseline])
    print(f"runs={runs}")
    print(f"app      median {a:.1f} ms  peak RSS {statistics.median(peaks[app]):.1f} MB")
    print(f"baseline median {b:.1f} ms  peak RSS {statistics.median(peaks[baseline]):.1f} MB")
    print(f"ratio {a / b:.2f}")


if __name__ == "__main__":
    main()
