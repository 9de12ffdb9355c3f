"""The inspection port: HTTPS opened under our own CA, every exchange forwarded through the proxy
port (or directly, for rule-refused URLs), printed, recorded and written to http_logs.log; and
what bad input does to it."""
import base64
import json
import os
import re
import socket
import subprocess
import time

import pytest

from conftest import (POSIX_MODES, SocketSite, free_port, free_port_pair, port_record, read_json_lines, target_bytes,
                      wait_for, wait_port)
from proxy_clients import read_head

NO_PROXY_ENV = {"HTTP_PROXY": "", "http_proxy": "", "HTTPS_PROXY": "", "https_proxy": "",
                "NO_PROXY": "", "no_proxy": ""}


def curl(*args):
    r = subprocess.run(["curl", "-sS", "--max-time", "20", *args], capture_output=True, timeout=40)
    return r.returncode, r.stdout, r.stderr.decode(errors="replace")


def rule(word):
    return {"action": "bandwidth", "action_type": "URL", "value": base64.b64encode(word.encode()).decode()}


def start(start_manager, test_ca, records, **env):
    data = {"default": {"whites": {"whitelists": "", "proxy_whitelists": ""}}, "proxy_lists": records}
    m = start_manager(data=data, env=dict(NO_PROXY_ENV, VOSTEK_INSPECT_EXTRA_CA_FILE=str(test_ca.cert), **env))
    m.wait_stdout("Host Name:")
    m.ca = m.data_dir / "inspection-ca.pem"
    if records:
        # The signing CA is made beside the start-up, once.
        wait_for(lambda: m.ca.exists(), "the signing CA")
    return m


def records(m, **match):
    return [r for r in read_json_lines(m.logs_dir / "use.log") if all(r.get(k) == v for k, v in match.items())]


def console_block(out, url):
    """The eight console lines printed for the exchange with this URL."""
    lines = out.splitlines()
    for i, line in enumerate(lines):
        if line == "Request URL: " + url and lines[i - 2] == "======== Request and Response ========":
            return lines[i - 2:i + 6]
    raise AssertionError(f"no console block for {url}:\n{out}")


