"""A bounded load: many concurrent SOCKS5, CONNECT and plain HTTP clients on several ports for a
fixed number of requests. Every byte arrives intact, the ports' counters equal what the clients
measured, and the use log holds exactly one whole line per session, with its protocol."""
import collections
import hashlib
import random
import signal
import threading

from conftest import free_port_pair, port_record, proxy_data, target_bytes
from proxy_clients import SOCKS_OK, connect, http_get, recv_all, recv_exact, socks5_open, split_response

CLIENTS = 16
REQUESTS_EACH = 12
KINDS = ("socks5", "connect", "plain")
# The protocol each kind of session is recorded with.
RECORDED_AS = {"socks5": "socks5", "connect": "https", "plain": "http"}
ESTABLISHED = b"HTTP/1.1 200 Connection established\r\n\r\n"


def digest(data):
    return hashlib.sha256(data).hexdigest()


def one_session(kind, proxy_port, target_port, n):
    """Runs one session; returns the bytes the program relays for it (what its counters count)."""
    req = http_get("127.0.0.1", target_port, f"/bytes/{n}")
    if kind == "socks5":
        s, answer = socks5_open(proxy_port, "127.0.0.1", target_port)
        assert answer == b"\x05\x00" and recv_exact(s, 10) == SOCKS_OK
        s.sendall(req)
        resp = recv_all(s)
        relayed = len(req) + len(resp)
    elif kind == "connect":
        s = connect(proxy_port)
        s.sendall(f"CONNECT 127.0.0.1:{target_port} HTTP/1.1\r\nHost: 127.0.0.1:{target_port}\r\n\r\n".encode())
        assert recv_exact(s, len(ESTABLISHED)) == ESTABLISHED
        s.sendall(req)
        resp = recv_all(s)
        relayed = len(req) + len(resp)
    else:
        # The head goes to the target rewritten, outside the relay: only the answer is relayed.
        s = connect(proxy_port)
        s.sendall(http_get("127.0.0.1", target_port, f"http://127.0.0.1:{target_port}/bytes/{n}"))
        resp = recv_all(s)
        relayed = len(resp)
    s.close()
    assert digest(split_response(resp)[1]) == digest(target_bytes(n)), (kind, n)
    return relayed


def test_concurrent_clients_on_several_ports(start_manager, upstream, target):
    ports = [free_port_pair() for _ in range(3)]
    m = start_manager(data=proxy_data([port_record(p, upstream) for p in ports]))
    m.wait_ports(ports)
    # A first session opens what the program opens lazily; its bytes count like the others.
    measured = collections.Counter()
    sessions = collections.Counter()
    kinds = collections.Counter()  # (port, recorded protocol) -> sessions
    measured[ports[0]] += one_session("socks5", ports[0], target.port, 1)
    sessions[ports[0]] += 1
    kinds[(ports[0], "socks5")] += 1
    m.wait_use_log(1)
    fds = m.open_fds()

    lock = threading.Lock()
    errors = []

    def client(seed):
        rnd = random.Random(seed)
        try:
            for i in range(REQUESTS_EACH):
                kind = KINDS[(seed + i) % len(KINDS)]
                port = ports[rnd.randrange(len(ports))]
                n = rnd.choice((0, 1, 1499, 1500, 1501, 4096, 65_537, 250_000))
                relayed = one_session(kind, port, target.port, n)
                with lock:
                    measured[port] += relayed
                    sessions[port] += 1
                    kinds[(port, RECORDED_AS[kind])] += 1
        except Exception as e:  # reported below, with the client that met it
            with lock:
                errors.append(f"client {seed}: {e!r}")

    threads = [threading.Thread(target=client, args=(seed,)) for seed in range(CLIENTS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    assert sum(sessions.values()) == 1 + CLIENTS * REQUESTS_EACH

    recs = m.wait_use_log(sum(kinds.values()), timeout=30)
    assert m.wait_fds(fds) <= fds
    assert m.stop(signal.SIGINT) == 0
    # Whole lines only, one per session, each with its protocol.
    recs = m.use_log()
    assert None not in recs
    assert all(r["code"] == 200 for r in recs)
    assert collections.Counter((r["port"], r["use_protocol"]) for r in recs) == +kinds
    doc = {r["port"]: r for r in m.data_file()["proxy_lists"]}
    got = {p: (doc[p].get("connect_num"), doc[p].get("connect_success"), doc[p].get("connect_flows")) for p in ports}
    assert got == {p: (sessions[p], sessions[p], measured[p]) for p in ports}
