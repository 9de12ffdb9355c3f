"""What proxy clients meet beyond a single request: kept HTTP-proxy connections whose requests go
to different servers, failures answered as failures, host lists in any spelling on every path,
half-closed clients, bytes that follow a handshake in the same packet, and time limits on the
steps before the relay."""
import socket
import subprocess
import threading
import time

import pytest

from conftest import (DuplexUpstream, SocketSite, Target, free_port, free_port_pair, port_record, proxy_data, scaled, target_bytes,
                      wait_for)
from proxy_clients import (SOCKS_OK, connect, read_head, read_response, http_get, http_refusal, recv_all, recv_exact, socks5_open,
                           socks5_reply, socks5_request, split_response)


@pytest.fixture
def two_targets():
    a, b = Target(), Target()
    yield a, b
    a.stop()
    b.stop()


@pytest.fixture
def open_port(start_manager, upstream):
    port = free_port_pair()
    m = start_manager(data=proxy_data([port_record(port, upstream)]))
    m.wait_ports([port])
    return m, port


def described(target, path, host=None):
    """What the test target answers to a GET of a path other than /bytes/N."""
    return f"target GET {path} host={host or f'127.0.0.1:{target.port}'}".encode()


# --- Kept HTTP-proxy connections ---------------------------------------------------------------

def test_curl_with_two_urls_reaches_each_server(open_port, two_targets):
    m, port = open_port
    a, b = two_targets
    r = subprocess.run(["curl", "-sS", "--max-time", "20", "-x", f"http://127.0.0.1:{port}",
                        f"http://127.0.0.1:{a.port}/one", f"http://127.0.0.1:{b.port}/two",
                        f"http://127.0.0.1:{a.port}/three"], capture_output=True)
    assert r.returncode == 0, r.stderr
    assert r.stdout == described(a, "/one") + described(b, "/two") + described(a, "/three")
    assert a.seen == ["/one", "/three"] and b.seen == ["/two"]


def post(host_port, path, body, chunked=False):
    head = f"POST http://{host_port}{path} HTTP/1.1\r\nHost: {host_port}\r\n"
    if chunked:
        # The body in pieces of 7 bytes, with an extension and a trailer.
        pieces = [body[i:i + 7] for i in range(0, len(body), 7)]
        coded = b"".join(f"{len(p):x};x=y\r\n".encode() + p + b"\r\n" for p in pieces) + b"0\r\nT: 1\r\n\r\n"
        return (head + "Transfer-Encoding: chunked\r\n\r\n").encode() + coded
    return (head + f"Content-Length: {len(body)}\r\n\r\n").encode() + body


KEPT_CASES = [
    # name, the requests in order as (server index, bytes), each server's expected answer body
    ("pipelined pair", lambda a, b: [
        (0, f"GET http://127.0.0.1:{a.port}/first HTTP/1.1\r\nHost: 127.0.0.1:{a.port}\r\n\r\n".encode()),
        (1, f"GET http://127.0.0.1:{b.port}/second HTTP/1.1\r\nHost: 127.0.0.1:{b.port}\r\n\r\n".encode())]),
    ("origin form routed by Host", lambda a, b: [
        (0, f"GET /first HTTP/1.1\r\nHost: 127.0.0.1:{a.port}\r\n\r\n".encode()),
        (1, f"GET /second HTTP/1.1\r\nHost: 127.0.0.1:{b.port}\r\n\r\n".encode())]),
    # A body that looks like a request head must reach only the first server, as a body.
    ("body that holds a head", lambda a, b: [
        (0, post(f"127.0.0.1:{a.port}", "/p", f"GET /stolen HTTP/1.1\r\nHost: 127.0.0.1:{a.port}\r\n\r\n".encode())),
        (1, f"GET http://127.0.0.1:{b.port}/second HTTP/1.1\r\nHost: 127.0.0.1:{b.port}\r\n\r\n".encode())]),
    ("chunked body", lambda a, b: [
        (0, post(f"127.0.0.1:{a.port}", "/p", b"0123456789abcdefGET /stolen HTTP/1.1\r\n\r\n", chunked=True)),
        (1, f"GET http://127.0.0.1:{b.port}/second HTTP/1.1\r\nHost: 127.0.0.1:{b.port}\r\n\r\n".encode())]),
    ("same server twice, then the other", lambda a, b: [
        (0, f"GET http://127.0.0.1:{a.port}/first HTTP/1.1\r\nHost: 127.0.0.1:{a.port}\r\n\r\n".encode()),
        (0, f"GET http://127.0.0.1:{a.port}/again HTTP/1.1\r\nHost: 127.0.0.1:{a.port}\r\n\r\n".encode()),
        (1, f"GET http://127.0.0.1:{b.port}/second HTTP/1.1\r\nHost: 127.0.0.1:{b.port}\r\n\r\n".encode())]),
]


