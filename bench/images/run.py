#!/usr/bin/env python3
"""Figures of the images page (see README.md). Runs every variant and its baseline alternately
in the same run and prints medians and ratios.

Usage: run.py <build dir> [runs] [list runs]   (QT_QPA_PLATFORM=offscreen unless the
environment names another platform). The reply-to-rows time of the page and of its baseline is
taken over `list runs` (default 50) warm runs each in one process, the memory, scrolling and
upload figures over `runs` (default 5) processes of their own.
"""
import os
import re
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

BUILD = sys.argv[1]
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
LIST_RUNS = int(sys.argv[3]) if len(sys.argv) > 3 else 50
LIST = os.path.join(BUILD, "bench/images/bench-images-list")
UPLOAD = os.path.join(BUILD, "bench/images/bench-images-upload")
SINK = os.path.join(BUILD, "bench/images/bench-images-upload-sink")
ENV = dict(os.environ)
ENV.setdefault("QT_QPA_PLATFORM", "offscreen")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def values(line):
    return {k: v for k, v in re.findall(r"(\w+)=(\S+)", line)}


def run(cmd):
    out = subprocess.run(cmd, env=ENV, capture_output=True, text=True, check=True).stdout
    line = [l for l in out.splitlines() if "=" in l and ("variant=" in l or "status=" in l)][-1]
    return values(line)