@pytest.mark.windows
def test_https_and_plain_http_are_forwarded_through_the_port_and_captured(start_manager, test_ca, tls_target,
                                                                        target, upstream):
    port = free_port_pair()
    m = start(start_manager, test_ca, [port_record(port, upstream)])
    inspect = port + 2000
    wait_port(inspect)
    ca_text = m.ca.read_text()
    assert "BEGIN CERTIFICATE" in ca_text
    if POSIX_MODES:
        assert (m.data_dir / "inspection-ca.key").stat().st_mode & 0o777 == 0o600

    https_url = tls_target.url("/json/first?x=1")
    code, body, err = curl("-x", f"http://127.0.0.1:{inspect}", "--cacert", str(m.ca), https_url)
    assert code == 0, err
    assert json.loads(body) == {"ok": True, "path": "/json/first?x=1"}

    plain_url = f"http://127.0.0.1:{target.port}/bytes/3000"
    code, body, err = curl("-x", f"http://127.0.0.1:{inspect}", plain_url)
    assert code == 0, err
    assert body == bytes((i * 7) % 251 for i in range(3000))

    # A POST body reaches the site unchanged and is captured.
    code, body, err = curl("-x", f"http://127.0.0.1:{inspect}", "--cacert", str(m.ca), "--data-binary", "a=1&b=<2>",
                           tls_target.url("/echo"))
    assert code == 0 and body == b"echo:a=1&b=<2>", err

    # Both sites were reached through the proxy port itself.
    assert wait_for(lambda: len(records(m, port=port)) == 3, "three usage records")
    # Each exchange is captured once its answer has passed whole, so its block may follow the
    # client's answer by a moment.
    for url in (https_url, plain_url, tls_target.url("/echo")):
        m.wait_stdout(f"Using upstream proxy for: {url}\n")
        m.wait_stdout(f"Request URL: {url}\n")
    out = m.stdout()
    for url in (https_url, plain_url, tls_target.url("/echo")):
        assert f"Using upstream proxy for: {url}" in out.splitlines()

    block = console_block(out, https_url)
    assert block[1] == "Request Method: GET"
    assert re.fullmatch(r"Request Header: map\[Accept:\[\*/\*\] Host:\[127\.0\.0\.1:\d+\] User-Agent:\[curl/[^\]]+\]\]",
                        block[3]), block[3]
    assert block[4] == "Request Body: "
    assert block[5] == "Status Code: 200"
    assert re.fullmatch(r"Response Header: map\[Content-Length:\[\d+\] Content-Type:\[application/json\] Date:\[[^\]]+\] "
                        r"Server:\[[^\]]+\]\]", block[6]), block[6]
    assert block[7] == "================================"
    assert console_block(out, tls_target.url("/echo"))[4] == "Request Body: a=1&b=<2>"

    by_url = {r["url"]: r for r in records(m, port=port)}
    rec = by_url[https_url]
    assert rec["code"] == 200 and rec["status"] == "200" and rec["port"] == port
    # An exchange opened from a tunnel is HTTPS; the Host column shows the site, as the port's own
    # records show their targets.
    assert (rec["use_protocol"], rec["host"]) == ("https", f"127.0.0.1:{tls_target.port}")
    assert (by_url[plain_url]["use_protocol"], by_url[plain_url]["host"]) == ("http", f"127.0.0.1:{target.port}")
    m.wait_api()
    listed = m.api("/api/log/list", {"protocol": "https"})["data"]
    assert sorted(r["url"] for r in listed) == sorted([https_url, tls_target.url("/echo")])
    assert rec["result"] == json.dumps({"ok": True, "path": "/json/first?x=1"})
    detail = rec["detail"]
    assert list(detail) == ["end_time", "header", "response_body", "start_time"]
    assert detail["response_body"] == rec["result"]
    assert detail["header"]["request_header"]["Accept"] == ["*/*"]
    assert detail["header"]["response_header"]["Content-Type"] == ["application/json"]
    assert re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d", detail["start_time"])
    headers = detail["header"]
    flows = len(headers["request_header"]) + len(headers["response_header"]) + len(rec["result"])
    assert rec["flows"] == flows
    assert by_url[plain_url]["result"] == "" and by_url[plain_url]["code"] == 200
    assert by_url[plain_url]["flows"] > 3000

    lines = wait_for(lambda: len(read_json_lines(m.logs_dir / "http_logs.log")) == 3 and
                     read_json_lines(m.logs_dir / "http_logs.log"), "three capture lines")
    # The captured exchanges hold cookies and passwords: the user's alone, like the other logs.
    if POSIX_MODES:
        assert (m.logs_dir / "http_logs.log").stat().st_mode & 0o777 == 0o600
    assert [l["url"] for l in lines] == [https_url, plain_url, tls_target.url("/echo")]
    for l in lines:
        assert list(l) == ["method", "url", "request_header", "request_body", "response_code", "response_header",
                           "response_body", "response_time", "port", "content_length", "start_time", "end_time"]
        assert (l["response_body"], l["content_length"], l["start_time"], l["end_time"]) == ("", 0, 0, 0)
        assert l["response_code"] == 200 and l["port"] == port
    assert lines[2]["method"] == "POST" and lines[2]["request_body"] == "a=1&b=<2>"


@pytest.mark.windows
def test_rule_refused_url_goes_direct_and_counts_on_the_port(start_manager, test_ca, tls_target, home):
    # The port's upstream is dead: only a direct route can answer.
    dead = free_port()
    port = free_port_pair()
    http_port = free_port()
    record = port_record(port, http_port=http_port, username="u", password="p", server=f"127.0.0.1:{dead}",
                         rules={"direct": rule("go-direct")})
    m = start(start_manager, test_ca, [record])
    wait_port(http_port)  # the record's http_port is its inspection port
    url = tls_target.url("/json/go-direct")
    code, body, err = curl("-x", f"http://127.0.0.1:{http_port}", "--cacert", str(m.ca), url)
    assert code == 0, err
    assert json.loads(body)["path"] == "/json/go-direct"
    rec = wait_for(lambda: records(m, url=url), "the usage record")[0]
    assert rec["code"] == 200 and rec["use_protocol"] == "https"
    m.wait_stdout("Status Code: 200")
    assert f"Using upstream proxy for: {url}" not in m.stdout()
    assert console_block(m.stdout(), url)[5] == "Status Code: 200"
    # The save pass writes the port's traffic, which came from this exchange alone.
    wait_for(lambda: m.data_file()["proxy_lists"][0].get("connect_flows") == rec["flows"], "connect_flows saved")