@pytest.mark.parametrize("name,requests", KEPT_CASES, ids=[c[0] for c in KEPT_CASES])
def test_each_request_on_a_kept_connection_reaches_its_own_server(open_port, two_targets, name, requests):
    m, port = open_port
    targets = two_targets
    reqs = requests(*targets)
    s = connect(port)
    # All requests in one write: a pipelining client.
    s.sendall(b"".join(r for _, r in reqs))
    rest = b""
    for index, raw in reqs:
        head, body, rest = read_response(s, rest)
        assert head.startswith(b"HTTP/1.1 200"), head
        t = targets[index]
        path = raw.split(b" ")[1].decode()
        path = path[path.index("/", 7):] if path.startswith("http://") else path
        if raw.startswith(b"POST"):
            assert body.startswith(b"echo:") and b"stolen" in body
        else:
            assert body == described(t, path)
    s.close()
    for index, t in enumerate(targets):
        expected = [r.split(b" ")[1].decode() for i, r in reqs if i == index and r.startswith(b"GET")]
        expected = [p[p.index("/", 7):] if p.startswith("http://") else p for p in expected]
        assert t.seen == expected
    assert all("/stolen" not in t.seen for t in targets)


def test_a_client_that_waits_for_100_continue_is_not_kept_waiting(open_port, target, tmp_path):
    m, port = open_port
    body = bytes(range(256)) * 300
    f = tmp_path / "body.bin"
    f.write_bytes(body)
    started = time.time()
    r = subprocess.run(["curl", "-sS", "--max-time", "30", "--expect100-timeout", "20", "-H", "Expect: 100-continue",
                        "-x", f"http://127.0.0.1:{port}", "--data-binary", f"@{f}",
                        f"http://127.0.0.1:{target.port}/echo", f"http://127.0.0.1:{target.port}/again"],
                       capture_output=True)
    assert r.returncode == 0, r.stderr
    # Both URLs are posted the body, one after the other on the kept connection.
    assert r.stdout == (b"echo:" + body) * 2
    assert time.time() - started < scaled(10)


