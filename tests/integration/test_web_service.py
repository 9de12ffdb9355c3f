"""The management web service as a browser or a command-line client meets it: middleware,
routing, refusals of foreign pages, bodies, static files and pages."""
import http.client
import os
import pathlib
import shutil
import socket
import subprocess

import pytest

from conftest import BINARY, REPO, free_port, http_raw, multipart

CORS_KEYS = ["access-control-allow-headers", "access-control-allow-methods",
             "access-control-expose-headers", "access-control-allow-credentials"]


@pytest.fixture
def manager(start_manager):
    m = start_manager()
    m.wait_api()
    return m


def test_options_and_unknown_routes_get_the_cross_origin_headers(manager):
    cases = [
        # method, path, status, body
        ("OPTIONS", "/api/set_port", 204, b""),
        ("OPTIONS", "/no/such/path", 204, b""),
        ("GET", "/api/set_port", 404, b"404 page not found"),      # POST-only route
        ("POST", "/api/nothing", 404, b"404 page not found"),
        ("POST", "/api/config/", 404, b"404 page not found"),      # no trailing-slash match
        ("DELETE", "/api/config", 404, b"404 page not found"),
        ("GET", "/static", 404, b"404 page not found"),
    ]
    for method, path, status, body in cases:
        st, headers, got = http_raw(manager.api_port, method, path, headers={"Origin": f"http://127.0.0.1:{manager.api_port}"})
        assert (st, got) == (status, body), (method, path)
        for k in CORS_KEYS:
            assert k in headers, (method, path, k)
        assert headers["access-control-allow-origin"] == f"http://127.0.0.1:{manager.api_port}"
        assert headers["access-control-allow-methods"] == "POST, GET, OPTIONS, PATCH"
    # The OPTIONS to set_port made nothing.
    assert manager.api("/api/account_list")["data"]["list"] == []


def test_envelope_of_a_reply_without_data(manager):
    st, headers, body = http_raw(manager.api_port, "POST", "/api/close_all_port")
    assert st == 200
    assert body == b'{"code":0,"data":{},"msg":"OK"}'
    assert headers["content-type"] == "text/html; charset=utf-8"
    assert "access-control-allow-origin" not in headers
    # A failure is still HTTP 200.
    st, _, body = http_raw(manager.api_port, "POST", "/api/config_detail")
    assert (st, body) == (200, b'{"code":-1,"data":{},"msg":"Port Empty"}')


@pytest.mark.windows
def test_requests_of_foreign_pages_are_refused(manager):
    port = manager.api_port
    ok_form = "username=u&password=p&server=127.0.0.1:1"
    form = {"Content-Type": "application/x-www-form-urlencoded"}
    cases = [
        # extra headers, Host, allowed
        ({}, None, True),
        ({"Origin": f"http://localhost:{port}"}, f"localhost:{port}", True),
        ({"Origin": f"http://[::1]:{port}", "Sec-Fetch-Site": "same-origin"}, f"[::1]:{port}", True),
        # Another local program's page is as foreign as any other site.
        ({"Origin": "http://[::1]:5173", "Sec-Fetch-Site": "same-site"}, f"[::1]:{port}", False),
        ({"Origin": "http://localhost:31337", "Sec-Fetch-Site": "same-site"}, None, False),
        ({"Sec-Fetch-Site": "none"}, None, True),
        ({"Origin": "https://evil.example"}, None, False),
        ({"Origin": "null"}, None, False),
        ({"Sec-Fetch-Site": "cross-site"}, None, False),
        ({}, f"evil.example:{port}", False),          # DNS rebinding: a foreign name
        ({}, "127.0.0.1:1", False),                     # another port
    ]
    made = 0
    for extra, host, allowed in cases:
        st, headers, body = http_raw(port, "POST", "/api/set_port", body=ok_form.encode(),
                                     headers={**form, **extra}, host=host)
        if allowed:
            assert st == 200, (extra, host)
            made += 1
        else:
            assert st == 403, (extra, host)
            assert "access-control-allow-origin" not in headers
    # Refused requests changed nothing: only the allowed ones made ports.
    assert len(manager.api("/api/account_list")["data"]["list"]) == made
    # A preflight from a foreign page is refused as well.
    st, _, _ = http_raw(port, "OPTIONS", "/api/set_port", headers={"Origin": "https://evil.example"})
    assert st == 403