def test_the_port_does_not_judge_again_what_the_inspection_port_sent_through_it(start_manager, test_ca, tls_target,
                                                                               upstream):
    # The port's rule stops its own clients' tunnels to the site's port; the inspection port judges
    # the whole URL, which the rule does not match, and chains its tunnel with its pass.
    port = free_port_pair()
    m = start(start_manager, test_ca, [port_record(port, upstream, rules={"r": rule(f":{tls_target.port}$")})])
    inspect = port + 2000
    wait_port(inspect)
    url = tls_target.url("/json/judged-once")
    code, body, err = curl("-x", f"http://127.0.0.1:{inspect}", "--cacert", str(m.ca), url)
    assert code == 0, err
    assert json.loads(body) == {"ok": True, "path": "/json/judged-once"}
    m.wait_stdout(f"Using upstream proxy for: {url}\n")
    # The same tunnel asked by a client of the port itself is refused.
    code, body, err = curl("-x", f"http://127.0.0.1:{port}", "--cacert", str(m.ca), url)
    assert code != 0 and "403" in err, err


def test_port_refusal_is_captured_and_a_refused_tunnel_is_not(start_manager, test_ca, tls_target, target):
    dead = free_port()
    port = free_port_pair()
    m = start(start_manager, test_ca,
              [port_record(port, username="u", password="p", server=f"127.0.0.1:{dead}")])
    inspect = port + 2000
    wait_port(inspect)
    plain_url = f"http://127.0.0.1:{target.port}/refused"
    code, body, err = curl("-x", f"http://127.0.0.1:{inspect}", "-D", "-", plain_url)
    assert code == 0, err
    # The port answers its failed dial as a gateway failure with the reason.
    assert body.startswith(b"HTTP/1.1 502 Bad Gateway\r\n")
    assert b"errorMsg: cannot connect to the upstream SOCKS5 server" in body
    # The port records its failed dial itself (code -1); the inspection port captures the answer.
    rec = wait_for(lambda: records(m, url=plain_url, code=502), "the refusal's record")[0]
    assert rec["status"] == "502" and rec["use_protocol"] == "http" and rec["host"] == f"127.0.0.1:{target.port}"
    # The capture line follows the usage record.
    wait_for(lambda: (m.logs_dir / "http_logs.log").exists() and
             any(l["url"] == plain_url and l["response_code"] == 502
                 for l in read_json_lines(m.logs_dir / "http_logs.log")), "the refusal's capture line")

    https_url = tls_target.url("/json/never")
    code, body, err = curl("-x", f"http://127.0.0.1:{inspect}", "--cacert", str(m.ca), "-w", "%{http_code}", https_url)
    assert body.endswith(b"502"), (body, err)
    assert b"tunnel" in body or b"TLS" in body
    time.sleep(0.3)
    assert not [r for r in records(m, url=https_url) if r["code"] != -1]
    assert https_url not in (m.logs_dir / "http_logs.log").read_text()


