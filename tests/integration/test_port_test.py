"""The port test end to end: /api/test sends one GET the way the port's traffic goes, to the port's
upstream SOCKS5 server (a real microsocks with a login, or a small upstream that records what it is
asked) with the port's login, and answers the detail view, or code -1 with the reason."""
import json

import pytest

from conftest import DuplexUpstream, SocketSite, free_port, port_record, wait_for
from proxy_clients import read_head


class Site(SocketSite):
    """A plain-HTTP site that keeps each request head: /go redirects to /hello on the address given,
    every other path answers 200 "captured"."""

    def __init__(self):
        self.heads = []
        self.redirect_to = ""
        super().__init__()

    def handle(self, conn):
        head = read_head(conn)[0].decode()
        self.heads.append(head)
        if head.split(" ")[1] == "/go":
            conn.sendall(f"HTTP/1.1 302 Found\r\nLocation: {self.redirect_to}\r\nContent-Length: 0\r\n"
                         "Connection: close\r\n\r\n".encode())
        else:
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 8\r\nConnection: close\r\n\r\ncaptured")


@pytest.fixture
def recorder():
    r = DuplexUpstream(user=None)
    yield r
    r.stop()


@pytest.fixture
def site():
    s = Site()
    yield s
    s.stop()


def rows(detail, group):
    return sorted(child["title"] for child in detail["headers"][group]["children"])


def test_answers_through_the_ports_socks5_upstream_with_its_login(start_manager, upstream, target):
    port = 10001
    dead = free_port()
    data = {"proxy_lists": [
        port_record(port, upstream),
        port_record(port + 1, username=upstream.user, password="wrong", server=upstream.server),
        port_record(port + 2, upstream, server=f"127.0.0.1:{dead}"),
        port_record(port + 3, upstream, server="127.0.0.1"),
    ]}
    m = start_manager(data=data)
    m.wait_api()
    url = f"http://127.0.0.1:{target.port}/hello"

    ok = m.api("/api/test", {"port": str(port), "url": url})
    assert (ok["code"], ok["msg"]) == (0, "success"), ok
    detail = ok["data"]
    assert detail["body"] == f"target GET /hello host=127.0.0.1:{target.port}"
    assert isinstance(detail["time"], int) and detail["time"] >= 0
    assert [g["title"] for g in detail["headers"]] == ["General", "Request Headers", "Response Headers"]
    assert rows(detail, 0) == ["Remote Address: ", "Request Method: GET", "Status Code: 200"]
    assert rows(detail, 1) == [f"Host: 127.0.0.1:{target.port}"]
    assert rows(detail, 2) == ["Status: 200 OK"]
    m.wait_stdout("200 OK\n200\n")

    # Every failure answers code -1 with its reason; the console keeps the failing step's line.
    for fields, reason, line in [
        ({"port": str(port + 1), "url": url},
         f"the upstream SOCKS5 server {upstream.server} refused the user name and password", "Error making request: "),
        ({"port": str(port + 2), "url": url},
         f"cannot connect to the upstream SOCKS5 server 127.0.0.1:{dead}", "Error making request: "),
        ({"port": str(port + 3), "url": url}, "has no port: write it as host:port", "Error parsing proxy URL: "),
        ({"port": str(port), "url": ""}, "The test of port 10001 (no address) failed", "Error creating request: "),
        ({"port": str(port), "url": "http://[bad"}, "The test of port 10001 (http://[bad) failed",
         "Error creating request: "),
        ({"port": "10x01", "url": url}, "There is no port ", None),
        ({"port": "10009", "url": url}, "There is no port 10009 to test", None),
    ]:
        answer = m.api("/api/test", fields)
        assert answer["code"] == -1 and reason in answer["msg"], (fields, answer)
        if line:
            m.wait_stdout(line)
    assert target.seen == ["/hello"]


