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

from conftest import (SocketSite, free_port, free_port_pair, port_record, read_json_lines, target_bytes, wait_for,
                      wait_port)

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


def test_https_and_plain_http_are_forwarded_through_the_port_and_captured(start_manager, test_ca, tls_target,
                                                                        target, upstream):
    port = free_port_pair()
    m = start(start_manager, test_ca, [port_record(port, upstream)])
    inspect = port + 2000
    wait_port(inspect)
    ca_text = m.ca.read_text()
    assert "BEGIN CERTIFICATE" in ca_text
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
    assert wait_for(lambda: len(records(m, use_protocol="http")) == 3, "three usage records")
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

    by_url = {r["url"]: r for r in records(m, use_protocol="http")}
    rec = by_url[https_url]
    assert rec["code"] == 200 and rec["status"] == "200" and rec["host"] == https_url and rec["port"] == port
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
    assert (m.logs_dir / "http_logs.log").stat().st_mode & 0o777 == 0o600
    assert [l["url"] for l in lines] == [https_url, plain_url, tls_target.url("/echo")]
    for l in lines:
        assert list(l) == ["method", "url", "request_header", "request_body", "response_code", "response_header",
                           "response_body", "response_time", "port", "content_length", "start_time", "end_time"]
        assert (l["response_body"], l["content_length"], l["start_time"], l["end_time"]) == ("", 0, 0, 0)
        assert l["response_code"] == 200 and l["port"] == port
    assert lines[2]["method"] == "POST" and lines[2]["request_body"] == "a=1&b=<2>"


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
    assert rec["code"] == 200 and rec["use_protocol"] == "http"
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
    assert rec["status"] == "502" and rec["use_protocol"] == "http" and rec["host"] == plain_url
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
    """A site on 127.0.0.1 that answers every request with the given bytes and closes."""

    def __init__(self, answer):
        self.answer = answer
        super().__init__()

    def handle(self, conn):
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = conn.recv(4096)
            if not chunk:
                break
            data += chunk
        conn.sendall(self.answer)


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