def fd_count(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def raw_exchange(port, data):
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.sendall(data)
        s.shutdown(socket.SHUT_WR)
        chunks = []
        while True:
            c = s.recv(65536)
            if not c:
                break
            chunks.append(c)
        return b"".join(chunks)


class RawSite(SocketSite):
    """A site on 127.0.0.1 that answers every request with the given bytes and closes; it keeps
    the request heads it got."""

    def __init__(self, answer):
        self.answer = answer
        self.heads = []
        super().__init__()

    def handle(self, conn):
        self.heads.append(read_head(conn)[0].decode("latin-1"))
        conn.sendall(self.answer)


@pytest.mark.windows
def test_bad_input_gets_clear_answers_and_leaks_nothing(start_manager, test_ca, tls_target, target, upstream):
    port = free_port_pair()
    m = start(start_manager, test_ca, [port_record(port, upstream)], VOSTEK_INSPECT_MAX_BODY_BYTES="10000")
    inspect = port + 2000
    wait_port(inspect)
    proxy = f"http://127.0.0.1:{inspect}"
    ok_url = tls_target.url("/json/ok")
    assert curl("-x", proxy, "--cacert", str(m.ca), ok_url)[0] == 0
    wait_for(lambda: records(m, url=ok_url), "first record")

    # Bodies beyond the capture limit (10000 bytes here) pass whole; what is kept of them is cut
    # and says so.
    big_url = f"http://127.0.0.1:{target.port}/bytes/20000"
    code, body, err = curl("-x", proxy, big_url)
    assert code == 0 and body == target_bytes(20000), err
    rec = wait_for(lambda: records(m, url=big_url), "record of the long answer")[0]
    assert rec["code"] == 200 and rec["detail"]["response_body_cut"] is True and rec["flows"] > 20000
    for echo_url, extra in ((tls_target.url("/echo"), ["--cacert", str(m.ca)]),
                            (f"http://127.0.0.1:{target.port}/echo", [])):
        code, body, err = curl("-x", proxy, *extra, "-H", "Expect:", "--data-binary", "x" * 20000, echo_url)
        assert code == 0 and body == b"echo:" + b"x" * 20000, err
        line = wait_for(lambda: [l for l in read_json_lines(m.logs_dir / "http_logs.log") if l["url"] == echo_url],
                        "the capture line")[-1]
        assert line["request_body"] == "x" * 10000
        assert (line["request_body_cut"], line["request_body_length"]) == (True, 20000)
    m.wait_stdout("Request Body: " + "x" * 10000 + " [cut: the first 10000 of 20000 bytes]\n")

    baseline = fd_count(m.proc.pid)

    # Garbage and requests that are not proxy requests.
    assert raw_exchange(inspect, b"\x16\x03\x01garbage\r\n\r\n").startswith(b"HTTP/1.1 400 ")
    assert raw_exchange(inspect, b"GET /local HTTP/1.1\r\nHost: x\r\n\r\n").startswith(b"HTTP/1.1 400 ")
    assert raw_exchange(inspect, b"CONNECT nohostport HTTP/1.1\r\n\r\n").startswith(b"HTTP/1.1 400 ")
    assert raw_exchange(inspect, b"GET http://127.0.0.1:1/ HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nab") == b""
    # Text after a port is no path: not sent to that port with a path the site cannot read.
    odd = f"GET http://127.0.0.1:{target.port}x/ HTTP/1.1\r\nHost: x\r\n\r\n".encode()
    assert raw_exchange(inspect, odd).startswith(b"HTTP/1.1 400 ")

    # A site whose status is no HTTP status: the client hears why instead of getting it passed on.
    odd_site = RawSite(b"HTTP/1.1 099 OK\r\nContent-Length: 5\r\n\r\nhello")
    try:
        code, body, err = curl("-x", proxy, "-w", "%{http_code}", f"http://127.0.0.1:{odd_site.port}/")
        assert body.endswith(b"502") and b"not HTTP: status 99" in body, (body, err)
    finally:
        odd_site.stop()

    # CONNECT to a site that does not speak TLS: the client hears why.
    code, body, err = curl("-x", proxy, "--cacert", str(m.ca), "-w", "%{http_code}", f"https://127.0.0.1:{target.port}/")
    assert body.endswith(b"502") and b"TLS handshake" in body, (body, err)

    # A site whose certificate is not for its address: refused, nothing captured.
    bad_cert, bad_key = test_ca.issue("wrong-name", san="DNS:wrong.example")
    from conftest import TlsTarget
    wrong = TlsTarget(bad_cert, bad_key)
    try:
        code, body, err = curl("-x", proxy, "--cacert", str(m.ca), "-w", "%{http_code}", wrong.url("/json/x"))
        assert body.endswith(b"502") and b"certificate verify failed" in body, (body, err)
    finally:
        wrong.stop()

    # A site that resets mid-body: the answer has begun, so the client sees its connection end
    # short of the announced length; the exchange is captured empty.
    reset_url = tls_target.url("/reset-mid-body")
    code, body, err = curl("-x", proxy, "--cacert", str(m.ca), reset_url)
    assert code == 18 and len(body) < 5000, (code, body, err)
    rec = wait_for(lambda: records(m, url=reset_url), "record of the broken exchange")[0]
    assert rec["code"] == 0 and rec["detail"]["header"]["response_header"] == {}

    # Nothing of that broke the proxy or kept a socket.
    code, body, err = curl("-x", proxy, "--cacert", str(m.ca), tls_target.url("/json/after"))
    assert code == 0 and json.loads(body)["path"] == "/json/after", err
    assert m.proc.poll() is None
    wait_for(lambda: fd_count(m.proc.pid) <= baseline, f"descriptors back to {baseline}")
    assert not records(m, url=f"https://127.0.0.1:{target.port}/")


def test_inspection_port_taken_is_reported(start_manager, test_ca, upstream):
    port = free_port_pair()
    held = socket.socket()
    held.bind(("0.0.0.0", port + 2000))
    held.listen()
    try:
        m = start(start_manager, test_ca, [port_record(port, upstream)])
        m.wait_stdout("Failed to start proxy: ")
        assert re.search(r"^Failed to start proxy: listen tcp :%d: bind: .+$" % (port + 2000), m.stdout(), re.M)
        wait_port(port)  # the proxy port itself still serves
    finally:
        held.close()


def test_check_cert_follows_the_trust_store_and_the_certificate_downloads(start_manager, test_ca, home):
    # A temporary trust store stands for the system's: first without our CA, then with it.
    store = home / "trusted-roots.pem"
    store.write_text(test_ca.cert.read_text())
    m = start(start_manager, test_ca, [], VOSTEK_INSPECT_TRUST_STORE=str(store))
    m.wait_api()
    assert m.api("/api/check_cert") == {"code": 0, "data": False, "msg": "Fail"}
    assert m.ca.exists()  # made on first use even without any port

    import urllib.request
    with urllib.request.urlopen(f"http://127.0.0.1:{m.api_port}/api/cert/download", timeout=10) as r:
        pem = r.read().decode()
        assert "attachment" in r.headers["Content-Disposition"]
    assert pem == m.ca.read_text()

    store.write_text(test_ca.cert.read_text() + pem)
    assert m.api("/api/check_cert") == {"code": 0, "data": True, "msg": "OK"}

    store.unlink()
    answer = m.api("/api/check_cert")
    assert answer["code"] == 0 and answer["data"] is False
    assert answer["msg"].startswith("failed to load system root certificate pool: ")


def test_console_log_is_off_once_an_inspection_port_runs(start_manager, test_ca, home):
    # The launcher reports a missing Edge on the console log; with an inspection port running
    # (unlike the browser tests' held port) that log prints nothing.
    empty = home / "empty-bin"
    empty.mkdir()
    port = free_port_pair()
    m = start(start_manager, test_ca, [port_record(port)], PATH=str(empty))
    wait_port(port + 2000)
    m.wait_api()
    edge = m.api("/api/open", {"port": str(port), "browse": "edge"})
    assert edge["code"] == -1011 and "Edge was not found" in edge["msg"]
    assert "Not Found Edge" not in (home / "stderr.txt").read_text()


def head_fields(head):
    """The field names of a request head, in lower case."""
    return [line.split(":", 1)[0].strip().lower() for line in head.split("\r\n")[1:] if ":" in line]


def test_fields_of_the_clients_hop_do_not_reach_the_site(start_manager, test_ca, upstream):
    site = RawSite(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok")
    port = free_port_pair()
    m = start(start_manager, test_ca, [port_record(port, upstream)])
    inspect = port + 2000
    wait_port(inspect)
    try:
        request = (f"GET http://127.0.0.1:{site.port}/hop HTTP/1.1\r\nHost: 127.0.0.1:{site.port}\r\n"
                   "Connection: keep-alive\r\nConnection: X-Secret\r\nX-Secret: for-the-proxy\r\n"
                   "Keep-Alive: timeout=5\r\nProxy-Connection: keep-alive\r\nTE: trailers\r\nTrailer: X-Sum\r\n"
                   "Upgrade: h2c\r\nX-Kept: yes\r\n\r\n").encode()
        answer = raw_exchange(inspect, request)
        assert answer.startswith(b"HTTP/1.1 200 OK\r\n") and answer.endswith(b"\r\n\r\nok"), answer
        fields = head_fields(site.heads[-1])
        for hop in ("connection", "x-secret", "keep-alive", "proxy-connection", "te", "trailer", "upgrade"):
            assert hop not in fields, (hop, site.heads[-1])
        assert "x-kept" in fields
    finally:
        site.stop()


def test_site_answer_heads_with_bare_line_feeds_are_read(start_manager, test_ca, upstream):
    # Straight to the site (a rule's URL): the inspection port reads the head itself.
    site = RawSite(b"HTTP/1.1 200 OK\nContent-Type: text/plain\nContent-Length: 5\n\nhello")
    port = free_port_pair()
    m = start(start_manager, test_ca, [port_record(port, upstream, rules={"direct": rule("go-direct")})])
    inspect = port + 2000
    wait_port(inspect)
    try:
        for path in ("/go-direct", "/go-direct/again"):
            code, body, err = curl("-x", f"http://127.0.0.1:{inspect}", "-w", " %{http_code}",
                                   f"http://127.0.0.1:{site.port}{path}")
            assert (code, body) == (0, b"hello 200"), (path, body, err)
    finally:
        site.stop()


class WsEchoSite:
    """A WebSocket server (python3-websockets) on 127.0.0.1, plain or over TLS, that echoes every
    message and keeps the request heads of its handshakes."""

    def __init__(self, tls=None):
        import asyncio
        import ssl
        import threading
        import websockets
        self.asyncio = asyncio
        self.heads = []
        self.loop = asyncio.new_event_loop()
        context = None
        if tls:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*map(str, tls))
        started = threading.Event()

        async def echo(ws, path=None):
            self.heads.append({k.lower(): v for k, v in ws.request_headers.raw_items()})
            async for message in ws:
                await ws.send(message)

        async def serve():
            self.server = await websockets.serve(echo, "127.0.0.1", 0, ssl=context)
            self.port = self.server.sockets[0].getsockname()[1]
            started.set()

        def run():
            self.loop.run_until_complete(serve())
            self.loop.run_forever()

        self.thread = threading.Thread(target=run, daemon=True)
        self.thread.start()
        assert started.wait(10)
        self.scheme = "wss" if tls else "ws"

    def url(self, path):
        return f"{self.scheme}://127.0.0.1:{self.port}{path}"

    def stop(self):
        async def close():
            self.server.close()
            await self.server.wait_closed()
        self.asyncio.run_coroutine_threadsafe(close(), self.loop).result(10)
        self.loop.call_soon_threadsafe(self.loop.stop)
        self.thread.join(10)
        self.loop.close()


def websocket_through_tunnel(proxy_port, url, ca=None):
    """As a browser opens a WebSocket through an HTTP proxy: CONNECT to the site, then the
    handshake inside the tunnel (over TLS for wss://). Sends a text and a large binary message and
    returns their echoes."""
    import asyncio
    import ssl
    import urllib.parse
    import websockets
    parts = urllib.parse.urlsplit(url)
    sock = socket.create_connection(("127.0.0.1", proxy_port), timeout=10)
    target = f"{parts.hostname}:{parts.port}"
    sock.sendall(f"CONNECT {target} HTTP/1.1\r\nHost: {target}\r\n\r\n".encode())
    answer = b""
    while b"\r\n\r\n" not in answer:
        chunk = sock.recv(4096)
        assert chunk, answer
        answer += chunk
    assert answer.startswith(b"HTTP/1.1 200"), answer
    options = {}
    if parts.scheme == "wss":
        options = {"ssl": ssl.create_default_context(cafile=str(ca)), "server_hostname": parts.hostname}
    sock.setblocking(False)

    async def talk():
        async with websockets.connect(url, sock=sock, open_timeout=15, compression=None, **options) as ws:
            await ws.send("hello")
            text = await ws.recv()
            await ws.send(target_bytes(300000))
            data = await ws.recv()
        return text, data
    return asyncio.run(talk())


def test_websockets_pass_through_the_inspection_port(start_manager, test_ca, upstream, tls_target):
    plain = WsEchoSite()
    secure = WsEchoSite(tls=test_ca.issue("ws-site"))
    port = free_port_pair()
    m = start(start_manager, test_ca, [port_record(port, upstream)])
    inspect = port + 2000
    wait_port(inspect)
    try:
        # ws:// and wss:// as browsers open them: through a tunnel, plain or opened under our CA.
        for site in (plain, secure):
            url = site.url("/chat?room=1")
            assert websocket_through_tunnel(inspect, url, m.ca) == ("hello", target_bytes(300000)), url
            assert site.heads[-1]["upgrade"].lower() == "websocket"
        # The handshake as a plain proxy request.
        from conftest import WsPage
        page = WsPage(inspect, path=f"http://127.0.0.1:{plain.port}/direct-form")
        assert page.status == 101 and page.headers["upgrade"].lower() == "websocket"
        page.send_text("once more")
        assert page.recv_text() == "once more"
        page.send_close()
        assert page.recv()[0] == 0x8
        page.close()

        # Each connection is captured with its handshake once it ends, through the proxy port.
        expected = {plain.url("/chat?room=1").replace("ws:", "http:"): "http",
                    secure.url("/chat?room=1").replace("wss:", "https:"): "https",
                    f"http://127.0.0.1:{plain.port}/direct-form": "http"}
        for url, protocol in expected.items():
            rec = wait_for(lambda: records(m, url=url), f"the record of {url}")[0]
            assert (rec["code"], rec["use_protocol"], rec["port"]) == (101, protocol, port), rec
            assert rec["detail"]["header"]["response_header"]["Upgrade"] == ["websocket"]
            assert rec["detail"]["header"]["request_header"]["Sec-Websocket-Key"]
            m.wait_stdout(f"Using upstream proxy for: {url}\n")
        big = records(m, url=plain.url("/chat?room=1").replace("ws:", "http:"))[0]
        assert big["flows"] > 600000  # both ways of the messages
    finally:
        plain.stop()
        secure.stop()


class ExpectSite(SocketSite):
    """A site that decides on a request's head alone: for /refuse it answers 413 and closes without
    reading the body; otherwise it answers "100 Continue" when asked, reads the body and answers
    its length. It keeps the request heads and the body bytes it read."""

    def __init__(self):
        self.heads = []
        self.body_bytes = 0
        super().__init__()

    def handle(self, conn):
        head, rest = read_head(conn)
        head = head.decode("latin-1")
        self.heads.append(head)
        if "/refuse " in head.split("\r\n")[0]:
            conn.sendall(b"HTTP/1.1 413 Payload Too Large\r\nContent-Length: 9\r\nConnection: close\r\n\r\ntoo large")
            return
        if "expect: 100-continue" in head.lower():
            conn.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
        length = int(re.search(r"content-length: *(\d+)", head, re.I).group(1))
        got = len(rest)
        while got < length:
            chunk = conn.recv(65536)
            if not chunk:
                return
            got += len(chunk)
        self.body_bytes += got
        body = str(got).encode()
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close\r\n\r\n%s" % (len(body), body))


def test_the_site_decides_on_an_expected_body(start_manager, test_ca, tmp_path):
    # The site is reached straight (a rule's URL): the proxy port answers expectations itself.
    site = ExpectSite()
    port = free_port_pair()
    m = start(start_manager, test_ca, [port_record(port, username="u", password="p", server="127.0.0.1:1",
                                                   rules={"direct": rule("direct")})])
    inspect = port + 2000
    wait_port(inspect)
    upload = tmp_path / "upload"
    upload.write_bytes(b"e" * 3_000_000)
    try:
        for path, status, uploaded, body in (("/direct/refuse", "413", 0, b"too large"),
                                             ("/direct/take", "200", 3_000_000, b"3000000")):
            code, out, err = curl("-x", f"http://127.0.0.1:{inspect}", "-H", "Expect: 100-continue",
                                  "--expect100-timeout", "15", "--data-binary", f"@{upload}",
                                  "-w", " %{http_code} %{size_upload}", f"http://127.0.0.1:{site.port}{path}")
            # The site's own answer: a refusal spares the upload, a "100 Continue" lets it go.
            assert out == body + f" {status} {uploaded}".encode(), (path, out, err)
            assert "expect: 100-continue" in site.heads[-1].lower()
        assert site.body_bytes == 3_000_000
        rec = wait_for(lambda: records(m, url=f"http://127.0.0.1:{site.port}/direct/refuse"), "the refusal's record")
        assert rec[0]["code"] == 413
    finally:
        site.stop()
