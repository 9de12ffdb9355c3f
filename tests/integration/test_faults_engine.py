"""Faults around running sessions: the upstream dies and comes back, a target or a client resets
in the middle of a transfer, a thousand clients connect and say nothing, the use log cannot be
written. After each, new sessions are served, the counters of the sessions the fault did not touch
are exact, and the program holds no more descriptors than before."""
import json
import os
import signal
import socket
import struct
import subprocess
import threading
import time

import pytest

from conftest import (BINARY, REPO, free_port, free_port_pair, port_record, proxy_data, scaled, target_bytes,
                      wait_port)
from proxy_clients import (SOCKS_OK, connect, http_get, recv_all, recv_exact, socks5_open,
                           split_response)


def socks5_fetch(proxy_port, target_port, n):
    """One SOCKS5 session that fetches /bytes/n with Connection: close; returns the bytes the
    relay carried (request + response) after checking the body."""
    s, answer = socks5_open(proxy_port, "127.0.0.1", target_port)
    assert answer == b"\x05\x00" and recv_exact(s, 10) == SOCKS_OK
    req = http_get("127.0.0.1", target_port, f"/bytes/{n}")
    s.sendall(req)
    resp = recv_all(s)
    s.close()
    assert split_response(resp)[1] == target_bytes(n)
    return len(req) + len(resp)


def keepalive_tunnel(proxy_port, target_port, n):
    """A SOCKS5 tunnel that has fetched /bytes/n and stays open; returns (socket, bytes so far)."""
    s, answer = socks5_open(proxy_port, "127.0.0.1", target_port)
    assert recv_exact(s, 10) == SOCKS_OK
    req = http_get("127.0.0.1", target_port, f"/bytes/{n}", close=False)
    s.sendall(req)
    resp = b""
    while b"\r\n\r\n" not in resp:
        resp += s.recv(4096)
    head, _, body = resp.partition(b"\r\n\r\n")
    length = int([h for h in head.split(b"\r\n") if h.lower().startswith(b"content-length:")][0].split(b":")[1])
    body += recv_exact(s, length - len(body))
    assert body == target_bytes(n)
    return s, len(req) + len(head) + 4 + len(body)


def counters(m, port):
    rec = next(r for r in m.data_file()["proxy_lists"] if r["port"] == port)
    return rec.get("connect_num", 0), rec.get("connect_success", 0), rec.get("connect_flows", 0)


def quit_and_read_counters(m, ports):
    """Quit saves once: the data file then holds every finished session's counters."""
    assert m.stop(signal.SIGINT) == 0
    return {p: counters(m, p) for p in ports}


@pytest.fixture
def two_ports(start_manager, upstream, target):
    """Two proxy ports on one upstream: faults go through the first, the second is the witness."""
    a, b = free_port_pair(), free_port_pair()
    m = start_manager(data=proxy_data([port_record(a, upstream), port_record(b, upstream)]))
    m.wait_ports([a, b])
    return m, a, b


def baseline(m, port, target):
    """A first session on the port; returns the descriptor count once it has come and gone
    (lazily opened files are open by then) and the session's bytes."""
    flows = socks5_fetch(port, target.port, 10)
    m.wait_use_log(1)
    # A save pass holds its temporary file open for a moment: the smallest count over a short
    # while is what the program holds for good.
    fds = m.open_fds()
    for _ in range(10):
        time.sleep(0.03)
        fds = min(fds, m.open_fds())
    return fds, flows


def test_upstream_killed_during_relays_then_restarted(two_ports, upstream, target):
    m, a, b = two_ports
    fds, witness_flows = baseline(m, b, target)
    witness_flows += sum(socks5_fetch(b, target.port, n) for n in (1, 70_000))
    witness_sessions = 3

    tunnels = [keepalive_tunnel(a, target.port, n) for n in (5, 3000, 200_000)]
    upstream.stop()
    # The upstream's end vanished: every tunnel is closed by the program.
    for s, _ in tunnels:
        assert recv_all(s) == b""
        s.close()
    # While it is down, a new client gets a general failure reply, and no counter.
    s, _ = socks5_open(a, "127.0.0.1", target.port)
    assert recv_all(s) == bytes([5, 1, 0, 1, 0, 0, 0, 0, 0, 0])
    s.close()

    upstream.restart()
    after = sum(socks5_fetch(a, target.port, n) for n in (10, 50_000))
    witness_flows += socks5_fetch(b, target.port, 123)
    witness_sessions += 1
    assert m.wait_fds(fds) <= fds

    recs = m.use_log()
    assert None not in recs
    ok_a = [r for r in recs if r["port"] == a and r["code"] == 200]
    assert len(ok_a) == len(tunnels) + 2
    got = quit_and_read_counters(m, [a, b])
    flows_a = sum(n for _, n in tunnels) + after
    assert got[a] == (5, 5, flows_a)
    assert got[b] == (witness_sessions, witness_sessions, witness_flows)


class ResettingTarget:
    """A target that answers any request with a head announcing a long body, sends part of it
    and resets the connection."""

    def __init__(self, sent=100_000):
        self.sent = sent
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while True:
            try:
                c, _ = self.sock.accept()
            except OSError:
                return
            data = b""
            while b"\r\n\r\n" not in data:
                chunk = c.recv(4096)
                if not chunk:
                    break
                data += chunk
            c.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 10000000\r\n\r\n" + target_bytes(self.sent))
            c.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            c.close()

    def stop(self):
        self.sock.close()