class EchoUpgradeServer:
    """Answers a request head with 101 Switching Protocols, then echoes whatever comes."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(4)
        self.port = self.sock.getsockname()[1]
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        try:
            c, _ = self.sock.accept()
        except OSError:
            return
        with c:
            data = b""
            while b"\r\n\r\n" not in data:
                data += c.recv(4096)
            c.sendall(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: echo\r\nConnection: Upgrade\r\n\r\n")
            rest = data.partition(b"\r\n\r\n")[2]
            while True:
                if rest:
                    c.sendall(rest)
                rest = c.recv(4096)
                if not rest:
                    return

    def stop(self):
        self.sock.close()


def test_a_switched_protocol_is_relayed_both_ways(open_port):
    m, port = open_port
    echo = EchoUpgradeServer()
    try:
        s = connect(port)
        s.sendall(f"GET http://127.0.0.1:{echo.port}/ws HTTP/1.1\r\nHost: 127.0.0.1:{echo.port}\r\n"
                  "Connection: Upgrade\r\nUpgrade: echo\r\n\r\nfirst".encode())
        got = b""
        while not got.endswith(b"first"):
            chunk = s.recv(4096)
            assert chunk, got
            got += chunk
        assert got.startswith(b"HTTP/1.1 101 Switching Protocols\r\n")
        s.sendall(b"second")
        assert recv_exact(s, 6) == b"second"
        s.close()
    finally:
        echo.stop()


def test_a_later_request_is_checked_against_the_lists(start_manager, upstream, two_targets):
    a, b = two_targets
    port = free_port_pair()
    bw = {"domain_enable": True, "domain_mode": 2, "domain_black": "LOCALHOST."}
    m = start_manager(data=proxy_data([port_record(port, upstream, black_white=bw)]))
    m.wait_ports([port])
    s = connect(port)
    s.sendall(f"GET http://127.0.0.1:{a.port}/ok HTTP/1.1\r\nHost: 127.0.0.1:{a.port}\r\n\r\n".encode())
    head, body, rest = read_response(s)
    assert head.startswith(b"HTTP/1.1 200") and body == described(a, "/ok")
    s.sendall(f"GET http://localhost:{b.port}/no HTTP/1.1\r\nHost: localhost:{b.port}\r\n\r\n".encode())
    assert rest + recv_all(s) == http_refusal(403, "On the domain blacklist")
    assert b.seen == []
    rec = [r for r in m.wait_use_log(1) if r["code"] == -1][-1]
    assert (rec["host"], rec["use_protocol"], rec["result"]) == (f"localhost:{b.port}", "http", "On the domain blacklist")


def test_a_kept_connection_idle_past_the_limit_is_closed(start_manager, upstream, target):
    port = free_port_pair()
    m = start_manager(data=proxy_data([port_record(port, upstream)]),
                      env={"VOSTEK_PROXY_HANDSHAKE_TIMEOUT_SECONDS": "1"})
    m.wait_ports([port])
    s = connect(port)
    s.sendall(f"GET http://127.0.0.1:{target.port}/a HTTP/1.1\r\nHost: 127.0.0.1:{target.port}\r\n\r\n".encode())
    head, body, rest = read_response(s)
    assert body == described(target, "/a")
    started = time.time()
    assert rest + recv_all(s) == b""
    assert time.time() - started < scaled(5)


# --- Failures are failures ---------------------------------------------------------------------

def test_a_silent_upstream_is_answered_as_a_failure_within_the_limit(start_manager, target):
    # An upstream that accepts and never says a word.
    silent = socket.socket()
    silent.bind(("127.0.0.1", free_port()))
    silent.listen(16)
    held = []
    stop = threading.Event()

    def accept():
        silent.settimeout(0.2)
        while not stop.is_set():
            try:
                held.append(silent.accept()[0])
            except OSError:
                pass
    t = threading.Thread(target=accept, daemon=True)
    t.start()
    try:
        port = free_port_pair()
        server = f"127.0.0.1:{silent.getsockname()[1]}"
        m = start_manager(data=proxy_data([port_record(port, None, username="u", password="p", server=server)]),
                          env={"VOSTEK_PROXY_HANDSHAKE_TIMEOUT_SECONDS": "1"})
        m.wait_ports([port])
        reason = (f"the upstream SOCKS5 server {server} did not connect to 127.0.0.1:{target.port} "
                  "within 1 seconds")
        started = time.time()
        s, answer = socks5_open(port, "127.0.0.1", target.port)
        assert answer == b"\x05\x00" and recv_all(s) == socks5_reply(4)
        s = connect(port)
        s.sendall(f"CONNECT 127.0.0.1:{target.port} HTTP/1.1\r\n\r\n".encode())
        assert recv_all(s) == http_refusal(502, reason)
        s = connect(port)
        s.sendall(http_get("127.0.0.1", target.port, "/x"))
        assert recv_all(s) == http_refusal(502, reason)
        assert time.time() - started < scaled(3 * 1 + 4)
        recs = [r for r in m.wait_use_log(3) if r["code"] == -1]
        assert sorted(r["use_protocol"] for r in recs) == ["http", "https", "socks5"]
        assert all(r["troubleshooting"] == reason for r in recs)
    finally:
        stop.set()
        t.join()
        silent.close()
        for c in held:
            c.close()


@pytest.mark.parametrize("first", [b"", b"\x05", b"\x05\x01\x00", b"GET http://a.test/ HTTP/1.1\r\n"])
def test_a_client_that_stops_before_its_handshake_is_closed_within_the_limit(start_manager, upstream, first):
    port = free_port_pair()
    m = start_manager(data=proxy_data([port_record(port, upstream)]),
                      env={"VOSTEK_PROXY_HANDSHAKE_TIMEOUT_SECONDS": "1"})
    m.wait_ports([port])
    s = connect(port)
    if first:
        s.sendall(first)
    started = time.time()
    got = recv_all(s)
    # A client that sent nothing or a part of a SOCKS5 greeting is closed; a SOCKS5 greeting is
    # answered, then closed; a partial HTTP head is refused.
    if first == b"\x05\x01\x00":
        assert got == b"\x05\x00"
    elif first.startswith(b"GET"):
        assert got == http_refusal(400, "the request head did not arrive in time")
    else:
        assert got == b""
    assert time.time() - started < scaled(5)
    s.close()


HOST_HEADER_CASES = [
    # name, the request as the client sends it ({T}: the site's port), the Host the site sees
    ("another Host than the target's", "GET http://127.0.0.1:{T}/h HTTP/1.1\r\nHost: blocked.test\r\n\r\n",
     "127.0.0.1:{T}"),
    ("two Host fields", "GET http://127.0.0.1:{T}/h HTTP/1.1\r\nHost: a.test\r\nhost: b.test\r\n\r\n", "127.0.0.1:{T}"),
    ("no Host field", "GET http://127.0.0.1:{T}/h HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", "127.0.0.1:{T}"),
    ("target in a resolver's short form", "GET http://127.1:{T}/h HTTP/1.1\r\nHost: 127.1:{T}\r\n\r\n", "127.0.0.1:{T}"),
    ("origin form", "GET /h HTTP/1.1\r\nHost: 0x7f000001:{T}\r\n\r\n", "127.0.0.1:{T}"),
]


@pytest.mark.parametrize("name,request_text,host", HOST_HEADER_CASES, ids=[c[0] for c in HOST_HEADER_CASES])
def test_the_site_sees_the_host_the_lists_judged(open_port, target, name, request_text, host):
    m, port = open_port
    s = connect(port)
    s.sendall(request_text.replace("{T}", str(target.port)).encode())
    head, body, _ = read_response(s)
    s.close()
    assert head.startswith(b"HTTP/1.") and b" 200 " in head.split(b"\r\n")[0], head
    assert body == described(target, "/h", host.replace("{T}", str(target.port)))


# --- Host lists in any spelling, on every path -------------------------------------------------

LIST_SPELLINGS = ["localhost", "LOCALHOST", "LocalHost", "localhost."]


def ask(proto, port, host, target_port):
    """Returns True when the client got the target's answer, False when it was refused."""
    hp = f"[{host}]:{target_port}" if ":" in host else f"{host}:{target_port}"
    if proto == "http":
        s = connect(port)
        s.sendall(f"GET http://{hp}/bytes/7 HTTP/1.1\r\nHost: {hp}\r\nConnection: close\r\n\r\n".encode())
        got = recv_all(s)
        return split_response(got)[1] == target_bytes(7) if got.startswith(b"HTTP/1.1 200") else False
    if proto == "connect":
        s = connect(port)
        s.sendall(f"CONNECT {hp} HTTP/1.1\r\n\r\n".encode())
        answer = recv_exact(s, 39)
        if answer != b"HTTP/1.1 200 Connection established\r\n\r\n":
            return False
    else:
        s, answer = socks5_open(port, host, target_port)
        if recv_exact(s, 10) != SOCKS_OK:
            return False
    s.sendall(http_get(host, target_port, "/bytes/7"))
    return split_response(recv_all(s))[1] == target_bytes(7)


