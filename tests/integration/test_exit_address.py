"""The exit address check: through each port, as its clients go, the manager asks a local
IP-information page which address the request came from. Each upstream microsocks binds its
outgoing connections to an address of its own, so the address the page sees tells which upstream
the request left from."""
import http.server
import json
import subprocess
import threading
import time

import pytest

from conftest import free_port, free_port_pair, port_record, wait_port


class BoundUpstream:
    """microsocks with a login whose outgoing connections leave from `bind`."""

    def __init__(self, bind, user="user1", password="pass1"):
        self.user, self.password = user, password
        self.port = free_port()
        self.proc = subprocess.Popen(["microsocks", "-i", "127.0.0.1", "-p", str(self.port), "-u", user,
                                      "-P", password, "-b", bind], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_port(self.port)

    @property
    def server(self):
        return f"127.0.0.1:{self.port}"

    def stop(self):
        self.proc.kill()
        self.proc.wait()


class IpInfoPage:
    """Answers every GET with the caller's address: as JSON with a country and a city, or as plain
    text. Each answer waits `delay` seconds, and the page notes how many it answered at once."""

    FLOOD_BYTES = 100 * 1024 * 1024

    def __init__(self):
        self.mode = "json"
        self.delay = 0.0
        self.flood_sent = 0
        self.lock = threading.Lock()
        self.active = 0
        self.most_at_once = 0
        page = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                with page.lock:
                    page.active += 1
                    page.most_at_once = max(page.most_at_once, page.active)
                try:
                    time.sleep(page.delay)
                    if page.mode.startswith("flood"):
                        self.flood(announce=page.mode == "flood-announced")
                        return
                    ip = self.client_address[0]
                    if page.mode == "json":
                        body = json.dumps({"ip": ip, "country": "DE", "city": "Berlin", "org": "x"}).encode()
                        kind = "application/json"
                    else:
                        body = (ip + "\n").encode()
                        kind = "text/plain"
                    self.send_response(200)
                    self.send_header("Content-Type", kind)
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                finally:
                    with page.lock:
                        page.active -= 1

            def flood(self, announce):
                """An answer far larger than any IP-information page's, with its length or to the
                close, written until the reader stops taking it."""
                self.close_connection = True
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                if announce:
                    self.send_header("Content-Length", str(page.FLOOD_BYTES))
                self.send_header("Connection", "close")
                self.end_headers()
                chunk = b'{"ip":"' + b"1" * (1024 * 1024 - 7)
                sent = 0
                try:
                    while sent < page.FLOOD_BYTES:
                        self.wfile.write(chunk)
                        sent += len(chunk)
                except OSError:
                    pass
                with page.lock:
                    page.flood_sent += sent

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    @property
    def url(self):
        return f"http://127.0.0.1:{self.port}/json"

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


@pytest.fixture
def ip_page():
    p = IpInfoPage()
    yield p
    p.stop()


@pytest.fixture
def bound_upstreams():
    ups = [BoundUpstream("127.0.0.2"), BoundUpstream("127.0.0.3")]
    yield ups
    for u in ups:
        u.stop()


def by_port(answer):
    assert answer["code"] == 0, answer
    return {item["port"]: item for item in answer["data"]}


def test_each_port_shows_the_address_it_leaves_from(start_manager, ip_page, bound_upstreams):
    a, b = bound_upstreams
    p1, p2, closed, wrong = (free_port_pair() for _ in range(4))
    missing = free_port()
    records = [port_record(p1, a), port_record(p2, b), dict(port_record(closed, a), port_status=1),
               dict(port_record(wrong, a), password="wrong")]
    m = start_manager(data={"proxy_lists": records}, env={"VOSTEK_IP_INFO_URL": ip_page.url})
    m.wait_api()
    m.wait_ports([p1, p2, wrong])

    ask = [p2, p1, closed, wrong, missing]
    answer = m.api("/api/exit_address", {"ports": ",".join(map(str, ask))})
    assert [item["port"] for item in answer["data"]] == ask, answer
    got = by_port(answer)
    assert {k: got[p1][k] for k in ("ip", "country", "city", "error")} == \
        {"ip": "127.0.0.2", "country": "DE", "city": "Berlin", "error": ""}
    assert (got[p2]["ip"], got[p2]["error"]) == ("127.0.0.3", "")
    assert got[closed]["ip"] == "" and "closed" in got[closed]["error"]
    # The upstream refuses the login: the port's refusal is the answer, and no address is made up.
    # The cause leads, whole; the port's status comes after it.
    assert got[wrong]["ip"] == "", got[wrong]
    assert got[wrong]["error"].startswith(f"The upstream SOCKS5 server {a.server} refused the user name and password"), \
        got[wrong]["error"]
    assert got[wrong]["error"].endswith("(the port answered 502 Bad Gateway)"), got[wrong]["error"]
    assert got[missing]["ip"] == "" and got[missing]["error"] == "No such port"

    # A page that answers the address alone: no country, no city.
    ip_page.mode = "plain"
    got = by_port(m.api("/api/exit_address", {"port": str(p1)}))
    assert {k: got[p1][k] for k in ("ip", "country", "city", "error")} == \
        {"ip": "127.0.0.2", "country": "", "city": "", "error": ""}

    for bad in ("", "abc", "1,x", "70000"):
        answer = m.api("/api/exit_address", {"ports": bad})
        assert answer["code"] == -1 and "port" in answer["msg"], (bad, answer)


def test_many_ports_are_checked_a_bounded_number_at_a_time(start_manager, ip_page, bound_upstreams):
    a = bound_upstreams[0]
    ports = [free_port_pair() for _ in range(12)]
    m = start_manager(data={"proxy_lists": [port_record(p, a) for p in ports]},
                      env={"VOSTEK_IP_INFO_URL": ip_page.url})
    m.wait_api()
    m.wait_ports(ports)
    ip_page.delay = 0.5
    got = by_port(m.api("/api/exit_address", {"ports": " ".join(map(str, ports))}))
    assert sorted(got) == sorted(ports)
    assert all(item["ip"] == "127.0.0.2" and item["error"] == "" for item in got.values()), got
    # Several at once, never more than eight.
    assert 2 <= ip_page.most_at_once <= 8, ip_page.most_at_once


def test_without_an_ip_information_address_the_answer_says_what_to_set(start_manager, upstream, home):
    port = free_port_pair()
    m = start_manager(data={"proxy_lists": [port_record(port, upstream)]}, env={"VOSTEK_IP_INFO_URL": ""})
    m.wait_api()
    answer = m.api("/api/exit_address", {"ports": str(port)})
    assert answer["code"] == -1
    assert "ip_info_url" in answer["msg"]
    assert str(home / ".config" / "vostek-proxy-manager" / "settings.json") in answer["msg"]


@pytest.mark.parametrize("mode", ["flood", "flood-announced"])
def test_an_answer_past_the_cap_fails_the_check_without_being_held(start_manager, ip_page, bound_upstreams, mode):
    """The exit node may answer anything: eight ports at once that each get 100 MB back read no
    more than the cap of each answer, and each says why it failed."""
    a = bound_upstreams[0]
    ports = [free_port_pair() for _ in range(8)]
    m = start_manager(data={"proxy_lists": [port_record(p, a) for p in ports]},
                      env={"VOSTEK_IP_INFO_URL": ip_page.url})
    m.wait_api()
    m.wait_ports(ports)
    # Started once, so that the peak measured below is the check's alone.
    assert by_port(m.api("/api/exit_address", {"ports": str(ports[0])}))[ports[0]]["ip"] == "127.0.0.2"
    m.reset_peak_memory()
    before = m.peak_memory_mb()
    ip_page.mode = mode
    got = by_port(m.api("/api/exit_address", {"ports": ",".join(map(str, ports))}))
    grown = m.peak_memory_mb() - before
    for p in ports:
        assert got[p]["ip"] == "", got[p]
        assert "larger than 64 KiB" in got[p]["error"], got[p]
    assert grown < 40, f"peak memory grew by {grown:.0f} MB"
    # The page stopped being read long before the end of its answers.
    assert ip_page.flood_sent < len(ports) * ip_page.FLOOD_BYTES / 2

    # A small answer still works afterwards.
    ip_page.mode = "json"
    assert by_port(m.api("/api/exit_address", {"ports": str(ports[1])}))[ports[1]]["ip"] == "127.0.0.2"
