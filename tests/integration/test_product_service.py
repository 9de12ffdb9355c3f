"""The activity report and the version check made at start, against a small local product service,
with stand-ins for the question box (zenity) and the address opener (xdg-open) on PATH."""
import http.server
import json
import os
import threading
import time

import pytest


class ProductService:
    """Answers /web/stats/active and /mp/version with the given status and body; keeps requests."""

    def __init__(self, stats=(200, {"code": 0, "msg": "ok", "data": {}}), version=(200, {"code": 1, "msg": "latest"})):
        self.answers = {"/web/stats/active": stats, "/mp/version": version}
        self.requests = []
        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode()
                service.requests.append((self.path, self.headers.get("Content-Type"), body))
                status, answer = service.answers.get(self.path, (404, "no such call"))
                data = (answer if isinstance(answer, str) else json.dumps(answer)).encode()
                self.send_response(status)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


@pytest.fixture
def product():
    services = []

    def make(**answers):
        s = ProductService(**answers)
        services.append(s)
        return s

    yield make
    for s in services:
        s.stop()


def desktop_stand_ins(home, box_exit):
    """zenity that records its arguments and answers with box_exit; xdg-open that records the address."""
    bin_dir = home / "bin"
    bin_dir.mkdir()
    (bin_dir / "zenity").write_text(f'#!/bin/sh\nprintf "%s\\n" "$@" > "{home}/zenity.args"\nexit {box_exit}\n')
    (bin_dir / "xdg-open").write_text(f'#!/bin/sh\nprintf "%s\\n" "$@" > "{home}/xdg-open.args"\n')
    for f in bin_dir.iterdir():
        f.chmod(0o755)
    return {"PATH": f"{bin_dir}:{os.environ['PATH']}", "DISPLAY": ":vostek-test", "WAYLAND_DISPLAY": ""}


DATA = {"default": {"version": "2.3.4"}, "proxy_lists": []}


def test_no_product_service_skips_both_calls(start_manager):
    m = start_manager(data=DATA, env={"VOSTEK_PRODUCT_SERVICE_URL": ""})
    m.wait_stdout("version check skipped")
    m.wait_stdout("No product service is configured: activity report skipped")
    assert m.proc.poll() is None


def test_report_and_offer_without_display(start_manager, product, home):
    svc = product(version=(200, {"code": 0, "msg": "", "data": {"version": "9", "download": "https://dl.example/x",
                                                                   "content": "Version 9 <b>is</b> out"}}))
    m = start_manager(data=DATA, env={"VOSTEK_PRODUCT_SERVICE_URL": svc.url + "/", "DISPLAY": "", "WAYLAND_DISPLAY": ""})
    m.wait_stdout("User Clicked Cancel Update New Version")
    out = m.stdout()
    assert "No display: running without a tray icon" in out
    assert "Velda: Version 9 <b>is</b> out" in out
    assert "request stats" not in out
    size = len(json.dumps(DATA))        # the file as written here, before the first save pass
    assert svc.requests[0] == ("/web/stats/active", "application/x-www-form-urlencoded",
                               f"code=open_proxy_manager&param={size}+bytes")
    assert svc.requests[1] == ("/mp/version", "application/x-www-form-urlencoded", "platform=web&version=2.3.4")
    assert m.proc.poll() is None


@pytest.mark.parametrize("stats,version,line", [
    ((200, {"code": 3, "msg": "quota"}), (200, {"code": 1}), "request stats quota"),
    ((200, "not json"), (200, "not json"), "request stats "),
    # The body of a 500 answer is read like any other.
    ((500, {"code": 0, "msg": "fine"}), (500, {"code": 2}), None),
    # Past the 8 MiB that an answer of the product service may have, the call fails as if the
    # service were unreachable: no report, no offer.
    ((200, {"code": 0, "msg": "x" * (9 << 20)}),
     (200, {"code": 0, "data": {"download": "https://dl.example/v9", "content": "y" * (9 << 20)}}), "request stats "),
])
def test_answers_that_offer_nothing(start_manager, product, home, stats, version, line):
    svc = product(stats=stats, version=version)
    env = desktop_stand_ins(home, 0)
    env["VOSTEK_PRODUCT_SERVICE_URL"] = svc.url
    m = start_manager(data=DATA, env=env)
    m.wait_stdout("Host Name:")
    end = time.time() + 10
    while len(svc.requests) < 2 and time.time() < end:
        time.sleep(0.05)
    assert [r[0] for r in svc.requests] == ["/web/stats/active", "/mp/version"]
    if line:
        m.wait_stdout(line)
    else:
        assert "request stats" not in m.stdout()
    assert not (home / "zenity.args").exists()
    assert "User Clicked" not in m.stdout()


@pytest.mark.parametrize("box_exit,download,line,opened", [
    (0, "https://dl.example/v9", "Successfully opened URL", True),
    (1, "https://dl.example/v9", "User Clicked Cancel Update New Version", False),
    (0, "file:///etc/passwd", "Error: refusing to open \"file:///etc/passwd\": not a web address", False),
])
def test_offer_in_a_question_box(start_manager, product, home, box_exit, download, line, opened):
    svc = product(version=(200, {"code": 0, "data": {"download": download, "content": "New version"}}))
    env = desktop_stand_ins(home, box_exit)
    env["VOSTEK_PRODUCT_SERVICE_URL"] = svc.url
    m = start_manager(data=DATA, env=env)
    m.wait_stdout(line)
    args = (home / "zenity.args").read_text().splitlines()
    assert args == ["--question", "--no-markup", "--title=Velda", "--text=New version", "--ok-label=OK",
                    "--cancel-label=Cancel"]
    if opened:
        assert (home / "xdg-open.args").read_text().splitlines() == [download]
    else:
        assert not (home / "xdg-open.args").exists()


def test_a_missing_data_file_skips_the_report_and_the_ports_stay_up(start_manager, product, upstream, target):
    import subprocess
    from conftest import free_port_pair
    svc = product()
    port = free_port_pair()
    data = {"proxy_lists": [{"port": port, "name": "p", "username": upstream.user, "password": upstream.password,
                             "server": upstream.server, "black_white": {}, "port_status": 0}]}
    m = start_manager(data=data, env={"VOSTEK_PRODUCT_SERVICE_URL": svc.url, "VOSTEK_STARTUP_PAUSE_MS": "2000"})
    m.wait_stdout("Host Name:")
    (m.data_dir / "data.json").unlink()          # gone before the report is made
    m.wait_stdout("activity report skipped: the data file")
    m.wait_api()
    assert m.proc.poll() is None
    assert [r[0] for r in svc.requests] == ["/mp/version"]
    out = subprocess.run(["curl", "-s", "-m", "10", "-x", f"socks5h://127.0.0.1:{port}",
                          f"http://127.0.0.1:{target.port}/x"], capture_output=True, text=True)
    assert out.stdout.startswith("target GET")