@pytest.mark.windows
def test_only_the_managers_own_page_reads_the_passwords(manager):
    """The configuration download holds the passwords in clear: a page that another local program
    serves must neither get it nor be allowed by the cross-origin headers to read it."""
    port = manager.api_port
    assert manager.api("/api/set_port", {"username": "u", "password": "secret-pw", "server": "127.0.0.1:1"})["code"] == 0
    cases = [
        # Origin (None: none sent, as curl does), Host, allowed
        (None, None, True),
        (f"http://127.0.0.1:{port}", None, True),
        (f"http://localhost:{port}", f"localhost:{port}", True),
        (f"http://[::1]:{port}", f"[::1]:{port}", True),
        ("http://localhost:31337", None, False),
        ("http://127.0.0.1:31337", None, False),
        (f"http://localhost:{port + 1}", f"localhost:{port}", False),
        (f"https://127.0.0.1:{port}", None, False),
    ]
    for origin, host, allowed in cases:
        for method in ("GET", "POST", "OPTIONS"):
            st, headers, body = http_raw(port, method, "/api/config/download", host=host,
                                         headers={"Origin": origin} if origin else {})
            if not allowed:
                assert st == 403 and b"secret-pw" not in body, (origin, method)
                assert "access-control-allow-origin" not in headers, (origin, method)
                continue
            assert st == (204 if method == "OPTIONS" else 200), (origin, method)
            if method != "OPTIONS":
                assert b"secret-pw" in body, (origin, method)
            # Our own page gets its own origin back; a request without one gets none.
            assert headers.get("access-control-allow-origin") == origin, (origin, method)


@pytest.mark.windows
def test_huge_bodies_are_refused_and_the_service_goes_on(manager, tmp_path):
    big = b"a=" + b"x" * (9 * 1024 * 1024)
    st, headers, body = http_raw(manager.api_port, "POST", "/api/config",
                                 body=big, headers={"Content-Type": "application/x-www-form-urlencoded"})
    assert st == 413
    assert headers.get("connection", "").lower() == "close"
    # curl announces its large body with Expect: 100-continue and gets the refusal at once.
    f = tmp_path / "big"
    f.write_bytes(big)
    out = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--data-binary", f"@{f}",
                          f"http://127.0.0.1:{manager.api_port}/api/config"], capture_output=True, text=True, timeout=60)
    assert out.stdout == "413"
    # A body just under the cap is read.
    ok = b"whitelists=" + b"1" * (7 * 1024 * 1024)
    st, _, body = http_raw(manager.api_port, "POST", "/api/setting/general", body=ok,
                           headers={"Content-Type": "application/x-www-form-urlencoded"})
    assert (st, body) == (200, b'{"code":0,"data":{},"msg":"OK"}')
    assert manager.api("/api/close_all_port")["code"] == 0


@pytest.mark.windows
def test_forms_multipart_and_wrong_types(manager):
    ctype, body = multipart({"username": "alice-zone-x", "password": "p,w", "server": "127.0.0.1:1", "name": "mp"})
    st, _, reply = http_raw(manager.api_port, "POST", "/api/set_port", body=body, headers={"Content-Type": ctype})
    assert st == 200
    import json
    port = json.loads(reply)["data"]["port"]
    detail = manager.api("/api/config_detail", {"port": str(port)})["data"]
    assert (detail["name"], detail["password"], detail["user"]) == ("mp", "p,w", "alice")
    cases = [
        ("/api/config_detail", {"port": "abc"}, 0),                 # no number: port 0, an empty record
        ("/api/set_port", {"username": "u", "password": "p", "server": "s", "port": "abc"}, -1),
        ("/api/set_port", {"username": "u", "password": "p", "server": "s", "port": "70000"}, -1),
        ("/api/info/rules", {"port": "0"}, -1),
        ("/api/setting/setting", {"port": "12x"}, -1),
        ("/api/setting/columns", {"columns_id": "a,,b"}, 0),
        ("/api/setting/chrome", {"port": "x", "incognito": "yes", "browser": "edge"}, -1),   # port 0 has no record
    ]
    for path, fields, code in cases:
        assert manager.api(path, fields)["code"] == code, (path, fields)
    assert manager.api("/api/config_detail", {"port": "abc"})["data"]["port"] == 0
    # A body in a type the service does not read gives no fields.
    st, _, reply = http_raw(manager.api_port, "POST", "/api/config_detail", body=b'{"port":"1"}',
                            headers={"Content-Type": "application/json"})
    assert json.loads(reply)["msg"] == "Port Empty"
    # Query parameters are not form fields.
    st, _, reply = http_raw(manager.api_port, "POST", f"/api/config_detail?port={port}")
    assert json.loads(reply)["msg"] == "Port Empty"


