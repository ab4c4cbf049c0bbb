#!/usr/bin/env python3
"""Start-up benchmark: the real client against a minimal Qt Widgets window, each timed by
bench-first-draw from its spawn to the first drawing into its window, as the X server reports
it (DAMAGE), and its peak resident memory up to then.

Runs the two in turn, `runs` times each after one warm-up run of both (the libraries and fonts
in the page cache for both alike), under the current DISPLAY (e.g. Xvfb), and prints the best
and median of each and their ratios.

Usage: run_startup.py <bench-first-draw> <program> <baseline> [runs]
"""
import re
import statistics
import subprocess
import sys


def one_run(probe, program):
    out = subprocess.run([probe, program], capture_output=True, text=True, check=True).stdout
    values = dict(re.findall(r"(\w+)=(\S+)", out.splitlines()[-1]))
    return float(values["first_draw_us"]) / 1000, float(values["peak_kb"]) / 1024


def load():
    return open("/proc/loadavg").read().split()[0]


def main():
    probe, program, baseline = sys.argv[1:4]
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 20
    one_run(probe, program), one_run(probe, baseline)
    before = load()
    times = {program: [], baseline: []}
    peaks = {program: [], baseline: []}
    for i in range(runs):
        order = (program, baseline) if i % 2 == 0 else (baseline, program)
        for path in order:
            t, rss = one_run(probe, path)
            times[path].append(t)
            peaks[path].append(rss)
    print(f"runs={runs} interleaved, load average {before} before, {load()} after")
    for name, path in (("program", program), ("baseline", baseline)):
        print(f"{name:9} best {min(times[path]):6.1f}  median {statistics.median(times[path]):6.1f}"
              f" ms  peak RSS {statistics.median(peaks[path]):5.1f} MiB  ({path})")
    print(f"ratio best {min(times[program]) / min(times[baseline]):.2f}"
          f"  median {statistics.median(times[program]) / statistics.median(times[baseline]):.2f}"
          f"  peak RSS {statistics.median(peaks[program]) / statistics.median(peaks[baseline]):.2f}")


if __name__ == "__main__":
    main()
