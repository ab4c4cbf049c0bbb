#!/usr/bin/env python3
"""Hostile clients against delivery-server, one kind at a time, for a given number of seconds.

    attacks.py KIND API_PORT IMAGE_PORT SECONDS

Prints one line of outcome. The kinds are the probes the server must survive: slow senders,
idle connections, a 1 GiB chunked login, 8 parallel 10 MiB bodies of "[", 32 concurrent logins,
a password guesser beside the owner, and 500 ranges in one request.
"""
import json
import socket
import sys
import threading
import time

kind, api, images, seconds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
deadline = time.monotonic() + seconds
outcome = {}
lock = threading.Lock()


def count(key):
    with lock:
        outcome[key] = outcome.get(key, 0) + 1


def connect(port, source="127.0.0.1"):
    s = socket.socket()
    s.bind((source, 0))
    s.settimeout(15)
    s.connect(("127.0.0.1", port))
    return s


def status_of(s):
    data = b""
    try:
        while b"\r\n" not in data:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    except OSError:
        pass
    return int(data.split(b" ")[1]) if data.startswith(b"HTTP/1.1 ") else 0


def request(port, method, path, body=b"", headers=(), source="127.0.0.1"):
    try:
        s = connect(port, source)
        head = f"{method} {path} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
        for h in headers:
            head += h + "\r\n"
        if method == "POST":
            head += f"Content-Length: {len(body)}\r\n"
        s.sendall(head.encode() + b"\r\n" + body)
        status = status_of(s)
        s.close()
        return status
    except OSError:
        return 0


def slow_senders():
    conns = []
    for _ in range(200):
        try:
            conns.append(connect(api))
        except OSError:
            count("connect failed")
    idle = []
    for _ in range(200):
        try:
            idle.append(connect(images))
        except OSError:
            count("connect failed")
    text = b"GET /health HTTP/1.1\r\nHost: x\r\n"
    i = 0
    while time.monotonic() < deadline:
        for c in conns:
            try:
                c.send(text[i % len(text):i % len(text) + 1])
            except OSError:
                count("slow connection cut")
        i += 1
        time.sleep(2)
    for c in conns + idle:
        c.close()


def idle_connections():
    conns = [connect(api) for _ in range(40)]
    while time.monotonic() < deadline:
        time.sleep(0.2)
    for c in conns:
        c.close()


def chunked_login():
    s = connect(api)
    s.sendall(b"POST /login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n")
    chunk = b"100000\r\n" + b"a" * 0x100000 + b"\r\n"
    sent = 0
    try:
        while sent < 1024 and time.monotonic() < deadline:
            s.sendall(chunk)
            sent += 1
    except OSError:
        pass
    outcome["MiB sent before the server refused"] = sent
    outcome["status"] = status_of(s)


def brackets():
    body = b"[" * (10 * 1024 * 1024)
    while time.monotonic() < deadline:
        threads = [threading.Thread(target=lambda: count(request(api, "POST", "/municipios", body)))
                   for _ in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()


def logins():
    form = json.dumps({"email": "bench@example.com", "password": "bench password"}).encode()

    def one():
        while time.monotonic() < deadline:
            count(request(api, "POST", "/login", form, ["Content-Type: application/json"]))
    threads = [threading.Thread(target=one) for _ in range(32)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


def guesser():
    wrong = json.dumps({"email": "bench@example.com", "password": "guess"}).encode()
    right = json.dumps({"email": "bench@example.com", "password": "bench password"}).encode()
    while time.monotonic() < deadline:
        count("guess " + str(request(api, "POST", "/login", wrong, source="127.0.0.2")))
        count("owner " + str(request(api, "POST", "/login", right, source="127.0.0.1")))
        time.sleep(0.5)


def ranges():
    header = "Range: bytes=0-4194311" + ",0-4194311" * 499
    while time.monotonic() < deadline:
        try:
            s = connect(images)
            s.sendall(f"GET /bench.png HTTP/1.1\r\nHost: x\r\nConnection: close\r\n{header}\r\n\r\n".encode())
            total = 0
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                total += len(chunk)
            s.close()
            outcome["reply bytes"] = total
            count("requests")
        except OSError:
            count("failed")


{"slow": slow_senders, "idle": idle_connections, "chunked": chunked_login, "brackets": brackets,
 "logins": logins, "guesser": guesser, "ranges": ranges}[kind]()
print(json.dumps(outcome, sort_keys=True))
