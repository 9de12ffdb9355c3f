"""What clients that are refused or misbehave receive, and the usage records their sessions
leave: malformed input, unsupported commands, access lists and URL rules."""
import base64
import time

import pytest

from conftest import free_port_pair, port_record, proxy_data, target_bytes
import socket

from proxy_clients import (SOCKS_OK, connect, http_get, http_refusal, read_answer, recv_all, recv_exact, refusal,
                           socks5_open, socks5_reply, socks5_request, split_response)


def wait_record(m, port, pred, before, timeout=10.0):
    """Waits for a new use-log record of the port that satisfies pred; returns it."""
    end = time.time() + timeout
    while time.time() < end:
        new = [r for r in m.use_log()[before:] if r and r["port"] == port and pred(r)]
        if new:
            return new[-1]
        time.sleep(0.05)
    raise TimeoutError(f"no matching record; use.log: {m.use_log()[before:]}")


@pytest.fixture
def open_port(start_manager, upstream, target):
    port = free_port_pair()
    m = start_manager(data=proxy_data([port_record(port, upstream)]))
    m.wait_ports([port])
    return m, port, target


def greeting_then(payload):
    def send(s):
        s.sendall(b"\x05\x01\x00")
        assert recv_exact(s, 2) == b"\x05\x00"
        s.sendall(payload)
    return send


def send_and_end(payload):
    def send(s):
        s.sendall(payload)
        s.shutdown(socket.SHUT_WR)
    return send


NO_HOST_BYTE = "the target host holds the control byte 0x00, which no host name holds"

BAD_CLIENTS = [
    # name, what the client does, what it receives, the record's result (None: no record)
    ("connect and close", None, b"", "Unsupported protocol"),
    ("greeting without methods", lambda s: s.sendall(b"\x05\x00"), refusal("Unsupported protocol"),
     "Unsupported protocol"),
    ("neither protocol", lambda s: s.sendall(b"\x16\x03\x01\x00\x05hello"), refusal("Unsupported protocol"),
     "Unsupported protocol"),
    # Any method token is HTTP: an unknown one is answered as a request.
    ("http request of a method the port does not know", lambda s: s.sendall(b"BREW\r\n\r\n"),
     http_refusal(400, "the request line has no target"), None),
    # A head with bare LF line ends is refused at once, not after the head's time limit.
    ("http head with bare LF line ends", lambda s: s.sendall(b"GET http://a.test/ HTTP/1.1\nHost: a.test\n\n"),
     http_refusal(400, "the request head has a line that ends in LF without CR"), None),
    # Commands other than CONNECT, a request of another version and a request that names no
    # domain get the SOCKS5 failure reply of their cause, and nothing after it.
    # A client that offers only user/password is told that no method is acceptable.
    ("socks5 greeting with user/password only", lambda s: s.sendall(b"\x05\x01\x02"), b"\x05\xff", None),
    ("socks5 bind", greeting_then(socks5_request("127.0.0.1", 80, cmd=2)), socks5_reply(7), None),
    ("socks5 udp associate", greeting_then(socks5_request("127.0.0.1", 80, cmd=3)), socks5_reply(7), None),
    ("socks5 unknown command", greeting_then(socks5_request("127.0.0.1", 80, cmd=9)), socks5_reply(7), None),
    ("socks5 request of version 4", greeting_then(b"\x04\x01\x00\x01\x7f\x00\x00\x01\x00\x50"),
     socks5_reply(1), None),
    ("socks5 request with an empty domain", greeting_then(b"\x05\x01\x00\x03\x00\x00\x50"), socks5_reply(1), None),
    ("socks5 request of unknown address type", greeting_then(b"\x05\x01\x00\x07\x00\x50"), socks5_reply(8), None),
    ("http head that ends without its blank line", send_and_end(b"GET http://a.test/ HTTP/1.1"),
     http_refusal(400, "the connection ended inside the head"), None),
    ("http url that does not parse", lambda s: s.sendall(b"GET http://[::1/ HTTP/1.1\r\n\r\n"),
     http_refusal(400, 'parse "http://[::1/": missing \']\' in host'), None),
    ("http request line without target", lambda s: s.sendall(b"GET\r\n\r\n"),
     http_refusal(400, "the request line has no target"), None),
    ("http body of unknown length", lambda s: s.sendall(
        b"POST http://a.test/ HTTP/1.1\r\nHost: a.test\r\nTransfer-Encoding: gzip\r\n\r\nxyz"),
     http_refusal(400, "the request's Transfer-Encoding does not end in chunked"), None),
    # A host with a byte that no host holds: the upstream would read another host than the one
    # the lists judged.
    ("http host with a nul byte", lambda s: s.sendall(b"GET http://localhost%00.example/ HTTP/1.1\r\n\r\n"),
     http_refusal(400, NO_HOST_BYTE), None),
    ("connect host with a nul byte", lambda s: s.sendall(b"CONNECT localhost\x00.example:80 HTTP/1.1\r\n\r\n"),
     http_refusal(400, NO_HOST_BYTE), None),
    ("socks5 domain with a nul byte", greeting_then(socks5_request("localhost\x00.example", 80)), socks5_reply(1),
     None),
]


@pytest.mark.windows
@pytest.mark.parametrize("name,act,expect,result", BAD_CLIENTS, ids=[c[0] for c in BAD_CLIENTS])
def test_bad_clients_get_the_refusal_and_a_close(open_port, name, act, expect, result):
    m, port, _ = open_port
    before = len(m.use_log())
    s = connect(port)
    if act:
        act(s)
    else:
        s.close()
    if act:
        got = recv_all(s)
        s.close()
        assert got == expect
    if result:
        rec = wait_record(m, port, lambda r: r["result"] == result, before)
        assert rec["code"] == -1 and rec["host"] == "" and rec["use_protocol"] == ""
        assert rec["troubleshooting"] == "-" and rec["flows"] == 0 and rec["time"] == ""


def rule(pattern):
    return {"action": "bandwidth", "action_type": "URL", "trigger_type": "x",
            "value": base64.b64encode(pattern.encode()).decode()}


def lists(**bw):
    return {"black_white": bw}


# Ports with their own lists and rules; clients come from 127.0.0.1 or ::1 (whose address text
# "[::1]:port" tests as "[").
PORTS = {
    "rule": {"rules": {"r1": rule("sec(ret|urity)")}},
    # A rule that matches only the empty text: no request nor target is empty.
    "rule empty": {"rules": {"r1": rule("^$")}},
    "domain black idn": lists(domain_enable=True, domain_mode=2, domain_black="bücher.test"),
    "domain black": lists(domain_enable=True, domain_mode=2, domain_black="blocked.test,localhost"),
    "domain white": lists(domain_enable=True, domain_mode=1, domain_white="localhost"),
    "ip black": lists(ip_enable=True, ip_mode=2, ip_black="10.0.0.1,127.0.0.1"),
    "ip white": lists(ip_enable=True, ip_mode=1, ip_white="127.0.0.1"),
}

CASES = [
    # port, client address, protocol, target host, refusal message (None: allowed)
    ("rule", "127.0.0.1", "http", "127.0.0.1", None),
    ("rule", "127.0.0.1", "http /security", "127.0.0.1", "Not allowed to access"),
    ("domain black", "127.0.0.1", "socks5", "127.0.0.1", None),
    ("domain black", "127.0.0.1", "socks5", "localhost", "On the domain blacklist"),
    ("domain black", "127.0.0.1", "connect", "localhost", "On the domain blacklist"),
    ("domain black", "127.0.0.1", "http", "localhost", "On the domain blacklist"),
    ("domain white", "127.0.0.1", "connect", "localhost", None),
    ("domain white", "127.0.0.1", "socks5", "127.0.0.1", "Not on the domain whitelist"),
    ("ip black", "127.0.0.1", "socks5", "127.0.0.1", "On the ip blacklist"),
    ("ip black", "::1", "socks5", "127.0.0.1", None),
    ("ip white", "127.0.0.1", "http", "127.0.0.1", None),
    ("ip white", "::1", "http", "127.0.0.1", "Not on the ip whitelist"),
    ("rule empty", "127.0.0.1", "http", "127.0.0.1", None),
    ("rule empty", "127.0.0.1", "connect", "127.0.0.1", None),
    ("rule empty", "127.0.0.1", "socks5", "127.0.0.1", None),
    # A list entry in Unicode stops the ASCII form that browsers send.
    ("domain black idn", "127.0.0.1", "http", "xn--bcher-kva.test", "On the domain blacklist"),
    ("domain black idn", "127.0.0.1", "connect", "XN--BCHER-KVA.test", "On the domain blacklist"),
    ("domain black idn", "127.0.0.1", "socks5", "xn--bcher-kva.test", "On the domain blacklist"),
]


@pytest.fixture(scope="module")
def listed_ports(tmp_path_factory):
    """One program for the whole table, one port per list set."""
    from conftest import Manager, Target, Upstream
    up = Upstream()
    tgt = Target(also_v6=True)
    ports = {name: free_port_pair() for name in PORTS}
    records = [port_record(p, up, **PORTS[name]) for name, p in ports.items()]
    m = Manager(tmp_path_factory.mktemp("home"), data=proxy_data(records))
    try:
        m.wait_ports(ports.values())
        yield m, ports, tgt
    finally:
        m.stop()
        tgt.stop()
        up.stop()


def run_client(proto, proxy_port, client, host, target_port):
    """Returns (the handshake answer, what came after it). HTTP clients have no handshake: their
    answer is the response itself."""
    s = connect(proxy_port, client)
    if proto.startswith("http"):
        path = proto.split()[1] if " " in proto else "/bytes/9"
        s.sendall(f"GET http://{host}:{target_port}{path} HTTP/1.1\r\nHost: {host}\r\nConnection: close\r\n\r\n".encode())
        return recv_all(s), b""
    if proto == "connect":
        s.sendall(f"CONNECT {host}:{target_port} HTTP/1.1\r\n\r\n".encode())
        answer = recv_exact(s, 39)
        if answer != b"HTTP/1.1 200 Connection established\r\n\r\n":
            return answer + recv_all(s), b""
    else:
        s.sendall(b"\x05\x01\x00")
        assert recv_exact(s, 2) == b"\x05\x00"
        s.sendall(socks5_request(host, target_port))
        answer = recv_exact(s, 10)
        if answer != SOCKS_OK:
            return answer, recv_all(s)
    s.sendall(http_get(host, target_port, "/bytes/9"))
    return answer, recv_all(s)


@pytest.mark.parametrize("port_name,client,proto,host,refused", CASES,
                         ids=[f"{c[0]}-{c[1]}-{c[2]}-{c[3]}" for c in CASES])
@pytest.mark.windows
def test_lists_and_rules_allow_and_refuse(listed_ports, port_name, client, proto, host, refused):
    m, ports, tgt = listed_ports
    port = ports[port_name]
    before = len(m.use_log())
    answer, after = run_client(proto, port, client, host, tgt.port)
    if refused is None:
        got = after if proto in ("socks5", "connect") else answer
        assert got.startswith(b"HTTP/1.") and split_response(got)[1] == target_bytes(9), (answer, after)
        return
    # Refused by a check: the refusal instead of the success answer, and the close.
    if proto == "socks5":
        assert (answer, after) == (socks5_reply(2), b"")
    else:
        assert (answer, after) == (http_refusal(403, refused), b"")
    rec = wait_record(m, port, lambda r: r["code"] == -1, before)
    assert rec["result"] == refused
    if refused == "Not allowed to access":
        assert (rec["status"], rec["troubleshooting"], rec["host"]) == ("502", "Rule match failed", "")
    else:
        assert rec["troubleshooting"] == refused
        assert rec["use_protocol"] == {"socks5": "socks5", "connect": "https", "http": "http"}[proto]
        assert rec["host"].split(":")[0] == host


# --- URL rules on every request and every target ------------------------------------------------

def ok_then(tgt, second):
    """A plain request that passes and its answer (None: read it), then, on the same connection,
    the one that must be judged."""
    return [f"GET http://127.0.0.1:{tgt.port}/ok HTTP/1.1\r\nHost: 127.0.0.1:{tgt.port}\r\n\r\n".encode(), None,
            second]


RULE_CASES = [
    # name, what the client sends in order (a pause between pieces), the text the rules judged
    ("long url", lambda t: [f"GET http://127.0.0.1:{t.port}/a?q={'x' * 2100}&secret HTTP/1.1\r\n"
                            f"Host: 127.0.0.1:{t.port}\r\n\r\n".encode()],
     lambda t: f"http://127.0.0.1:{t.port}/a?q={'x' * 2100}&secret"),
    ("first request in two pieces", lambda t: [b"GET ", f"http://127.0.0.1:{t.port}/secret HTTP/1.1\r\n"
                                               f"Host: 127.0.0.1:{t.port}\r\n\r\n".encode()],
     lambda t: f"http://127.0.0.1:{t.port}/secret"),
    ("origin form judged as absolute url", lambda t: [f"GET /secret HTTP/1.1\r\nHost: 127.0.0.1:{t.port}\r\n\r\n"
                                                      .encode()],
     lambda t: f"http://127.0.0.1:{t.port}/secret"),
    ("connect after a plain request", lambda t: ok_then(t, f"CONNECT 127.0.0.1:{t.port} HTTP/1.1\r\n\r\n".encode()),
     lambda t: f"127.0.0.1:{t.port}"),
    ("connect target in another spelling", lambda t: [f"CONNECT 127.1:{t.port} HTTP/1.1\r\n\r\n".encode()],
     lambda t: f"127.0.0.1:{t.port}"),
    ("socks5 target", lambda t: [b"\x05\x01\x00", socks5_request("127.0.0.1", t.port)],
     lambda t: f"127.0.0.1:{t.port}"),
    ("socks5 domain target", lambda t: [b"\x05\x01\x00", socks5_request("0x7f000001", t.port)],
     lambda t: f"127.0.0.1:{t.port}"),
]


@pytest.fixture(scope="module")
def ruled_port(tmp_path_factory):
    """A port whose rules stop the path "secret" and any target on the test site's port."""
    from conftest import Manager, Target, Upstream
    up = Upstream()
    tgt = Target()
    port = free_port_pair()
    rules = {"r1": rule("secret"), "r2": rule(f":{tgt.port}$")}
    m = Manager(tmp_path_factory.mktemp("home"), data=proxy_data([port_record(port, up, rules=rules)]))
    try:
        m.wait_ports([port])
        yield m, port, tgt
    finally:
        m.stop()
        tgt.stop()
        up.stop()


@pytest.mark.parametrize("name,pieces,judged", RULE_CASES, ids=[c[0] for c in RULE_CASES])
def test_rules_judge_every_request_and_target_whole(ruled_port, name, pieces, judged):
    m, port, tgt = ruled_port
    before = len(m.use_log())
    seen = len(tgt.seen)
    s = connect(port)
    for piece in pieces(tgt):
        if piece is None:
            head, body = read_answer(s)
            assert head.startswith(b"HTTP/1.1 200") and body == f"target GET /ok host=127.0.0.1:{tgt.port}".encode()
            continue
        s.sendall(piece)
        time.sleep(0.3)
    rest = recv_all(s)
    s.close()
    if name.startswith("socks5"):
        assert rest == b"\x05\x00" + socks5_reply(2)
    else:
        assert rest == http_refusal(403, "Not allowed to access")
    rec = wait_record(m, port, lambda r: r["code"] == -1, before)
    assert (rec["result"], rec["status"], rec["troubleshooting"]) == ("Not allowed to access", "502", "Rule match failed")
    assert rec["url"] == judged(tgt)
    assert "/secret" not in tgt.seen[seen:]


@pytest.mark.parametrize("whites,client,message", [
    ({"whitelists": "10.9.9.9"}, "127.0.0.1", None),
    ({"whitelists": "10.9.9.9"}, "::1", "Not on the whitelist proxy ip"),
    ({"proxy_whitelists": "10.9.9.9"}, "127.0.0.1", None),
    ({"proxy_whitelists": "10.9.9.9"}, "::1", "Not on the proxy whitelist proxy ip"),
])
def test_global_whitelists(start_manager, upstream, target, whites, client, message):
    port = free_port_pair()
    m = start_manager(data=proxy_data([port_record(port, upstream)], **whites))
    m.wait_ports([port])
    s, answer = socks5_open(port, "127.0.0.1", target.port, client_host=client)
    if message is None:
        assert answer == b"\x05\x00" and recv_exact(s, 10) == SOCKS_OK
        s.sendall(http_get("127.0.0.1", target.port, "/bytes/5"))
        assert split_response(recv_all(s))[1] == target_bytes(5)
        return
    rest = recv_all(s)
    rec = wait_record(m, port, lambda r: r["code"] == -1, 0)
    assert rec["result"] == message
    if "whitelists" in whites:
        # Refused on arrival, before the greeting was answered.
        assert answer + rest == b""
        assert rec["troubleshooting"] == "Not on the whitelist" and rec["use_protocol"] == ""
    else:
        assert answer == b"\x05\x00" and rest == socks5_reply(2)
        assert rec["troubleshooting"] == message and rec["use_protocol"] == "socks5"


def test_a_closed_port_tells_its_clients_that_it_is_closed_in_the_manager(open_port):
    m, port, target = open_port
    m.wait_api()
    reason = "The port is closed in the manager: open it there to use it"
    kept = connect(port)
    kept.sendall(f"GET http://127.0.0.1:{target.port}/bytes/4 HTTP/1.1\r\nHost: x\r\n\r\n".encode())
    got = b""
    while not got.endswith(target_bytes(4)):
        chunk = kept.recv(65536)
        assert chunk, got
        got += chunk
    assert got.startswith(b"HTTP/1.1 200")
    before = len(m.use_log())
    assert m.api("/api/close_port", {"port": str(port)})["code"] == 0
    # A new client, and the next request of a connection kept from before the close.
    s = connect(port)
    s.sendall(f"GET http://127.0.0.1:{target.port}/bytes/4 HTTP/1.1\r\nHost: x\r\n\r\n".encode())
    assert recv_all(s) == http_refusal(502, reason)
    rec = wait_record(m, port, lambda r: r["code"] == -1, before)
    assert (rec["result"], rec["use_protocol"]) == (reason, "http")
    kept.sendall(f"GET http://127.0.0.1:{target.port}/bytes/5 HTTP/1.1\r\nHost: x\r\n\r\n".encode())
    assert recv_all(kept) == http_refusal(502, reason)