def test_headers_default_address_redirects_and_https_go_through_the_upstream(start_manager, recorder, site,
                                                                             tls_target):
    port = 10001
    data = {"proxy_lists": [port_record(port, username="u-zone-x", password="p:w", server=recorder.server)]}
    m = start_manager(data=data, env={"VOSTEK_IP_INFO_URL": f"http://127.0.0.1:{site.port}/json"})
    m.wait_api()
    headers = json.dumps([{"key": "user-agent", "value": "Tester/1"},
                          {"key": "proxy-authorization", "value": "Basic extra"},
                          {"key": "x-EMPTY", "value": ""}])
    answer = m.api("/api/test", {"port": str(port), "headers": headers})
    assert answer["data"]["body"] == "captured", answer
    # No "url" field: the IP-information page, through the upstream with the port's login.
    assert recorder.users == ["u-zone-x"] and recorder.targets == [f"127.0.0.1:{site.port}"]
    lines = site.heads[0].split("\r\n")
    assert lines[0] == "GET /json HTTP/1.1"
    # The login is the port's own: a Proxy-Authorization the user adds goes nowhere.
    assert not [l for l in lines if l.lower().startswith("proxy-authorization:")]
    assert "User-Agent: Tester/1" in lines
    assert "X-Empty:" in lines
    assert [l for l in lines if l.startswith("Host:")] == [f"Host: 127.0.0.1:{site.port}"]

    # A redirect is followed through the upstream too, and a name is resolved there, not here.
    site.redirect_to = f"http://localhost:{site.port}/hello"
    recorder.targets.clear()
    answer = m.api("/api/test", {"port": str(port), "url": f"http://localhost:{site.port}/go"})
    assert answer["code"] == 0 and answer["data"]["body"] == "captured", answer
    assert recorder.targets == [f"localhost:{site.port}"] * 2
    assert [h.split("\r\n")[0] for h in site.heads[1:]] == ["GET /go HTTP/1.1", "GET /hello HTTP/1.1"]

    # An HTTPS address is tunnelled through the upstream to the site, whose certificate is then
    # checked (this one is signed by a test authority the machine does not trust).
    recorder.targets.clear()
    answer = m.api("/api/test", {"port": str(port), "url": tls_target.url("/secure")})
    assert recorder.targets == [f"127.0.0.1:{tls_target.port}"]
    assert answer["code"] == -1 and "certificate" in answer["msg"].lower(), answer


def test_a_password_saved_under_another_key_is_said_instead_of_tested(start_manager, home, recorder):
    port = 10001
    first = start_manager(data={"proxy_lists": [port_record(port, username="u", password="secret",
                                                            server=recorder.server)]})
    first.wait_api()
    wait_for(lambda: "secret" not in (first.data_dir / "data.json").read_text(), what="the password protected")
    assert first.stop() == 0
    # The same data folder read with another key file: the password cannot be read.
    m = start_manager(data=None, env={"XDG_CONFIG_HOME": str(home / "other-config")})
    m.wait_api()
    answer = m.api("/api/test", {"port": str(port), "url": "http://127.0.0.1:1/"})
    assert answer["code"] == -1, answer
    assert "password of port 10001 was saved under another key" in answer["msg"]
    assert "enter it again" in answer["msg"]
    assert recorder.users == []


def test_a_body_past_the_cap_fails_the_test(start_manager, upstream, target):
    """The port test holds at most 1 MiB of the page it fetched: one byte more fails it, with the
    reason, instead of being held and sent on to the interface."""
    port = 10001
    m = start_manager(data={"proxy_lists": [port_record(port, upstream)]})
    m.wait_api()
    cap = 1024 * 1024
    whole = m.api("/api/test", {"port": str(port), "url": f"http://127.0.0.1:{target.port}/bytes/{cap}"})
    assert (whole["code"], whole["msg"]) == (0, "success")
    assert len(whole["data"]["body"]) >= cap / 2
    over = m.api("/api/test", {"port": str(port), "url": f"http://127.0.0.1:{target.port}/bytes/{cap + 1}"})
    assert over["code"] == -1 and "larger than 1 MiB" in over["msg"], over
    m.wait_stdout("Error reading response body: ")