@pytest.mark.parametrize("client", ["socks5", "connect", "plain"])
def test_target_resets_mid_body(two_ports, target, client):
    m, a, b = two_ports
    fds, flows_b = baseline(m, b, target)
    bad = ResettingTarget()
    try:
        if client == "socks5":
            s, _ = socks5_open(a, "127.0.0.1", bad.port)
            assert recv_exact(s, 10) == SOCKS_OK
        else:
            s = connect(a)
            if client == "connect":
                s.sendall(f"CONNECT 127.0.0.1:{bad.port} HTTP/1.1\r\nHost: 127.0.0.1:{bad.port}\r\n\r\n".encode())
                assert recv_exact(s, 39) == b"HTTP/1.1 200 Connection established\r\n\r\n"
        s.sendall(http_get("127.0.0.1", bad.port, "/big"))
        resp = recv_all(s)
        s.close()
        # Whatever arrived before the reset is passed on unchanged, then the client sees the close.
        head, body = split_response(resp)
        assert head.startswith(b"HTTP/1.1 200 OK") and body == target_bytes(len(body))
    finally:
        bad.stop()
    # New sessions on the same port are served, and the witness port's counters stay exact.
    socks5_fetch(a, target.port, 4096)
    flows_b += sum(socks5_fetch(b, target.port, n) for n in (4096, 1))
    assert m.wait_fds(fds) <= fds
    got = quit_and_read_counters(m, [a, b])
    assert got[a][:2] == (2, 2)
    assert got[b] == (3, 3, flows_b)


def test_client_resets_mid_stream(two_ports, target):
    m, a, b = two_ports
    fds, flows_b = baseline(m, b, target)
    for client in ("socks5", "plain"):
        if client == "socks5":
            s, _ = socks5_open(a, "127.0.0.1", target.port)
            assert recv_exact(s, 10) == SOCKS_OK
        else:
            s = connect(a)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.sendall(http_get("127.0.0.1", target.port, "/bytes/20000000"))
        assert len(recv_exact(s, 20_000)) == 20_000
        s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        s.close()
    # The relays notice the reset on their next write and let go of the target connections.
    assert m.wait_fds(fds) <= fds
    flows = socks5_fetch(a, target.port, 777)
    flows_b += socks5_fetch(b, target.port, 5)
    got = quit_and_read_counters(m, [a, b])
    assert got[a][:2] == (3, 3) and got[a][2] >= flows + 40_000
    assert got[b] == (2, 2, flows_b)


def test_a_thousand_silent_clients_then_a_normal_one(two_ports, target):
    m, a, b = two_ports
    fds, flows_b = baseline(m, b, target)
    silent = []
    try:
        for _ in range(1000):
            silent.append(socket.create_connection(("127.0.0.1", a), timeout=10))
        # Every silent client holds a session that waits for its first byte; a normal client of
        # the same port is served meanwhile.
        flows = socks5_fetch(a, target.port, 65_536)
        # The program may still be accepting the last of them from the backlog.
        end = time.time() + 15
        while m.open_fds() < fds + 1000 and time.time() < end:
            time.sleep(0.1)
        assert m.open_fds() >= fds + 1000
    finally:
        for s in silent:
            s.close()
    assert m.wait_fds(fds) <= fds
    # Each silent client that closed is one "Unsupported protocol" record, written whole.
    recs = m.wait_use_log(1 + 1 + 1000, timeout=30)
    assert None not in recs
    assert sum(1 for r in recs if r["port"] == a and r["result"] == "Unsupported protocol") == 1000
    got = quit_and_read_counters(m, [a])
    assert got[a] == (1, 1, flows)


def test_use_log_that_cannot_be_written(two_ports, target):
    m, a, b = two_ports
    fds, flows_b = baseline(m, b, target)
    use_log = m.logs_dir / "use.log"
    use_log.unlink()
    use_log.mkdir()  # a folder where the file belongs: every append fails
    flows = [socks5_fetch(a, target.port, n) for n in (100, 200_000)]
    # A session writes its record only after its client has the bytes: wait until both records
    # have failed (each ends with its second failed open) before freeing the path.
    deadline = time.time() + 10
    while m.stdout().count("Error writing to file: ") < 2 and time.time() < deadline:
        time.sleep(0.05)
    assert m.stdout().count("Error writing to file: ") >= 2
    assert m.wait_fds(fds) <= fds
    use_log.rmdir()
    # Once the path is free again, records are written as before.
    flows.append(socks5_fetch(a, target.port, 3))
    recs = m.wait_use_log(1)
    assert len(recs) == 1 and recs[0]["port"] == a and recs[0]["flows"] == flows[-1]
    got = quit_and_read_counters(m, [a])
    assert got[a] == (3, 3, sum(flows))


def test_a_console_whose_reader_went_away_does_not_end_the_program(home, upstream, target):
    """Console lines written to a pipe nobody reads any more fail quietly (as writes to a client
    that reset do): the program goes on serving."""
    port = free_port_pair()
    data_dir = home / "Documents" / "VeldaManageProxy"
    data_dir.mkdir(parents=True)
    (data_dir / "data.json").write_text(json.dumps(proxy_data([port_record(port, upstream)])))
    env = dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"), VOSTEK_OPEN_BROWSER="0",
               VOSTEK_STARTUP_PAUSE_MS="0", VOSTEK_MONITOR_PORT=str(free_port()))
    proc = subprocess.Popen([str(BINARY), "-api_port", str(free_port())], cwd=REPO, env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        wait_port(port)
        proc.stdout.close()
        socks5_fetch(port, target.port, 10)  # each session prints its lines
        time.sleep(scaled(0.5))  # they are written a few milliseconds later
        assert proc.poll() is None, f"the program ended with {proc.returncode}"
        socks5_fetch(port, target.port, 20)
    finally:
        proc.terminate()
        proc.wait(timeout=scaled(10))
