"""The inspection port asks its proxy port first: the port's client lists run on the inspection
port's real client, a closed or deleted port refuses at once (kept connections too), and the proxy
port knows its own inspection port by a pass that never reaches a site."""
import http.client
import socket
import subprocess

import pytest

from conftest import SocketSite, _tcp_sockets, free_port_pair, port_record, read_json_lines, wait_for, wait_port
from proxy_clients import read_head
from test_inspect_proxy import NO_PROXY_ENV, records, start


def curl_from(address, proxy, url, *args):
    r = subprocess.run(["curl", "-sS", "--max-time", "20", "--interface", address, "-x", proxy,
                        "-w", "\n%{http_code}", *args, url], capture_output=True, timeout=40)
    body, _, code = r.stdout.rpartition(b"\n")
    return int(code or 0), body, r.stderr.decode(errors="replace")


class HeadRecorder(SocketSite):
    """A site on 127.0.0.1 that keeps the heads it was sent and answers each with a short body."""

    def __init__(self):
        self.heads = []
        super().__init__()

    def handle(self, conn):
        data = b""
        while True:
            head, data = read_head(conn, data)
            self.heads.append(head.decode(errors="replace"))
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")


@pytest.fixture
def recorder():
    r = HeadRecorder()
    yield r
    r.stop()


# The port's own client list, the client's address, and what the client gets (None: the site's answer).
CASES = [
    ({"ip_enable": True, "ip_mode": 2, "ip_black": "127.0.0.2"}, "127.0.0.2", "On the ip blacklist"),
    ({"ip_enable": True, "ip_mode": 2, "ip_black": "127.0.0.2"}, "127.0.0.1", None),
    # The inspection port reaches the port from 127.0.0.1, which this list does not hold: the port
    # knows it by its pass and does not check it again.
    ({"ip_enable": True, "ip_mode": 1, "ip_white": "127.0.0.2"}, "127.0.0.2", None),
    ({"ip_enable": True, "ip_mode": 1, "ip_white": "127.0.0.2"}, "127.0.0.1", "Not on the ip whitelist"),
]


@pytest.mark.parametrize("black_white,client,refusal", CASES)
def test_the_ports_client_lists_apply_to_the_inspection_ports_client(start_manager, test_ca, tls_target,
                                                                      upstream, recorder, black_white, client,
                                                                      refusal):
    port = free_port_pair()
    m = start(start_manager, test_ca, [port_record(port, upstream, black_white=black_white)])
    proxy = f"http://127.0.0.1:{port + 2000}"
    wait_port(port + 2000)
    plain_url = f"http://127.0.0.1:{recorder.port}/plain"
    code, body, err = curl_from(client, proxy, plain_url)
    https_url = tls_target.url("/json/tls")
    tls_code, tls_body, tls_err = curl_from(client, proxy, https_url, "--cacert", str(m.ca))
    if refusal is None:
        assert (code, body) == (200, b"ok"), err
        assert tls_code == 200 and b'"ok": true' in tls_body, tls_err
        # The pass stays between the inspection port and its proxy port.
        assert recorder.heads and all("proxy-authorization" not in h.lower() for h in recorder.heads)
        return
    assert code == 403 and refusal.encode() in body, (code, body, err)
    # No tunnel for a refused client: curl hears the refusal to its CONNECT.
    assert "CONNECT tunnel failed, response 403" in tls_err, (tls_code, tls_body, tls_err)
    assert recorder.heads == []
    rec = wait_for(lambda: records(m, url=plain_url), "the refusal's record")[0]
    assert (rec["code"], rec["status"], rec["troubleshooting"]) == (-1, "403", refusal)
    logs = m.logs_dir / "http_logs.log"
    assert not logs.exists() or plain_url not in logs.read_text()


