"""Clients that put load on a proxy: curl (downloads, one request at a time), wrk (new HTTP-proxy
connections), the harness's own loadgen (new SOCKS5 connections, HTTPS through a proxy) and small Python
helpers for SOCKS5 tunnels and the monitoring WebSocket. Every load is bounded in count and time."""
import base64
import os
import re
import socket
import struct
import subprocess
import threading

from . import peers


def socks_proxy_url(port, login=False):
    cred = f"{peers.UP_USER}:{peers.UP_PASS}@" if login else ""
    return f"socks5h://{cred}127.0.0.1:{port}"


def curl_download(url, proxy, tunnel=False, timeout=120):
    """One download; returns (bytes, seconds, http_code)."""
    args = ["curl", "-s", "-o", "/dev/null", "--max-time", str(timeout), "-x", proxy,
            "-w", "%{size_download} %{time_total} %{http_code}"]
    if tunnel:
        args.append("-p")
    out = subprocess.run(args + [url], capture_output=True, text=True, timeout=timeout + 10).stdout.split()
    if len(out) != 3:
        return 0, 0.0, "000"
    return int(out[0]), float(out[1]), out[2]


def curl_sequence(urls, proxy, extra=(), tunnel=False):
    """Requests one after the other, each from its own curl and so on a new connection with a
    full TLS handshake; returns a dict per request with the phases in seconds."""
    fmt = "%{http_code} %{time_connect} %{time_appconnect} %{time_starttransfer} %{time_total}"
    rows = []
    for u in urls:
        args = ["curl", "-s", "-o", "/dev/null", "-x", proxy, "--max-time", "20", "-w", fmt, *extra]
        if tunnel:
            args.append("-p")
        p = subprocess.run(args + [u], capture_output=True, timeout=30).stdout.decode(errors="replace").split()
        if len(p) == 5:
            rows.append({"code": p[0], "connect": float(p[1]), "tls": float(p[2]),
                         "first_byte": float(p[3]), "total": float(p[4])})
        else:
            rows.append({"code": "000", "connect": 0.0, "tls": 0.0, "first_byte": 0.0, "total": 0.0})
    return rows


def wrk_proxy_rate(wrk_dir, proxy_port, target_url, host, seconds=4, conns=16):
    """New connections per second through an HTTP proxy: absolute-form GETs with
    Connection: close, `conns` in flight. Returns (rate, errors, first lines of the report)."""
    script = os.path.join(wrk_dir, f"proxy-{proxy_port}.lua")
    with open(script, "w") as f:
        f.write(f'wrk.method = "GET"\nwrk.path = "{target_url}"\n'
                f'wrk.headers["Host"] = "{host}"\nwrk.headers["Connection"] = "close"\n')
    out = subprocess.run(["wrk", "-t2", f"-c{conns}", f"-d{seconds}s", "--timeout", "5s", "-s", script,
                          f"http://127.0.0.1:{proxy_port}/"], capture_output=True, text=True,
                         timeout=seconds + 30).stdout
    rate = re.search(r"Requests/sec:\s+([\d.]+)", out)
    bad = re.search(r"Non-2xx or 3xx responses:\s+(\d+)", out)
    sock = re.search(r"Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)", out)
    # A read error after a whole response is a peer closing without "Connection: close" (tinyproxy
    # does); wrk still counts that request, so only refused, unwritable and timed-out ones are errors.
    errors = (int(bad.group(1)) if bad else 0) + (sum(int(sock.group(i)) for i in (1, 3, 4)) if sock else 0)
    return (float(rate.group(1)) if rate else 0.0), errors, out


def loadgen(binary, mode, proxy_port, target_port, path="/small", login=False, seconds=4, conc=16,
            keepalive=False, host=None):
    import json
    args = [binary, mode, "--proxy", f"127.0.0.1:{proxy_port}", "--target", f"127.0.0.1:{target_port}",
            "--path", path, "--conc", str(conc), "--seconds", str(seconds), "--keepalive", "1" if keepalive else "0"]
    if host:
        args += ["--host", host]
    if login:
        args += ["--user", peers.UP_USER, "--pass", peers.UP_PASS]
    out = subprocess.run(args, capture_output=True, text=True, timeout=seconds + 60).stdout
    return json.loads(out.strip().splitlines()[-1])


