#!/usr/bin/env python3
"""Figures of the client over TLS (see bench/README.md, "TLS"). Everything on loopback, started
here and stopped at the end: a certificate authority made with openssl, the reference back end
(SQLite), the upload sink, and nginx in front of them with the TLS settings of
deploy/nginx/delivery.conf.

Per-call latency: bench-tls-calls makes `calls` GETs of /getimages one after the other through
one HTTP client, each on a new connection, and reports the median of all but the first call.
Three variants, interleaved round after round (each round in another order):
  http       the plain-HTTP server of this nginx;
  resumed    a TLS server with the shared session cache of delivery.conf (every call after the
             first resumes the session);
  full       the same TLS server with its session cache and tickets off (every call a full
             handshake).
Certificate authorities: bench-tls-ca-store makes the same calls with curl alone, naming the
authorities in each of four ways (see ca_store.cpp), on the resumed variant's server.
Upload: a file of `upload MiB` sent to the sink through a TLS server of the same nginx, by the
client's upload request (bench-images-upload) and by `curl -F`, alternately, each timed from
spawn to exit.

Usage: run.py <build dir> [rounds] [calls per run] [upload MiB]
"""
import os
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

BUILD = sys.argv[1]
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
CALLS = int(sys.argv[3]) if len(sys.argv) > 3 else 200
UPLOAD_MIB = int(sys.argv[4]) if len(sys.argv) > 4 else 1024
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVER = os.path.join(BUILD, "server/src/delivery-server")
CALLS_BENCH = os.path.join(BUILD, "bench/tls/bench-tls-calls")
CA_STORE = os.path.join(BUILD, "bench/tls/bench-tls-ca-store")
UPLOAD = os.path.join(BUILD, "bench/images/bench-images-upload")
SINK = os.path.join(BUILD, "bench/images/bench-images-upload-sink")
TLS_DIRECTIVES = ("ssl_protocols", "ssl_ciphers", "ssl_prefer_server_ciphers",
                  "ssl_session_cache", "ssl_session_timeout", "ssl_session_tickets")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def values(line):
    return {k: v for k, v in re.findall(r"(\w+)=(\S+)", line)}


def load():
    return open("/proc/loadavg").read().split()[0]


def openssl(cwd, *args, env=None):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True,
                   env=dict(os.environ, **(env or {})))


