"""The dial through the account's upstream SOCKS5 server: logins byte for byte, clear errors
when the upstream refuses or cannot be reached, and no descriptors left behind by bad clients."""
import subprocess
import time

import pytest

from conftest import DuplexUpstream, Upstream, free_port, free_port_pair, port_record, proxy_data, target_bytes
from proxy_clients import (SOCKS_OK, connect, http_get, http_refusal, recv_all, recv_exact, socks5_open,
                           socks5_reply, socks5_request, split_response)


def failed_dial(m, port, target):
    """A SOCKS5 client and an HTTP CONNECT client through the port; returns what each received:
    the SOCKS5 reply and what followed it, and the CONNECT answer."""
    s, answer = socks5_open(port, "127.0.0.1", target.port)
    assert answer == b"\x05\x00"
    socks = recv_all(s)
    s = connect(port)
    s.sendall(f"CONNECT 127.0.0.1:{target.port} HTTP/1.1\r\n\r\n".encode())
    return socks, recv_all(s)


@pytest.mark.windows
@pytest.mark.parametrize("case", ["wrong password", "unreachable upstream"])
def test_failed_dials_tell_the_client_why_and_are_recorded(start_manager, upstream, target, case):
    # The upstream is reached before the client is answered: a failure is a failure reply (SOCKS5
    # general failure) or an HTTP 502 with the reason, never a success followed by a close.
    port = free_port_pair()
    if case == "wrong password":
        rec = port_record(port, upstream, password="not-the-password")
        reason = f"the upstream SOCKS5 server {upstream.server} refused the user name and password"
    else:
        dead = free_port()
        rec = port_record(port, upstream, server=f"127.0.0.1:{dead}")
        reason = f"cannot connect to the upstream SOCKS5 server 127.0.0.1:{dead}: Connection refused"
    m = start_manager(data=proxy_data([rec]))
    m.wait_ports([port])
    socks, tunnel = failed_dial(m, port, target)
    assert socks == socks5_reply(1)
    assert tunnel == http_refusal(502, reason)
    # Each session is recorded as it ends, on its own thread: the two lines may come in either order.
    recs = sorted(m.wait_use_log(2), key=lambda r: r["use_protocol"])
    assert [(r["code"], r["use_protocol"], r["troubleshooting"], r["result"]) for r in recs] == [
        (-1, "https", reason, ""), (-1, "socks5", reason, "")]
    assert all(r["host"] == f"127.0.0.1:{target.port}" and r["flows"] == 0 for r in recs)


@pytest.mark.windows
def test_a_login_with_any_bytes_reaches_the_upstream_unchanged(start_manager, target):
    user, password = "zone-res #%@: région ü", "p@ss:w#rd % é 密码"
    up = Upstream(user=user, password=password)
    try:
        port = free_port_pair()
        m = start_manager(data=proxy_data([port_record(port, up)]))
        m.wait_ports([port])
        r = subprocess.run(["curl", "-sS", "--max-time", "20", "--socks5", f"127.0.0.1:{port}",
                            f"http://127.0.0.1:{target.port}/bytes/1000"], capture_output=True)
        assert r.returncode == 0, r.stderr
        assert r.stdout == target_bytes(1000)
        # A single byte off and the same upstream refuses.
        port2 = free_port_pair()
        m2 = start_manager(data=proxy_data([port_record(port2, up, username=user[:-1] + "u")]),
                           home_dir=m.home / "second")
        m2.wait_ports([port2])
        s, _ = socks5_open(port2, "127.0.0.1", target.port)
        assert recv_all(s) == socks5_reply(1)
        s = connect(port2)
        s.sendall(f"CONNECT 127.0.0.1:{target.port} HTTP/1.1\r\n\r\n".encode())
        got = recv_all(s)
        assert got.startswith(b"HTTP/1.1 502 ") and b"refused the user name and password" in got
    finally:
        up.stop()