@pytest.fixture(scope="module")
def spelled_ports(tmp_path_factory):
    from conftest import Manager, Upstream
    up = Upstream()
    tgt = Target(also_v6=True)
    lists = {f"black {e}": {"domain_enable": True, "domain_mode": 2, "domain_black": f"x.test,{e}"}
             for e in LIST_SPELLINGS + ["[::1]", "::1", "127.0.0.1"]}
    lists["white LocalHost."] = {"domain_enable": True, "domain_mode": 1, "domain_white": "LocalHost."}
    lists["black localhost,127.0.0.1"] = {"domain_enable": True, "domain_mode": 2, "domain_black": "localhost,127.0.0.1"}
    ports = {name: free_port_pair() for name in lists}
    records = [port_record(p, up, black_white=lists[name]) for name, p in ports.items()]
    m = Manager(tmp_path_factory.mktemp("home"), data=proxy_data(records))
    try:
        m.wait_ports(ports.values())
        yield ports, tgt
    finally:
        m.stop()
        tgt.stop()
        up.stop()


HOST_CASES = (
    [(f"black {e}", proto, host, False) for e in LIST_SPELLINGS for proto in ("http", "connect", "socks5")
     for host in ("localhost", "LOCALHOST", "localhost.")]
    + [(f"black {e}", proto, "::1", False) for e in ("[::1]", "::1") for proto in ("http", "connect", "socks5")]
    + [(f"black {e}", proto, "127.0.0.1", True) for e in ("[::1]", "::1") for proto in ("http", "connect", "socks5")]
    + [("black 127.0.0.1", proto, "127.0.0.1", False) for proto in ("http", "connect", "socks5")]
    + [("white LocalHost.", proto, host, True) for proto in ("http", "connect", "socks5")
       for host in ("localhost", "LOCALHOST")]
    + [("white LocalHost.", proto, "127.0.0.1", False) for proto in ("http", "connect", "socks5")]
    # The other spellings of 127.0.0.1 that the upstream's resolver reads, and a host that it
    # reads only up to a NUL byte, are judged as the host the upstream reaches.
    + [("black localhost,127.0.0.1", proto, host, False) for proto in ("http", "connect", "socks5")
       for host in ("127.1", "2130706433", "0x7f000001", "0177.0.0.1", "127.0.0.1.")]
    + [("black localhost,127.0.0.1", "http", "localhost%00.example", False)]
    + [("black localhost,127.0.0.1", proto, "localhost\0.example", False) for proto in ("connect", "socks5")]
    # Not listed, they reach the site, dialled in the dotted form.
    + [("black ::1", proto, host, True) for proto in ("http", "connect", "socks5") for host in ("127.1", "0x7f000001")]
)