def make_certificate(tmp):
    """A CA and a certificate for 127.0.0.1 that it signed, as the tests make them."""
    openssl(tmp, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
            "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "30", "-subj",
            "/CN=Bench CA", "-addext", "basicConstraints=critical,CA:TRUE")
    openssl(tmp, "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
            "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=bench")
    with open(os.path.join(tmp, "server.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n")
    openssl(tmp, "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-days", "30", "-extfile", "server.ext", "-out", "server.pem")
    return os.path.join(tmp, "ca.pem")


def shipped_tls_directives():
    """The TLS settings of deploy/nginx/delivery.conf, first occurrence of each."""
    found = {}
    for line in open(os.path.join(ROOT, "deploy/nginx/delivery.conf")):
        m = re.match(r"\s*(ssl_\w+)\s+(.*);", line)
        if m and m.group(1) in TLS_DIRECTIVES:
            found.setdefault(m.group(1), m.group(2))
    return found


def start_server(tmp):
    log = open(os.path.join(tmp, "server.log"), "w+")
    proc = subprocess.Popen([SERVER, "--api-port", "0", "--image-port", "0", "--bind",
                             "127.0.0.1", "--data-dir", os.path.join(tmp, "data"),
                             "--no-access-log", "--trusted-proxy", "127.0.0.1"],
                            stdout=log, stderr=subprocess.STDOUT)
    for _ in range(600):
        log.seek(0)
        m = re.search(r"api=http://127\.0\.0\.1:(\d+)", log.read())
        if m:
            return proc, int(m.group(1))
        time.sleep(0.1)
    raise SystemExit("the back end did not start")


def start_nginx(tmp, api_port, sink_port, ports):
    tls = shipped_tls_directives()
    full = dict(tls, ssl_session_cache="off", ssl_session_tickets="off")

    def tls_lines(directives):
        return "".join(f"        {k} {v};\n" for k, v in directives.items()) + (
            f"        ssl_certificate {tmp}/server.pem;\n"
            f"        ssl_certificate_key {tmp}/server.key;\n")

    api_location = """        location / {
            proxy_pass http://api;
            proxy_http_version 1.1;
            proxy_set_header Connection "";
            proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;
            proxy_set_header X-Forwarded-Proto $scheme;
        }
"""
    user = "user root;\n" if os.geteuid() == 0 else ""
    conf = f"""{user}daemon on;
worker_processes 1;
pid {tmp}/nginx.pid;
error_log {tmp}/nginx-error.log warn;
events {{ worker_connections 1024; }}
http {{
    access_log off;
    client_body_temp_path {tmp}/body;
    proxy_temp_path {tmp}/proxy;
    fastcgi_temp_path {tmp}/fastcgi;
    uwsgi_temp_path {tmp}/uwsgi;
    scgi_temp_path {tmp}/scgi;
    upstream api {{ server 127.0.0.1:{api_port}; keepalive 8; keepalive_timeout 4s; }}
    server {{
        listen 127.0.0.1:{ports['http']};
{api_location}    }}
    server {{
        listen 127.0.0.1:{ports['resumed']} ssl;
{tls_lines(tls)}{api_location}    }}
    server {{
        listen 127.0.0.1:{ports['full']} ssl;
{tls_lines(full)}{api_location}    }}
    server {{
        listen 127.0.0.1:{ports['upload']} ssl;
{tls_lines(tls)}        client_max_body_size 0;
        proxy_request_buffering off;
        location / {{ proxy_pass http://127.0.0.1:{sink_port}; }}
    }}
}}
"""
    with open(os.path.join(tmp, "nginx.conf"), "w") as f:
        f.write(conf)
    subprocess.run(["/usr/sbin/nginx", "-p", tmp, "-c", os.path.join(tmp, "nginx.conf")],
                   check=True)
    for port in ports.values():
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", port), 0.1).close()
                break
            except OSError:
                time.sleep(0.05)


def stop_nginx(tmp):
    try:
        pid = int(open(os.path.join(tmp, "nginx.pid")).read())
    except (OSError, ValueError):
        return
    os.kill(pid, signal.SIGQUIT)
    for _ in range(50):
        try:
            os.kill(pid, 0)
        except OSError:
            return
        time.sleep(0.1)
    os.kill(pid, signal.SIGKILL)


def latency_figures(ca, ports):
    urls = {v: f"{'http' if v == 'http' else 'https'}://127.0.0.1:{ports[v]}/getimages"
            for v in ("http", "resumed", "full")}
    rows = {v: [] for v in urls}
    before = load()
    order = list(urls)
    for r in range(ROUNDS):
        for v in order[r % 3:] + order[:r % 3]:
            out = subprocess.run([CALLS_BENCH, urls[v], str(CALLS), ca], check=True,
                                 capture_output=True, text=True).stdout
            rows[v].append(values(out))
    after = load()
    print(f"per-call latency, {ROUNDS} rounds of {CALLS} calls per variant, interleaved;"
          f" load average {before} before, {after} after")
    print("| round | http median (p90) µs | resumed median (p90) µs | full median (p90) µs |"
          " resumed / http | full / http | client CPU per call µs: http / resumed / full |")
    print("|---|---|---|---|---|---|---|")
    for r in range(ROUNDS):
        h, s, f = (rows[v][r] for v in ("http", "resumed", "full"))
        print(f"| {r + 1} | {h['median_us']} ({h['p90_us']}) | {s['median_us']} ({s['p90_us']})"
              f" | {f['median_us']} ({f['p90_us']}) |"
              f" {float(s['median_us']) / float(h['median_us']):.2f} |"
              f" {float(f['median_us']) / float(h['median_us']):.2f} |"
              f" {h['cpu_us']} / {s['cpu_us']} / {f['cpu_us']} |")
    med = {v: statistics.median(float(x["median_us"]) for x in rows[v]) for v in rows}
    first = {v: statistics.median(float(x["first_us"]) for x in rows[v]) for v in rows}
    cpu = {v: statistics.median(float(x["cpu_us"]) for x in rows[v]) for v in rows}
    print(f"median of the rounds: http {med['http']:.0f} µs, resumed {med['resumed']:.0f} µs"
          f" ({med['resumed'] / med['http']:.2f}), full {med['full']:.0f} µs"
          f" ({med['full'] / med['http']:.2f}); first call of a process: http"
          f" {first['http']:.0f} µs, https {first['resumed']:.0f} µs; client CPU per call: http"
          f" {cpu['http']:.0f} µs, resumed {cpu['resumed']:.0f} µs"
          f" ({cpu['resumed'] / cpu['http']:.2f}), full {cpu['full']:.0f} µs"
          f" ({cpu['full'] / cpu['http']:.2f})")


def ca_store_figures(ca, port):
    calls = min(CALLS, 50)
    rows = {}
    before = load()
    for _ in range(ROUNDS):
        out = subprocess.run([CA_STORE, f"https://127.0.0.1:{port}/getimages", str(calls), ca],
                             check=True, capture_output=True, text=True).stdout
        for line in out.splitlines():
            v = values(line)
            rows.setdefault(v["variant"], []).append(v)
    print(f"certificate authorities, curl alone, {ROUNDS} runs of {calls} calls per variant;"
          f" load average {before} before, {load()} after")
    for name, runs in rows.items():
        print(f"  {name}: median {statistics.median(float(r['median_us']) for r in runs):.0f} µs"
              f" (runs: {', '.join(r['median_us'] for r in runs)}), verified {runs[0]['verified']}")


def upload_figures(tmp, ca, port):
    path = os.path.join(tmp, "upload.bin")
    with open(path, "wb") as f:
        for _ in range(UPLOAD_MIB):
            f.write(os.urandom(1024 * 1024))
    base = f"https://127.0.0.1:{port}"
    ours, curl = [], []
    before = load()
    for r in range(ROUNDS):
        sides = [("ours", [UPLOAD, path, base, ca]),
                 ("curl", ["curl", "-sS", "-o", "/dev/null", "--cacert", ca, "-F",
                           f"file=@{path}", f"{base}/upload"])]
        for name, cmd in (sides if r % 2 == 0 else sides[::-1]):
            start = time.perf_counter()
            subprocess.run(cmd, check=True, capture_output=True)
            (ours if name == "ours" else curl).append(UPLOAD_MIB / (time.perf_counter() - start))
    after = load()
    print(f"upload of {UPLOAD_MIB} MiB over TLS through nginx to a sink, {ROUNDS} runs each,"
          f" alternating; load average {before} before, {after} after")
    print("  client MiB/s: " + ", ".join(f"{x:.0f}" for x in ours))
    print("  curl -F MiB/s: " + ", ".join(f"{x:.0f}" for x in curl))
    print(f"  medians: client {statistics.median(ours):.0f}, curl {statistics.median(curl):.0f},"
          f" ratio {statistics.median(ours) / statistics.median(curl):.2f}")


def main():
    tmp = tempfile.mkdtemp(prefix="bench-tls-")
    server = sink = None
    try:
        ca = make_certificate(tmp)
        server, api_port = start_server(tmp)
        sink = subprocess.Popen([SINK], stdout=subprocess.PIPE, text=True)
        sink_port = int(values(sink.stdout.readline())["port"])
        ports = {v: free_port() for v in ("http", "resumed", "full", "upload")}
        start_nginx(tmp, api_port, sink_port, ports)
        latency_figures(ca, ports)
        ca_store_figures(ca, ports["resumed"])
        upload_figures(tmp, ca, ports["upload"])
    finally:
        stop_nginx(tmp)
        for proc in (server, sink):
            if proc:
                proc.terminate()
                proc.wait()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