def serve(directory):
    port = free_port()
    proc = subprocess.Popen([sys.executable, "-m", "http.server", str(port), "--bind",
                             "127.0.0.1", "--directory", directory],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(100):
        try:
            socket.create_connection(("127.0.0.1", port), 0.1).close()
            break
        except OSError:
            time.sleep(0.05)
    return proc, f"http://127.0.0.1:{port}"


def pictures_dir(root, names):
    """`names` names over 20 photo-like 1600x1200 JPEGs (each name is its own URL)."""
    os.makedirs(root)
    for i in range(20):
        subprocess.run(["convert", "-size", "1600x1200", f"plasma:fractal", "-seed", str(i),
                        "-quality", "85", os.path.join(root, f"src{i}.jpg")], check=True)
    for i in range(names):
        os.symlink(f"src{i % 20}.jpg", os.path.join(root, f"{i}.jpg"))


def png_bomb(width, height):
    """A valid RGBA PNG of width x height blank pixels: about 1 MB that decodes to gigabytes."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    packer = zlib.compressobj(9)
    row = b"\x00" * (1 + width * 4)
    idat = b"".join(packer.compress(row) for _ in range(height)) + packer.flush()
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", idat) + chunk(b"IEND", b""))


def hostile_dir(root):
    """0.jpg: PNG bomb; 1.jpg: 200 MB file; 2.jpg: truncated JPEG; 3.jpg: GIF screen bomb."""
    os.makedirs(root)
    open(os.path.join(root, "0.jpg"), "wb").write(png_bomb(16000, 16000))
    with open(os.path.join(root, "1.jpg"), "wb") as f:
        f.write(b"\xff\xd8\xff\xe0" + os.urandom(200 * 1024 * 1024))
    subprocess.run(["convert", "-size", "4000x3000", "plasma:fractal",
                    os.path.join(root, "full.jpg")], check=True)
    data = open(os.path.join(root, "full.jpg"), "rb").read()
    open(os.path.join(root, "2.jpg"), "wb").write(data[: len(data) // 3])
    gif = bytearray(b"GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00,\x00\x00\x00"
                    b"\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;")
    gif[6:10] = b"\xff\xff\xff\xff"
    open(os.path.join(root, "3.jpg"), "wb").write(gif)


def median(rows, key):
    return statistics.median(float(r[key]) for r in rows)


def load():
    return open("/proc/loadavg").read().split()[0]


def list_figures(tmp):
    pictures_dir(os.path.join(tmp, "pictures"), 1000)
    server, base = serve(os.path.join(tmp, "pictures"))
    try:
        before = load()
        # Reply to rows: both sides warm, in one process, in turn (the harness prints them).
        warm = subprocess.run([LIST, "warm", base, "1000", str(LIST_RUNS)], env=ENV,
                              capture_output=True, text=True, check=True).stdout
        # Memory and scrolling: each variant alone in its process.
        rows = {v: [] for v in ("text", "pictures", "pictures-all")}
        for _ in range(RUNS):
            for variant in rows:
                rows[variant].append(run([LIST, variant, base, "1000"]))
    finally:
        server.terminate()
    print(f"list of 1,000 names, load average {before} before, {load()} after")
    print(warm.rstrip())
    text = rows["text"]
    print(f"  each alone in its process ({RUNS} runs, medians):")
    for variant, r in rows.items():
        extra = ""
        if variant != "text":
            extra = (f"  rows made {median(r, 'rows_made'):.0f}"
                     f"  pictures shown {median(r, 'pictures_shown'):.0f}"
                     f"  longest UI stall to the pictures in sight"
                     f" {median(r, 'longest_stall_ms'):.1f} ms")
        if variant == "pictures-all":
            extra += (f", scrolling a page at a time {median(r, 'scroll_stall_ms'):.1f} ms,"
                      f" flung through {median(r, 'fling_stall_ms'):.1f} ms"
                      f" (worst {max(float(x['fling_stall_ms']) for x in r):.1f})")
        print(f"    {variant:13} cold reply->rows {median(r, 'reply_to_rows_us') / 1000:5.1f} ms"
              f"  peak RSS {median(r, 'peak_kb') / 1024:6.1f} MiB{extra}")
    for variant in ("pictures", "pictures-all"):
        print(f"  ratio {variant}/QListView peak RSS "
              f"{median(rows[variant], 'peak_kb') / median(text, 'peak_kb'):.2f}")


def hostile_figures(tmp):
    good, bad = os.path.join(tmp, "good"), os.path.join(tmp, "hostile")
    pictures_dir(good, 4)
    hostile_dir(bad)
    good_server, good_base = serve(good)
    bad_server, bad_base = serve(bad)
    try:
        rows = {"good": [], "hostile": []}
        for _ in range(RUNS):
            rows["good"].append(run([LIST, "pictures", good_base, "4"]))
            rows["hostile"].append(run([LIST, "pictures", bad_base, "4"]))
    finally:
        good_server.terminate()
        bad_server.terminate()
    print("4 rows of hostile pictures (PNG bomb 16000x16000, 200 MB file, truncated JPEG,"
          " GIF screen bomb) against 4 good pictures, medians")
    for name, r in rows.items():
        print(f"  {name:8} peak RSS {median(r, 'peak_kb') / 1024:6.1f} MiB"
              f"  shown {median(r, 'pictures_shown'):.0f} failed {median(r, 'failed'):.0f}"
              f"  longest UI stall {median(r, 'longest_stall_ms'):.0f} ms")
    print(f"  ratio hostile/good peak RSS "
          f"{median(rows['hostile'], 'peak_kb') / median(rows['good'], 'peak_kb'):.2f}")


def upload_figures(tmp):
    """Both sides timed the same way: from spawning the process to its exit."""
    path = os.path.join(tmp, "upload.bin")
    with open(path, "wb") as f:
        for _ in range(1024):
            f.write(os.urandom(1024 * 1024))
    sink = subprocess.Popen([SINK], stdout=subprocess.PIPE, text=True)
    base = f"http://127.0.0.1:{values(sink.stdout.readline())['port']}"
    try:
        before = load()
        client, client_outside, curl = [], [], []
        for _ in range(RUNS):
            start = time.perf_counter()
            client.append(run([UPLOAD, path, base]))
            client_outside.append(1024 / (time.perf_counter() - start))
            start = time.perf_counter()
            subprocess.run(["curl", "-sS", "-o", "/dev/null", "-F", f"file=@{path}",
                            f"{base}/upload"], check=True)
            curl.append(1024 / (time.perf_counter() - start))
    finally:
        sink.terminate()
    growth = statistics.median((float(r["peak_kb"]) - float(r["rss_before_kb"])) / 1024
                               for r in client)
    ours = statistics.median(client_outside)
    theirs = statistics.median(curl)
    print(f"upload of 1 GiB to a raw socket sink, load average {before} before, {load()} after;"
          f" {RUNS} runs each, medians, each side timed from spawn to exit")
    print(f"  client: {ours:.0f} MiB/s (inside the process, from the request to its answer:"
          f" {median(client, 'mib_per_s'):.0f}), RSS before"
          f" {median(client, 'rss_before_kb') / 1024:.1f} MiB, peak"
          f" {median(client, 'peak_kb') / 1024:.1f} MiB (growth {growth:.1f} MiB)")
    print(f"  curl -F: {theirs:.0f} MiB/s")
    print(f"  ratio client/curl throughput {ours / theirs:.2f}")


def main():
    with tempfile.TemporaryDirectory() as tmp:
        list_figures(tmp)
        hostile_figures(tmp)
        upload_figures(tmp)


if __name__ == "__main__":
    main()
