"""The port test end to end: /api/test sends one GET through the record's server, a real tinyproxy
with a login (or a small capturing proxy), and answers the detail view."""
import json
import socket
import subprocess
import threading

import pytest

from conftest import free_port, port_record, wait_port


class TinyProxy:
    def __init__(self, home, user="user1", password="pass1"):
        self.port = free_port()
        conf = home / f"tinyproxy-{self.port}.conf"
        conf.write_text(f"Port {self.port}\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\n"
                        f"BasicAuth {user} {password}\nLogLevel Critical\n")
        self.proc = subprocess.Popen(["tinyproxy", "-d", "-c", str(conf)],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_port(self.port)

    def stop(self):
        self.proc.kill()
        self.proc.wait()


class CapturingProxy:
    """Reads one request head, keeps it, answers 200 with a fixed body and closes."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(4)
        self.port = self.sock.getsockname()[1]
        self.heads = []
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            with conn:
                data = b""
                while b"\r\n\r\n" not in data:
                    chunk = conn.recv(4096)
                    if not chunk:
                        break
                    data += chunk
                self.heads.append(data.split(b"\r\n\r\n")[0].decode())
                conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 8\r\nConnection: close\r\n\r\ncaptured")

    def stop(self):
        self.sock.close()


@pytest.fixture
def tinyproxy(home):
    t = TinyProxy(home)
    yield t
    t.stop()


def rows(detail, group):
    return sorted(child["title"] for child in detail["headers"][group]["children"])


def test_answers_through_tinyproxy(start_manager, tinyproxy, target):
    port = 10001
    data = {"proxy_lists": [
        port_record(port, username="user1", password="pass1", server=f"127.0.0.1:{tinyproxy.port}"),
        port_record(port + 1, username="user1", password="wrong", server=f"127.0.0.1:{tinyproxy.port}"),
        port_record(port + 2, username="user1", password="pass1", server=f"127.0.0.1:{free_port()}"),
    ]}
    m = start_manager(data=data)
    m.wait_api()
    url = f"http://127.0.0.1:{target.port}/hello"

    ok = m.api("/api/test", {"port": str(port), "url": url})
    assert (ok["code"], ok["msg"]) == (0, "success")
    detail = ok["data"]
    assert detail["body"] == f"target GET /hello host=127.0.0.1:{target.port}"
    assert isinstance(detail["time"], int) and detail["time"] >= 0
    assert [g["title"] for g in detail["headers"]] == ["General", "Request Headers", "Response Headers"]
    assert rows(detail, 0) == ["Remote Address: ", "Request Method: GET", "Status Code: 200"]
    assert rows(detail, 1) == [f"Host: 127.0.0.1:{target.port}"]
    assert rows(detail, 2) == ["Status: 200 OK"]
    m.wait_stdout("200 OK\n200\n")

    # A refused login is an answer, not a failure: the status shows and the body is wrapped.
    refused = m.api("/api/test", {"port": str(port + 1), "url": url})
    assert refused["code"] == 0
    status = [t for t in rows(refused["data"], 0) if t.startswith("Status Code: ")][0]
    assert status in ("Status Code: 401", "Status Code: 407")
    body = json.loads(refused["data"]["body"])
    assert list(body) == ["error"] and "tinyproxy" in body["error"]

    # Failures answer an empty body and print the failing step.
    for fields, line in [
        ({"port": str(port + 2), "url": url}, "Error making request: "),
        ({"port": str(port), "url": ""}, "Error creating request: "),
        ({"port": str(port), "url": "http://[bad"}, "Error creating request: "),
        ({"port": "10x01", "url": url}, "Error making request: "),
    ]:
        assert m.api("/api/test", fields) == b"", fields
        m.wait_stdout(line)


def test_a_body_past_the_cap_fails_the_test(start_manager, tinyproxy, target):
    """The port test holds at most 1 MiB of the page it fetched: one byte more fails it, with the
    reason on the console, instead of being held and sent on to the interface."""
    port = 10001
    m = start_manager(data={"proxy_lists": [
        port_record(port, username="user1", password="pass1", server=f"127.0.0.1:{tinyproxy.port}")]})
    m.wait_api()
    cap = 1024 * 1024
    whole = m.api("/api/test", {"port": str(port), "url": f"http://127.0.0.1:{target.port}/bytes/{cap}"})
    assert (whole["code"], whole["msg"]) == (0, "success")
    assert len(whole["data"]["body"]) >= cap / 2
    over = m.api("/api/test", {"port": str(port), "url": f"http://127.0.0.1:{target.port}/bytes/{cap + 1}"})
    assert over == b""
    m.wait_stdout("Error reading response body: ")
    m.wait_stdout("larger than 1 MiB")


def test_headers_order_and_default_url(start_manager):
    proxy = CapturingProxy()
    try:
        data = {"proxy_lists": [port_record(10001, username="u-zone-x", password="p:w", server=f"127.0.0.1:{proxy.port}")]}
        m = start_manager(data=data, env={"VOSTEK_IP_INFO_URL": "https://ipinfo.test/json"})
        m.wait_api()
        headers = json.dumps([{"key": "user-agent", "value": "Tester/1"},
                              {"key": "proxy-authorization", "value": "Basic extra"},
                              {"key": "x-EMPTY", "value": ""}])
        answer = m.api("/api/test", {"port": "10001", "headers": headers})
        assert answer["data"]["body"] == "captured"
        lines = proxy.heads[0].split("\r\n")
        # No "url" field: the plain-HTTP form of the IP-information page.
        assert lines[0] == "GET http://ipinfo.test/json HTTP/1.1"
        auth = [l for l in lines if l.lower().startswith("proxy-authorization:")]
        assert auth == ["Proxy-Authorization: Basic dS16b25lLXg6cDp3", "Proxy-Authorization: Basic extra"]
        assert "User-Agent: Tester/1" in lines
        assert "X-Empty:" in lines
        assert ["Host: ipinfo.test"] == [l for l in lines if l.startswith("Host:")]
    finally:
        proxy.stop()