@pytest.mark.parametrize("port_name,proto,host,allowed", HOST_CASES,
                         ids=[f"{c[0]}-{c[1]}-{c[2]!r}" for c in HOST_CASES])
def test_host_lists_hold_in_any_spelling_on_every_path(spelled_ports, port_name, proto, host, allowed):
    ports, tgt = spelled_ports
    assert ask(proto, ports[port_name], host, tgt.port) == allowed


# --- Half-closed clients and bytes behind a handshake -------------------------------------------

def test_a_client_that_has_finished_sending_still_gets_the_whole_answer(open_port, target):
    # (In a tunnel the end of the client's sending is passed on to the upstream server; microsocks
    # then ends the whole connection, so the tunnel case is shown on the relay itself, in the
    # unit tests.)
    m, port = open_port
    n = 200_000
    s = connect(port)
    s.sendall(f"GET http://127.0.0.1:{target.port}/bytes/{n} HTTP/1.1\r\nHost: x\r\n\r\n".encode())
    s.shutdown(socket.SHUT_WR)
    head, body, rest = read_response(s)
    assert head.startswith(b"HTTP/1.") and body == target_bytes(n) and rest == b""
    # Nothing more comes from the client: the session ends.
    assert recv_all(s) == b""


@pytest.mark.parametrize("proto", ["connect", "socks5 in one packet", "socks5 split greeting"])
def test_bytes_behind_the_handshake_reach_the_target(open_port, target, proto):
    m, port = open_port
    request = http_get("127.0.0.1", target.port, "/bytes/11")
    s = connect(port)
    if proto == "connect":
        s.sendall(f"CONNECT 127.0.0.1:{target.port} HTTP/1.1\r\n\r\n".encode() + request)
        assert recv_exact(s, 39) == b"HTTP/1.1 200 Connection established\r\n\r\n"
    elif proto == "socks5 in one packet":
        s.sendall(b"\x05\x01\x00" + socks5_request("127.0.0.1", target.port) + request)
        assert recv_exact(s, 12) == b"\x05\x00" + SOCKS_OK
    else:
        # The greeting and the request arrive in pieces; the request with the first bytes for the
        # target behind it.
        whole = b"\x05\x02\x00\x02" + socks5_request("localhost", target.port) + request
        for piece in (whole[:1], whole[1:3], whole[3:6], whole[6:9], whole[9:]):
            s.sendall(piece)
            time.sleep(0.05)
        assert recv_exact(s, 12) == b"\x05\x00" + SOCKS_OK
    assert split_response(recv_all(s))[1] == target_bytes(11)