def test_a_wrong_pass_gets_no_trust_from_the_port(start_manager, test_ca, upstream, recorder):
    port = free_port_pair()
    m = start(start_manager, test_ca,
              [port_record(port, upstream, black_white={"ip_enable": True, "ip_mode": 1, "ip_white": "127.0.0.2"})])
    wait_port(port)
    head = (f"GET http://127.0.0.1:{recorder.port}/x HTTP/1.1\r\n"
            "Proxy-Authorization: Basic dm9zdGVrLWluc3BlY3Rpb246MDAwMA==\r\n"
            f"Host: 127.0.0.1:{recorder.port}\r\n\r\n").encode()
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.sendall(head)
        got = b""
        while True:
            try:
                c = s.recv(4096)
            except ConnectionResetError:
                break
            if not c:
                break
            got += c
    assert b"200 OK" not in got
    assert recorder.heads == []
    assert m.proc.poll() is None


def kept_get(conn, url):
    conn.request("GET", url)
    r = conn.getresponse()
    return r.status, r.read()


def test_close_delete_and_new_lists_apply_to_kept_connections_at_once(start_manager, test_ca, upstream, recorder):
    port = free_port_pair()
    other = free_port_pair()
    m = start(start_manager, test_ca, [port_record(port, upstream), port_record(other, upstream)])
    wait_port(port + 2000)
    wait_port(other + 2000)
    m.wait_api()
    url = f"http://127.0.0.1:{recorder.port}/kept"

    conn = http.client.HTTPConnection("127.0.0.1", port + 2000, timeout=20)
    assert kept_get(conn, url) == (200, b"ok")
    assert kept_get(conn, url) == (200, b"ok")
    assert m.api("/api/close_port", {"port": str(port)})["code"] == 0
    # The same client connection, kept open: refused at once, and then closed.
    status, body = kept_get(conn, url)
    assert status == 502 and b"No IP selected for this port" in body
    conn.close()
    assert wait_for(lambda: records(m, url=url, code=-1), "the closed port's record")

    assert m.api("/api/open_port", {"port": str(port)})["code"] == 0
    conn = http.client.HTTPConnection("127.0.0.1", port + 2000, timeout=20)
    assert kept_get(conn, url) == (200, b"ok")
    # New client lists reach the kept connection with its next request.
    answer = m.api("/api/setting/setting", {"port": str(port), "name": "p", "ip_enable": "true", "ip_mode": "2",
                                            "ip_blacks": "127.0.0.1"})
    assert answer["code"] == 0, answer
    status, body = kept_get(conn, url)
    assert status == 403 and b"On the ip blacklist" in body
    conn.close()

    # A deleted port: its inspection port refuses; the other port's goes on.
    conn = http.client.HTTPConnection("127.0.0.1", other + 2000, timeout=20)
    assert kept_get(conn, url) == (200, b"ok")
    assert m.api("/api/delete_port", {"port": str(other)})["code"] == 0
    status, body = kept_get(conn, url)
    assert status == 502 and b"No IP selected for this port" in body
    conn.close()


def test_kept_tunnels_through_a_closed_port_end_without_waiting_for_a_request(start_manager, test_ca, tls_target,
                                                                              upstream):
    port = free_port_pair()
    m = start(start_manager, test_ca, [port_record(port, upstream)])
    wait_port(port + 2000)
    m.wait_api()
    r = subprocess.run(["curl", "-sS", "--max-time", "20", "-x", f"http://127.0.0.1:{port + 2000}", "--cacert",
                        str(m.ca), tls_target.url("/json/kept")], capture_output=True, timeout=40)
    assert r.returncode == 0, r.stderr
    # The tunnel through the port stays for the next exchange to the same site...
    assert _tcp_sockets(port, "01") >= 1
    assert m.api("/api/close_port", {"port": str(port)})["code"] == 0
    # ...and ends once the port is closed.
    wait_for(lambda: _tcp_sockets(port, "01") == 0, "the kept tunnel to end", timeout=10)
