#!/usr/bin/env python3
"""The second round of abuse probes against delivery-server, on SQLite or PostgreSQL.

    abuse_probes.py SERVER [sqlite|postgresql]

Starts SERVER (a delivery-server executable) on free loopback ports, each probe with a server of
its own, and prints one Markdown row per probe: what an attacker did and what came of it. With
postgresql, a throw-away cluster is made with server/tests/support/pg_test_cluster.sh (and
removed), each server on a database of its own with the images in it.

The probes:
  flood     48 addresses send wrong passwords as fast as they are answered; the owner logs in
            30 times from a clean address (behind --trusted-proxy, X-Forwarded-For gives the
            addresses): how many 200s, and how long they took
  uploads   one name uploaded again and again for 30 s from one address: the answers, and the
            bytes of replaced versions the database still holds right after
  search    a 999-byte hyphenated word: the search's time (median of 20), and /health's p50 and
            p90 while 8 clients loop it
  nul       /registro with "\\u0000" at the end of the e-mail: the answer, then a registration of
            the clean address from the same client (one registration an hour per client)
  hops      behind --trusted-proxy with one registration an hour: a last hop "unknown", then
            the proxy's own address; "192.0.2.7:1234", then "192.0.2.7"
  slash64   one registration an hour: 7 addresses of one IPv6 /64 register in turn
"""
import json
import os
import re
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

server_binary = sys.argv[1]
engine = sys.argv[2] if len(sys.argv) > 2 else "sqlite"
root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
cluster_script = os.path.join(root, "server/tests/support/pg_test_cluster.sh")
work = tempfile.mkdtemp(prefix="abuse-probes-")
cluster_state = os.path.join(work, "cluster")
database_count = 0


def psql(conninfo, sql):
    return subprocess.run(["psql", "-XAtq", "-d", conninfo, "-c", sql], check=True,
                          capture_output=True, text=True).stdout.strip()


def new_database():
    global database_count
    base = open(os.path.join(cluster_state, "conninfo")).read().strip()
    database_count += 1
    name = f"probe{database_count}"
    psql(base, f"CREATE DATABASE {name}")
    return re.sub(r"dbname=\S+", f"dbname={name}", base) if "dbname=" in base else f"{base} dbname={name}"


class Server:
    def __init__(self, *arguments):
        self.conninfo = None
        command = [server_binary, "--api-port", "0", "--image-port", "0",
                   "--data-dir", tempfile.mkdtemp(dir=work), "--no-access-log", *arguments]
        if engine == "postgresql":
            self.conninfo = new_database()
            command += ["--database", self.conninfo, "--images", "postgresql"]
        self.log = open(os.path.join(work, f"server{time.monotonic_ns()}.log"), "w+")
        self.process = subprocess.Popen(command, stdout=self.log, stderr=subprocess.STDOUT)
        for _ in range(600):
            self.log.seek(0)
            text = self.log.read()
            found = re.search(r"api=http://127.0.0.1:(\d+) images=http://127.0.0.1:(\d+)", text)
            if found:
                self.api = int(found.group(1))
                return
            time.sleep(0.1)
        raise RuntimeError("the server did not start: " + text)

    def stop(self):
        self.process.terminate()
        self.process.wait(30)


def request(port, method, path, body=b"", headers=(), source="127.0.0.1", timeout=30):
    """(status, seconds); status 0 when no answer came."""
    started = time.monotonic()
    try:
        s = socket.socket()
        s.bind((source, 0))
        s.settimeout(timeout)
        s.connect(("127.0.0.1", port))
        head = f"{method} {path} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
        for h in headers:
            head += h + "\r\n"
        if method == "POST":
            head += f"Content-Length: {len(body)}\r\n"
        s.sendall(head.encode() + b"\r\n" + body)
        data = b""
        while b"\r\n" not in data:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
        s.close()
        status = int(data.split(b" ")[1]) if data.startswith(b"HTTP/1.1 ") else 0
    except OSError:
        status = 0
    return status, time.monotonic() - started


JSON = "Content-Type: application/json"


def form(email, password="una clave"):
    return json.dumps({"email": email, "password": password, "nombre": "A", "apellido": "B",
                       "tel": "1"}).encode()


def login(port, email, password, headers=()):
    return request(port, "POST", "/login",
                   json.dumps({"email": email, "password": password}).encode(),
                   [JSON, *headers])


def row(probe, outcome):
    print(f"| {engine} | {probe} | {outcome} |", flush=True)


def flood():
    server = Server("--trusted-proxy", "127.0.0.1")
    request(server.api, "POST", "/registro", form("owner@example.com", "la de verdad"), [JSON])
    running = True

    def flooder(i):
        n = 0
        while running:
            login(server.api, f"v{n % 40}@example.com", "adivina",
                  [f"X-Forwarded-For: 198.51.100.{i + 1}"])
            n += 1
    threads = [threading.Thread(target=flooder, args=(i,)) for i in range(48)]
    for t in threads:
        t.start()
    time.sleep(10)
    results = [login(server.api, "owner@example.com", "la de verdad",
                     ["X-Forwarded-For: 203.0.113.5"]) for _ in range(30)]
    running = False
    for t in threads:
        t.join()
    server.stop()
    ok = [seconds for status, seconds in results if status == 200]
    statuses = sorted({status for status, _ in results})
    row("owner's login beside a flood from 48 addresses",
        f"{len(ok)} of 30 answered 200 (statuses {statuses}); median "
        f"{statistics.median(ok) * 1000:.0f} ms" if ok else f"0 of 30 (statuses {statuses})")