# --- Exchanges as sites expect them ------------------------------------------------------------

def content_length(head):
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            return int(value)
    return 0


class ScriptedSite(SocketSite):
    """A site whose every connection is served by the test's script(site, conn); the heads it
    read go to site.heads."""

    def __init__(self, script):
        self.script = script
        self.heads = []
        super().__init__()

    def handle(self, conn):
        self.script(self, conn)

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"


@pytest.fixture
def scripted_site():
    sites = []

    def make(script):
        sites.append(ScriptedSite(script))
        return sites[-1]
    yield make
    for s in sites:
        s.stop()


def absolute(method, url, fields="", body=b""):
    host = url.split("/")[2]
    return f"{method} {url} HTTP/1.1\r\nHost: {host}\r\n{fields}\r\n".encode() + body


@pytest.mark.parametrize("method", ["PROPFIND", "PUT", "DELETE", "PATCH", "HEAD", "OPTIONS"])
def test_every_method_reaches_the_site_in_origin_form(open_port, target, method):
    # The first request of the connection: any method token is HTTP.
    m, port = open_port
    s = connect(port)
    s.sendall(absolute(method, f"http://127.0.0.1:{target.port}/m?x=1", "Content-Length: 0\r\n"))
    head, body, rest = read_response(s)
    assert head.startswith(b"HTTP/1.1 200"), head
    assert f"\r\nX-Seen: {method} /m?x=1\r\n".encode() in head + b"\r\n", head


def test_a_first_segment_of_one_letter_waits_for_the_rest(open_port, target):
    m, port = open_port
    s = connect(port)
    request = absolute("GET", f"http://127.0.0.1:{target.port}/split")
    s.sendall(request[:1])
    time.sleep(0.3)
    s.sendall(request[1:])
    head, body, rest = read_response(s)
    assert head.startswith(b"HTTP/1.1 200") and body == described(target, "/split")