def test_keep_alive_serves_many_requests_on_one_connection(manager):
    conn = http.client.HTTPConnection("127.0.0.1", manager.api_port, timeout=10)
    conn.connect()
    sock = conn.sock
    for _ in range(5):
        conn.request("POST", "/api/get_language", body=b"", headers={"Content-Type": "application/x-www-form-urlencoded"})
        r = conn.getresponse()
        assert r.status == 200
        r.read()
        assert conn.sock is sock
    conn.close()


@pytest.fixture
def site(tmp_path):
    """A resource folder with its own views and config, and a secret beside the static folder."""
    root = tmp_path / "site"
    shutil.copytree(REPO / "config", root / "config")
    static = root / "views" / "static"
    (static / "sub").mkdir(parents=True)
    (static / "app.js").write_text("console.log('app');")
    (static / "sub" / "style.css").write_text("body{}")
    (static / "logo.png").write_bytes(b"\x89PNG\r\n\x1a\nrest")
    (root / "views" / "index.html").write_text("<html>index page</html>")
    (root / "views" / "secret.txt").write_text("do not serve")
    os.symlink(root / "views" / "secret.txt", static / "link.txt")
    return root


def test_static_files_and_pages(start_manager, site):
    m = start_manager(env={"VOSTEK_RESOURCE_DIR": str(site)})
    m.wait_api()
    p = m.api_port
    cases = [
        ("GET", "/static/app.js", 200, b"console.log('app');", "text/javascript; charset=utf-8"),
        ("GET", "/static/sub/style.css", 200, b"body{}", "text/css; charset=utf-8"),
        ("GET", "/static/logo.png", 200, b"\x89PNG\r\n\x1a\nrest", "image/png"),
        ("HEAD", "/static/app.js", 200, b"", "text/javascript; charset=utf-8"),
        ("GET", "/static/sub", 404, None, None),
        ("GET", "/static/sub/", 404, None, None),
        ("GET", "/static/missing.js", 404, None, None),
        ("GET", "/static/../secret.txt", 404, None, None),
        ("GET", "/static/%2e%2e/secret.txt", 404, None, None),
        ("GET", "/static/..%2fsecret.txt", 404, None, None),
        ("GET", "/static/sub/%2E%2E/%2E%2E/secret.txt", 404, None, None),
        ("GET", "/static/link.txt", 404, None, None),          # a link that leads out of the folder
        ("POST", "/static/app.js", 404, None, None),
        ("GET", "/", 200, b"<html>index page</html>", "text/html; charset=utf-8"),
        ("GET", "/Dashboard/Log", 200, b"<html>index page</html>", "text/html; charset=utf-8"),
        ("GET", "/Login/Login", 200, b"<html>index page</html>", "text/html; charset=utf-8"),
        ("POST", "/", 404, None, None),
    ]
    for method, path, status, body, ctype in cases:
        st, headers, got = http_raw(p, method, path)
        assert st == status, (method, path)
        if body is not None:
            assert got == body, path
            assert headers["content-type"] == ctype, path
        if method == "HEAD":
            assert headers["content-length"] == str(len("console.log('app');"))
    # Without its template (this folder has no monitoring page) a page ends its request without
    # a reply; the service goes on.
    with pytest.raises((http.client.RemoteDisconnected, ConnectionResetError)):
        http_raw(p, "GET", "/ws")
    st, _, _ = http_raw(p, "GET", "/static/app.js")
    assert st == 200


def test_api_port_taken_ends_with_a_message_naming_it(home):
    holder = socket.socket()
    holder.bind(("127.0.0.1", 0))
    holder.listen()
    taken = holder.getsockname()[1]
    try:
        env = dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"), VOSTEK_OPEN_BROWSER="0",
                   VOSTEK_STARTUP_PAUSE_MS="0", VOSTEK_MONITOR_PORT=str(free_port()))
        done = subprocess.run([str(BINARY), "-api_port", str(taken)],
                              cwd=REPO, env=env, capture_output=True, text=True, timeout=30)
    finally:
        holder.close()
    # Another program holds the port: said on standard error, status 1, before anything started.
    assert done.returncode == 1
    assert f"The API port {taken} cannot be opened" in done.stderr
    assert "Started Run" not in done.stdout