def uploads():
    server = Server()
    png = b"\x89PNG\r\n\x1a\n" + os.urandom(300 * 1024)
    boundary = "probe-boundary"
    body = (f"--{boundary}\r\ncontent-disposition: form-data; name=\"file\"; "
            f"filename=\"una.png\"\r\ncontent-type: image/png\r\n\r\n").encode() + png + \
        f"\r\n--{boundary}--\r\n".encode()
    counts = {}
    end = time.monotonic() + 30
    while time.monotonic() < end:
        status, _ = request(server.api, "POST", "/upload", body,
                            [f"Content-Type: multipart/form-data; boundary={boundary}"])
        counts[status] = counts.get(status, 0) + 1
    kept = ""
    if server.conninfo:
        released = psql(server.conninfo,
                        "SELECT count(*) || ' files, ' || coalesce(sum(size), 0) / 1048576 || "
                        "' MiB' FROM image_files f WHERE NOT EXISTS "
                        "(SELECT 1 FROM images i WHERE i.file_id = f.id)")
        kept = f"; replaced versions still held: {released}"
    server.stop()
    row("one name uploaded for 30 s from one address", f"answers {dict(sorted(counts.items()))}{kept}")


def search():
    server = Server()
    request(server.api, "POST", "/registro", form("busca@example.com"), [JSON])
    token = ""
    s = socket.create_connection(("127.0.0.1", server.api))
    body = json.dumps({"email": "busca@example.com", "password": "una clave"}).encode()
    s.sendall(f"POST /login HTTP/1.1\r\nHost: x\r\nConnection: close\r\n{JSON}\r\n"
              f"Content-Length: {len(body)}\r\n\r\n".encode() + body)
    reply = b""
    while True:
        chunk = s.recv(65536)
        if not chunk:
            break
        reply += chunk
    token = json.loads(reply.split(b"\r\n\r\n", 1)[1])["user"][0]["token"]
    word = ("a-" * 499 + "a").encode()
    query = json.dumps({"doc": word.decode()}).encode()
    headers = [JSON, f"Authorization: {token}"]
    times = [request(server.api, "POST", "/buscador", query, headers)[1] for _ in range(20)]
    amor = [request(server.api, "POST", "/buscador", b'{"doc":"amor"}', headers)[1]
            for _ in range(20)]
    single = [request(server.api, "POST", "/buscador", b'{"doc":"a"}', headers)[1]
              for _ in range(20)]
    running = True

    def loop():
        while running:
            request(server.api, "POST", "/buscador", query, headers)
    threads = [threading.Thread(target=loop) for _ in range(8)]
    for t in threads:
        t.start()
    health = []
    for _ in range(100):
        health.append(request(server.api, "GET", "/health")[1])
        time.sleep(0.02)
    running = False
    for t in threads:
        t.join()
    server.stop()
    health.sort()
    row("a 999-byte hyphenated word",
        f"search median {statistics.median(times) * 1000:.1f} ms (\"a\" "
        f"{statistics.median(single) * 1000:.1f} ms, \"amor\" "
        f"{statistics.median(amor) * 1000:.1f} ms); /health with 8 clients looping it: p50 "
        f"{health[49] * 1000:.1f} ms, p90 {health[89] * 1000:.1f} ms")


def nul():
    server = Server("--registrations-per-hour", "1")
    first, _ = request(server.api, "POST", "/registro", form("x@example.com\u0000"), [JSON])
    second, _ = request(server.api, "POST", "/registro", form("x@example.com"), [JSON])
    server.stop()
    row("/registro with a NUL in the e-mail, then the clean address",
        f"{first}, then {second}")


def hops():
    server = Server("--trusted-proxy", "127.0.0.1", "--registrations-per-hour", "1")

    def register(email, hop):
        headers = [JSON] + ([f"X-Forwarded-For: 203.0.113.1, {hop}"] if hop else [])
        return request(server.api, "POST", "/registro", form(email), headers)[0]
    a = register("h1@example.com", "unknown")
    b = register("h2@example.com", None)
    c = register("h3@example.com", "192.0.2.7:1234")
    d = register("h4@example.com", "192.0.2.7")
    server.stop()
    row("last hops behind a trusted proxy (one registration an hour)",
        f"\"unknown\" {a}, then the proxy itself {b}; \"192.0.2.7:1234\" {c}, then "
        f"\"192.0.2.7\" {d}")


def slash64():
    server = Server("--trusted-proxy", "127.0.0.1", "--registrations-per-hour", "1")
    statuses = [request(server.api, "POST", "/registro", form(f"s{i}@example.com"),
                        [JSON, f"X-Forwarded-For: 2001:db8:0:7::{i + 1:x}"])[0]
                for i in range(7)]
    server.stop()
    row("7 addresses of one IPv6 /64 (one registration an hour)", f"{statuses}")


try:
    if engine == "postgresql":
        subprocess.run(["sh", cluster_script, "create", cluster_state], check=True)
    probes = sys.argv[3:] or ["flood", "uploads", "search", "nul", "hops", "slash64"]
    for probe in probes:
        globals()[probe]()
finally:
    if engine == "postgresql":
        subprocess.run(["sh", cluster_script, "destroy", cluster_state])
    subprocess.run(["rm", "-rf", work])