@pytest.mark.parametrize("one_write", [False, True])
def test_the_upstream_handshake_goes_in_one_write_only_when_set(start_manager, target, one_write):
    # In one write the greeting offers the login alone and the login and request follow it at
    # once; by default each message waits for the server's answer to the one before.
    up = DuplexUpstream()
    try:
        port, wrong = free_port_pair(), free_port_pair()
        m = start_manager(data=proxy_data([port_record(port, up), port_record(wrong, up, password="not-it")]),
                          env={"VOSTEK_UPSTREAM_HANDSHAKE_IN_ONE_WRITE": "1" if one_write else "0"})
        m.wait_ports([port, wrong])
        for proxy in (f"socks5h://127.0.0.1:{port}", f"http://127.0.0.1:{port}"):
            r = subprocess.run(["curl", "-sS", "--max-time", "20", "-x", proxy,
                                f"http://127.0.0.1:{target.port}/bytes/1000"], capture_output=True)
            assert r.returncode == 0, r.stderr
            assert r.stdout == target_bytes(1000)
        assert up.offers == [b"\x02" if one_write else b"\x00\x02"] * 2
        assert all((ahead > 0) == one_write for ahead in up.sent_ahead), up.sent_ahead
        s = connect(wrong)
        s.sendall(f"CONNECT 127.0.0.1:{target.port} HTTP/1.1\r\n\r\n".encode())
        assert recv_all(s) == http_refusal(
            502, f"the upstream SOCKS5 server {up.server} refused the user name and password")
    finally:
        up.stop()


@pytest.mark.windows
@pytest.mark.parametrize("field,length", [("username", 256), ("password", 300)])
def test_a_login_longer_than_255_bytes_is_refused_with_the_limit(start_manager, upstream, target, field, length):
    port = free_port_pair()
    m = start_manager(data=proxy_data([port_record(port, upstream, **{field: "é" * (length // 2)})]))
    m.wait_ports([port])
    s, _ = socks5_open(port, "127.0.0.1", target.port)
    assert recv_all(s) == socks5_reply(1)
    s = connect(port)
    s.sendall(f"CONNECT 127.0.0.1:{target.port} HTTP/1.1\r\n\r\n".encode())
    what = "user name" if field == "username" else "password"
    assert recv_all(s) == http_refusal(
        502, f"the upstream {what} is {length} bytes long; a SOCKS5 login allows at most 255 bytes")


def test_bad_clients_leave_no_descriptors_behind(start_manager, upstream, target):
    port = free_port_pair()
    m = start_manager(data=proxy_data([port_record(port, upstream)]))
    m.wait_ports([port])
    # One good session first, so that everything opened once (run log, use log) is open.
    s, _ = socks5_open(port, "127.0.0.1", target.port)
    assert recv_exact(s, 10) == SOCKS_OK
    s.sendall(http_get("127.0.0.1", target.port, "/bytes/3"))
    assert split_response(recv_all(s))[1] == target_bytes(3)
    s.close()  # the session ends once both sides have ended
    m.wait_use_log(1)
    baseline = m.open_fds()

    def greeting_then(payload):
        s = connect(port)
        s.sendall(b"\x05\x01\x00")
        recv_exact(s, 2)
        s.sendall(payload)
        return s

    actions = [
        lambda: connect(port),                                            # connect and close
        lambda: greeting_then(b"\x05\x02\x00\x01\x7f\x00\x00\x01\x00\x50"),  # bind
        lambda: greeting_then(b"\x04\x01"),                               # bad version
        lambda: greeting_then(socks5_request("127.0.0.1", free_port())),  # failed dial
        lambda: connect(port).sendall(b"GET http://[::1/ HTTP/1.1\r\n\r\n") or None,
        lambda: connect(port).sendall(b"junk\r\n") or None,
    ]
    socks = []
    for i in range(60):
        s = actions[i % len(actions)]()
        if s is not None:
            socks.append(s)
    # A client that vanishes in the middle of a relay.
    s, _ = socks5_open(port, "127.0.0.1", target.port)
    recv_exact(s, 10)
    s.sendall(b"GET /bytes/100000 HTTP/1.1\r\nHost: x\r\n\r\n")
    socks.append(s)
    for s in socks:
        s.close()
    end = time.time() + 15
    while time.time() < end and m.open_fds() > baseline:
        time.sleep(0.1)
    assert m.open_fds() <= baseline
    assert m.proc.poll() is None