def _recv_exact(sock, n):
    buf = b""
    while len(buf) < n:
        chunk = sock.recv(n - len(buf))
        if not chunk:
            raise ConnectionError("closed during the SOCKS5 handshake")
        buf += chunk
    return buf


def socks5_open(proxy_port, target_port, login=False, timeout=10.0):
    """A SOCKS5 CONNECT to 127.0.0.1:target_port through 127.0.0.1:proxy_port; returns the socket."""
    s = socket.create_connection(("127.0.0.1", proxy_port), timeout=timeout)
    s.sendall(b"\x05\x01\x02" if login else b"\x05\x01\x00")
    rep = _recv_exact(s, 2)
    if rep[1] == 2:
        u, p = peers.UP_USER.encode(), peers.UP_PASS.encode()
        s.sendall(b"\x01" + bytes([len(u)]) + u + bytes([len(p)]) + p)
        if _recv_exact(s, 2)[1] != 0:
            raise ConnectionError("upstream login refused")
    s.sendall(b"\x05\x01\x00\x01" + socket.inet_aton("127.0.0.1") + struct.pack(">H", target_port))
    rep = _recv_exact(s, 10)
    if rep[1] != 0:
        raise ConnectionError(f"SOCKS5 reply {rep[1]}")
    return s


def http_connect_open(proxy_port, target_port, timeout=10.0):
    s = socket.create_connection(("127.0.0.1", proxy_port), timeout=timeout)
    s.sendall(f"CONNECT 127.0.0.1:{target_port} HTTP/1.1\r\nHost: 127.0.0.1:{target_port}\r\n\r\n".encode())
    head = b""
    while b"\r\n\r\n" not in head:
        chunk = s.recv(4096)
        if not chunk:
            raise ConnectionError("closed before the CONNECT answer")
        head += chunk
    if b" 200" not in head.split(b"\r\n", 1)[0]:
        raise ConnectionError(head.split(b"\r\n", 1)[0].decode(errors="replace"))
    return s


class MonitorPage:
    """A monitoring page: a WebSocket client on /monitoring that reads every message and keeps
    only their count, sizes and the last one."""

    def __init__(self, port, api_port, timeout=10.0, path="/monitoring"):
        # The page is the program's own: served from its API port, which is its origin.
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                           f"Sec-WebSocket-Version: 13\r\nOrigin: http://127.0.0.1:{api_port}\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise ConnectionError("monitoring handshake closed")
            head += chunk
        if b" 101" not in head.split(b"\r\n", 1)[0]:
            raise ConnectionError(head.split(b"\r\n", 1)[0].decode(errors="replace"))
        self.buf = head.split(b"\r\n\r\n", 1)[1]
        self.messages = 0
        self.bytes = 0
        self.last = b""
        self.lock = threading.Condition()
        self.sock.settimeout(None)
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _exact(self, n):
        out = bytearray(n)
        view = memoryview(out)
        got = min(n, len(self.buf))
        view[:got] = self.buf[:got]
        self.buf = self.buf[got:]
        while got < n:
            k = self.sock.recv_into(view[got:], n - got)
            if k == 0:
                raise ConnectionError("closed")
            got += k
        return bytes(out)

    def _read(self):
        try:
            message = []
            while True:
                b0, b1 = self._exact(2)
                n = b1 & 0x7F
                if n == 126:
                    n = struct.unpack(">H", self._exact(2))[0]
                elif n == 127:
                    n = struct.unpack(">Q", self._exact(8))[0]
                if b1 & 0x80:
                    self._exact(4)  # a server never masks; tolerate it anyway
                payload = self._exact(n)
                opcode = b0 & 0x0F
                if opcode == 8:
                    return
                if opcode in (0, 1, 2):
                    message.append(payload)
                    if b0 & 0x80:
                        whole = b"".join(message)
                        message = []
                        with self.lock:
                            self.messages += 1
                            self.bytes += len(whole)
                            self.last = whole
                            self.lock.notify_all()
        except (OSError, ConnectionError):
            return

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass
