"""Sessions relayed end to end through a real microsocks upstream with a login: SOCKS5 and
HTTP-proxy clients, bytes unchanged, usage records and the port's counters."""
import json
import subprocess
import time

import pytest

from conftest import free_port, free_port_pair, port_record, proxy_data, target_bytes, wait_for, wait_port
from test_inspect_proxy import records, start
from proxy_clients import SOCKS_OK, http_get, recv_all, recv_exact, socks5_open, socks5_reply, split_response

N = 300_000  # many relay chunks in each direction that carries a body


def curl(*args):
    r = subprocess.run(["curl", "-sS", "--max-time", "20", *args], capture_output=True)
    return r.returncode, r.stdout, r.stderr.decode(errors="replace")


@pytest.fixture
def proxied(start_manager, upstream, dual_target):
    port = free_port_pair()
    m = start_manager(data=proxy_data([port_record(port, upstream)]))
    m.wait_ports([port])
    return m, port, dual_target


@pytest.mark.parametrize("name,args,url,protocol", [
    ("socks5 domain", ["--socks5-hostname"], "http://localhost:{t}/bytes/{n}", "socks5"),
    ("socks5 ipv4", ["--socks5"], "http://127.0.0.1:{t}/bytes/{n}", "socks5"),
    ("socks5 ipv6", ["--socks5"], "http://[::1]:{t}/bytes/{n}", "socks5"),
    ("http plain", ["-x"], "http://127.0.0.1:{t}/bytes/{n}", "http"),
    ("http plain ipv6", ["-x"], "http://[::1]:{t}/bytes/{n}", "http"),
    ("http connect", ["-p", "-x"], "http://localhost:{t}/bytes/{n}", "https"),
])
@pytest.mark.windows
def test_clients_get_the_target_bytes_unchanged(proxied, name, args, url, protocol):
    m, port, target = proxied
    proxy = f"127.0.0.1:{port}" if args[-1] != "-x" else f"http://127.0.0.1:{port}"
    rc, out, err = curl(*args, proxy, url.format(t=target.port, n=N))
    assert rc == 0, err
    assert out == target_bytes(N), name
    # Every session that carried traffic leaves one record of the same shape: a plain request
    # names its URL, a tunnel and a SOCKS5 session their target.
    recs = m.wait_use_log(1)
    assert len(recs) == 1
    rec = recs[-1]
    assert rec["code"] == 200 and rec["use_protocol"] == protocol and rec["port"] == port
    assert rec["host"].endswith(f":{target.port}")
    assert rec["url"] == (url.format(t=target.port, n=N) if protocol == "http" else rec["host"])
    assert rec["flows"] > N and rec["bandwidth"] == f"{rec['flows']} B"
    assert rec["troubleshooting"] == "-" and rec["detail"] == {}
    general = rec["result"]["headers"][0]
    assert general["title"] == "General"
    # (A SOCKS5 session has no request line; an HTTP one's request line comes first.)
    assert "Username: user1" in [c["title"] for c in general["children"]]
    assert rec["result"]["time"] == int(rec["time"].split()[0]) if rec["time"] else rec["result"]["time"] == 0


@pytest.mark.windows
def test_each_request_of_a_kept_connection_is_recorded(proxied):
    m, port, target = proxied
    urls = [f"http://127.0.0.1:{target.port}/bytes/{n}" for n in (1000, 2000, 3000)]
    rc, out, err = curl("-x", f"http://127.0.0.1:{port}", *urls)
    assert rc == 0 and out == target_bytes(1000) + target_bytes(2000) + target_bytes(3000), err
    recs = m.wait_use_log(3)
    assert [(r["code"], r["use_protocol"], r["url"]) for r in recs] == [(200, "http", u) for u in urls]
    assert all(r["host"] == f"127.0.0.1:{target.port}" for r in recs)
    assert [n < r["flows"] < n + 1000 for r, n in zip(recs, (1000, 2000, 3000))] == [True] * 3
    # The port's counters: one connection, the bytes of all three exchanges.
    end = time.time() + 30
    rec = {}
    while time.time() < end and rec.get("connect_num", 0) < 1:
        rec = next(r for r in m.data_file()["proxy_lists"] if r["port"] == port)
        time.sleep(0.2)
    assert (rec["connect_num"], rec["connect_flows"]) == (1, sum(r["flows"] for r in recs))


def test_post_body_reaches_the_target_and_the_request_line_is_rewritten(proxied, tmp_path):
    m, port, target = proxied
    body = bytes(range(256)) * 400
    f = tmp_path / "body.bin"
    f.write_bytes(body)
    rc, out, err = curl("-x", f"http://127.0.0.1:{port}", "--data-binary", f"@{f}",
                        "-H", "Content-Type: application/octet-stream", f"http://127.0.0.1:{target.port}/echo")
    assert rc == 0, err
    assert out == b"echo:" + body
    rc, out, err = curl("-x", f"http://127.0.0.1:{port}", f"http://127.0.0.1:{target.port}/some/path?q=1")
    # The target saw the origin form of the request line.
    assert out == f"target GET /some/path?q=1 host=127.0.0.1:{target.port}".encode()


@pytest.mark.windows
def test_counters_count_relayed_sessions_and_their_bytes(proxied):
    m, port, target = proxied
    total = 0
    for n in (1000, 5000):
        s, answer = socks5_open(port, "127.0.0.1", target.port)
        assert answer == b"\x05\x00" and recv_exact(s, 10) == SOCKS_OK
        req = http_get("127.0.0.1", target.port, f"/bytes/{n}")
        s.sendall(req)
        resp = recv_all(s)
        s.close()
        assert split_response(resp)[1] == target_bytes(n)
        total += len(req) + len(resp)
    # A dial that fails (nothing listens at the target) counts nothing.
    closed_port = free_port_pair()
    s, _ = socks5_open(port, "127.0.0.1", closed_port)
    # The upstream's own reply code (connection refused) reaches the client.
    assert recv_all(s) == socks5_reply(5)
    s.close()

    recs = m.wait_use_log(3)
    ok = [r for r in recs if r["code"] == 200]
    assert sum(r["flows"] for r in ok) == total
    failed = [r for r in recs if r["code"] == -1]
    assert len(failed) == 1 and "connection refused" in failed[0]["troubleshooting"]
    assert failed[0]["result"] == "" and failed[0]["use_protocol"] == "socks5"

    # The save pass writes the counters into the data file every 10 seconds.
    end = time.time() + 30
    rec = None
    while time.time() < end:
        rec = next(r for r in m.data_file()["proxy_lists"] if r["port"] == port)
        if rec.get("connect_num", 0) >= 2:  # absent until the first save pass
            break
        time.sleep(0.2)
    assert (rec["connect_num"], rec["connect_success"], rec["connect_flows"]) == (2, 2, total)


def test_unknown_command_is_answered_as_not_supported(proxied):
    m, port, target = proxied
    s, answer = socks5_open(port, "127.0.0.1", target.port, cmd=4)
    assert answer == b"\x05\x00"
    assert recv_all(s) == socks5_reply(7)
    assert target.seen == []


def test_sessions_run_in_parallel(proxied):
    """Held-open tunnels do not stop other clients of the same port."""
    m, port, target = proxied
    held = []
    for _ in range(20):
        s, answer = socks5_open(port, "127.0.0.1", target.port)
        assert recv_exact(s, 10) == SOCKS_OK
        held.append(s)
    rc, out, err = curl("--socks5", f"127.0.0.1:{port}", f"http://127.0.0.1:{target.port}/bytes/100")
    assert rc == 0 and out == target_bytes(100), err
    for s in held:
        s.sendall(http_get("127.0.0.1", target.port, "/bytes/7"))
    for s in held:
        assert split_response(recv_all(s))[1] == target_bytes(7)
        s.close()


def test_our_inspection_ports_exchanges_are_recorded_and_counted_once(start_manager, test_ca, tls_target, target,
                                                                      upstream):
    # The inspection port records and counts its exchanges itself; the proxy port's sessions that
    # carry its pass add neither records nor counters, for answers and for failures alike.
    port, dead_port = free_port_pair(), free_port_pair()
    m = start(start_manager, test_ca, [port_record(port, upstream),
                                       port_record(dead_port, username="u", password="p",
                                                   server=f"127.0.0.1:{free_port()}")])
    wait_port(port + 2000)
    wait_port(dead_port + 2000)
    plain = f"http://127.0.0.1:{target.port}/bytes/3000"
    https = tls_target.url("/json/inspected")
    for args in ((plain,), ("--cacert", str(m.ca), https)):
        rc, out, err = curl("-x", f"http://127.0.0.1:{port + 2000}", *args)
        assert rc == 0, err
    failed = f"http://127.0.0.1:{target.port}/refused"
    rc, out, err = curl("-x", f"http://127.0.0.1:{dead_port + 2000}", failed)
    assert rc == 0 and b"cannot connect to the upstream SOCKS5 server" in out, err
    wait_for(lambda: len(records(m)) >= 3, "the inspection port's records")
    time.sleep(0.5)
    recs = records(m)
    assert sorted(r["url"] for r in recs) == sorted([plain, https, failed])
    mine = [r for r in recs if r["port"] == port]
    wait_for(lambda: next(r for r in m.data_file()["proxy_lists"] if r["port"] == port).get("connect_flows")
             == sum(r["flows"] for r in mine), "the port's traffic saved")
    assert next(r for r in m.data_file()["proxy_lists"] if r["port"] == port).get("connect_num", 0) == 0


def test_what_the_target_says_first_arrives_with_the_upstream_reply_and_still_reaches_the_client(start_manager):
    # A target that speaks first (a mail or FTP server's banner); the upstream sends its reply and
    # the banner in one piece, so the banner is read together with the reply.
    from conftest import DuplexUpstream, SocketSite

    class BannerSite(SocketSite):
        def handle(self, conn):
            conn.sendall(b"220 ready\r\n")
            conn.sendall(conn.recv(100).upper())

    site, up = BannerSite(), DuplexUpstream(reply_with_first_bytes=True)
    port = free_port_pair()
    m = start_manager(data=proxy_data([port_record(port, up)]))
    m.wait_ports([port])
    try:
        for client in ("socks5", "connect"):
            if client == "socks5":
                s, _ = socks5_open(port, "127.0.0.1", site.port)
                assert recv_exact(s, 10) == SOCKS_OK
            else:
                import socket
                s = socket.create_connection(("127.0.0.1", port), timeout=10)
                s.sendall(f"CONNECT 127.0.0.1:{site.port} HTTP/1.1\r\nHost: 127.0.0.1:{site.port}\r\n\r\n".encode())
                head = b""
                while b"\r\n\r\n" not in head:
                    head += s.recv(1)
                assert head.startswith(b"HTTP/1.1 200"), head
            assert recv_exact(s, 11) == b"220 ready\r\n", client
            s.sendall(b"hello")
            assert recv_exact(s, 5) == b"HELLO", client
            s.close()
    finally:
        up.stop()
        site.stop()