def serve_until_idle(site, conn, idle=0.5):
    """Answers requests on a kept connection, echoing bodies, and closes it after idle seconds
    without a request (as servers' keep-alive time-outs do)."""
    conn.settimeout(idle)
    data = b""
    while True:
        try:
            head, data = read_head(conn, data)
        except OSError:
            return
        while len(data) < content_length(head):
            data += conn.recv(65536)
        body, data = data[:content_length(head)], data[content_length(head):]
        site.heads.append(head)
        reply = b"echo:" + body
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(reply) + reply)


def test_a_kept_site_connection_that_the_site_closed_is_dialled_again(open_port, scripted_site):
    m, port = open_port
    site = scripted_site(serve_until_idle)
    s = connect(port)
    s.sendall(absolute("GET", site.url("/first")))
    assert read_response(s)[1] == b"echo:"
    time.sleep(1.5)  # past the site's idle time-out: it has closed the kept connection
    body = b"after the site's time-out"
    s.sendall(absolute("POST", site.url("/second"), f"Content-Length: {len(body)}\r\n", body))
    head, got, rest = read_response(s)
    assert head.startswith(b"HTTP/1.1 200") and got == b"echo:" + body
    assert [h.split(b"\r\n")[0] for h in site.heads] == [b"GET /first HTTP/1.1", b"POST /second HTTP/1.1"]


def refuse_large_bodies(site, conn):
    """Answers 413 right after the head, reads none of the body, and closes a while later."""
    head, _ = read_head(conn)
    site.heads.append(head)
    conn.sendall(b"HTTP/1.1 413 Content Too Large\r\nContent-Length: 9\r\nConnection: close\r\n\r\ntoo large")
    time.sleep(2)


def test_an_answer_before_the_whole_body_reaches_the_client(start_manager, scripted_site):
    # An upstream that carries the site's answer while the upload is stuck in the other direction.
    up = DuplexUpstream()
    port = free_port_pair()
    m = start_manager(data=proxy_data([port_record(port, up)]))
    m.wait_ports([port])
    site = scripted_site(refuse_large_bodies)
    s = connect(port)
    size = 20 * 1024 * 1024

    def upload():
        try:
            s.sendall(absolute("POST", site.url("/upload"), f"Content-Length: {size}\r\n"))
            piece = b"x" * 65536
            for _ in range(size // len(piece)):
                s.sendall(piece)
        except OSError:
            pass  # the port stopped reading once the site had answered
    sender = threading.Thread(target=upload, daemon=True)
    sender.start()
    try:
        got = recv_all(s)
        sender.join(20)
    finally:
        up.stop()
    head, body = split_response(got)
    assert head.startswith(b"HTTP/1.1 413 Content Too Large\r\n") and body == b"too large", got[:300]


def expecting(answer_first):
    """A site that answers a head that expects 100-continue with answer_first; after an interim
    answer it reads the body and echoes it."""
    def script(site, conn):
        head, data = read_head(conn)
        site.heads.append(head)
        conn.sendall(answer_first)
        if not answer_first.startswith(b"HTTP/1.1 100"):
            time.sleep(1)  # the client reads the final answer while the connection is open
            return
        while len(data) < content_length(head):
            data += conn.recv(65536)
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\necho:" % (len(data) + 5) + data)
    return script


@pytest.mark.parametrize("answer_first", [b"HTTP/1.1 100 Go on\r\n\r\n",
                                          b"HTTP/1.1 417 Expectation Failed\r\nContent-Length: 4\r\n\r\nnope"])
def test_the_site_answers_an_expectation_itself(open_port, scripted_site, answer_first):
    m, port = open_port
    site = scripted_site(expecting(answer_first))
    body = b"b" * 5000
    s = connect(port)
    s.sendall(absolute("POST", site.url("/e"), f"Content-Length: {len(body)}\r\nExpect: 100-continue\r\n"))
    # The client waits for the site's word before it sends its body.
    head, rest = read_head(s)
    if answer_first.startswith(b"HTTP/1.1 100"):
        assert head + b"\r\n\r\n" == answer_first and rest == b""
        s.sendall(body)
        head, got, rest = read_response(s, rest)
        assert head.startswith(b"HTTP/1.1 200") and got == b"echo:" + body
    else:
        assert head.startswith(b"HTTP/1.1 417 Expectation Failed\r\n")
        # The body was never sent: the connection ends after the answer.
        assert (rest + recv_all(s)) == b"nope"
    assert b"\r\nExpect: 100-continue" in site.heads[0]


def switch_unasked(site, conn):
    """Answers 101 to any head, then keeps whatever else comes in site.heads."""
    head, data = read_head(conn)
    site.heads.append(head)
    conn.sendall(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: anything\r\nConnection: Upgrade\r\n\r\n")
    conn.settimeout(1)
    try:
        while True:
            chunk = conn.recv(65536)
            if not chunk:
                break
            data += chunk
    except OSError:
        pass
    site.heads.append(data)


def test_a_switch_of_protocols_nobody_asked_for_is_an_upstream_failure(open_port, scripted_site, target):
    m, port = open_port
    a = scripted_site(switch_unasked)
    s = connect(port)
    s.sendall(absolute("GET", a.url("/")) +
              absolute("GET", f"http://127.0.0.1:{target.port}/for-B", "Cookie: b-secret=1\r\n"))
    assert recv_all(s) == http_refusal(
        502, "the target did not answer: it switched protocols though the request did not ask to upgrade")
    wait_for(lambda: len(a.heads) == 2, "the site's connection to end")
    assert b"b-secret" not in a.heads[1] and target.seen == []


def record_and_answer(answer):
    def script(site, conn):
        head, _ = read_head(conn)
        site.heads.append(head)
        conn.sendall(answer)
        conn.settimeout(1)
        try:
            conn.recv(1)  # keeps the connection open until the port lets it go
        except OSError:
            pass
    return script


SITE_ANSWERS = [
    # name, the site's answer, what the client receives
    ("bare LF line ends", b"HTTP/1.1 200 OK\nContent-Length: 2\nX-A: b\n\nok",
     b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-A: b\r\nConnection: close\r\n\r\nok"),
    ("chunk sizes with leading zeros",
     b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0005\r\nhello\r\n00000000000000000006\r\n world\r\n"
     b"0000\r\n\r\n",
     b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n0005\r\nhello\r\n"
     b"00000000000000000006\r\n world\r\n0000\r\n\r\n"),
    ("hop-by-hop fields of the site's connection",
     b"HTTP/1.1 200 OK\r\nConnection: keep-alive, X-Hop\r\nX-Hop: 1\r\nKeep-Alive: timeout=5\r\n"
     b"Content-Length: 2\r\n\r\nok",
     b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"),
]


@pytest.mark.parametrize("name,answer,expect", SITE_ANSWERS, ids=[c[0] for c in SITE_ANSWERS])
def test_site_answers_reach_the_client_as_sites_mean_them(open_port, scripted_site, name, answer, expect):
    m, port = open_port
    site = scripted_site(record_and_answer(answer))
    s = connect(port)
    s.sendall(absolute("GET", site.url("/a"), "Connection: close\r\n"))
    assert recv_all(s) == expect


def test_hop_by_hop_fields_of_the_client_stay_with_the_port(open_port, scripted_site):
    m, port = open_port
    site = scripted_site(record_and_answer(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"))
    s = connect(port)
    s.sendall(absolute("GET", site.url("/h"), "Connection: keep-alive, X-Secret\r\nX-Secret: s\r\n"
                       "Keep-Alive: 300\r\nProxy-Connection: keep-alive\r\nTE: trailers\r\nTrailer: X-T\r\n"
                       "Upgrade: h2c\r\nAccept: */*\r\n"))
    head, body, rest = read_response(s)
    assert body == b"ok"
    assert site.heads == [f"GET /h HTTP/1.1\r\nHost: 127.0.0.1:{site.port}\r\nAccept: */*".encode()]
