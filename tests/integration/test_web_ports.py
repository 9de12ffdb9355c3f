"""Making, copying, opening, closing and deleting ports through the API, as the interface does,
with a real upstream and real clients on the new ports."""
import json
import socket
import subprocess
import time

import pytest

from conftest import free_port, listening, wait_for, wait_port

pytestmark = pytest.mark.windows


def free_pair_run(length=2, offset=2000):
    """p such that p..p+length-1 and p+offset are free."""
    for _ in range(500):
        p = free_port()
        if p + offset + length > 65535:
            continue
        socks = []
        try:
            for q in list(range(p, p + length)) + [p + offset]:
                s = socket.socket()
                s.bind(("0.0.0.0", q))
                socks.append(s)
            return p
        except OSError:
            continue
        finally:
            for s in socks:
                s.close()
    raise RuntimeError("no free run of ports")


def relays(port, target):
    return curl_through(port, target).startswith("target GET")


def curl_through(port, target, timeout=10):
    r = subprocess.run(["curl", "-s", "-m", str(timeout), "-x", f"socks5h://127.0.0.1:{port}",
                        f"http://127.0.0.1:{target.port}/hello"], capture_output=True, text=True)
    return r.stdout


@pytest.fixture
def manager(start_manager):
    m = start_manager()
    m.wait_api()
    return m


def make(m, upstream, **fields):
    f = {"username": upstream.user, "password": upstream.password, "server": upstream.server}
    f.update(fields)
    return m.api("/api/set_port", f)


def detail(m, port):
    return m.api("/api/config_detail", {"port": str(port)})["data"]


def listed(m, **fields):
    return m.api("/api/account_list", fields)["data"]["list"]


def test_new_ports_get_numbers_listeners_and_carry_traffic(manager, upstream, target):
    first = make(manager, upstream, name="first")
    assert first["code"] == 0
    p1 = first["data"]["port"]
    assert p1 >= 10000
    assert detail(manager, p1)["http_port"] == 20000
    second = make(manager, upstream, name="second", ext="1", minute="30", cate="1")
    p2 = second["data"]["port"]
    assert p2 > p1
    r2 = detail(manager, p2)
    # A port after the highest gets an inspection port no other port uses.
    assert r2["http_port"] not in (0, 20000, p1, p2)
    assert "sess_time" not in r2 and r2["ext_proxies"] == "1" and r2["country"] == "Global"
    # Both listen at once and relay through the upstream.
    for p in (p1, p2):
        wait_port(p)
        assert curl_through(p, target).startswith("target GET /hello")
    # The data file holds the new ports within one save pass.
    end = time.time() + 15
    while time.time() < end:
        ports = [r["port"] for r in (manager.data_file().get("proxy_lists") or [])] \
            if (manager.data_dir / "data.json").read_text() else []
        if ports == [p1, p2]:
            break
        time.sleep(0.2)
    assert ports == [p1, p2]


def test_given_port_free_busy_and_replaced(manager, upstream, target):
    p = free_pair_run(length=2)
    made = make(manager, upstream, port=str(p), name="given", session="s1", minute="10", country="")
    assert made["data"]["port"] == p
    rec = detail(manager, p)
    assert (rec["http_port"], rec["sessid"], rec["sess_time"]) == (p + 2000, "s1", "10")
    assert "country" not in rec                     # an empty country is left out
    assert rec["user"] == upstream.user
    # Settings given to the port are reset when the port is sent again.
    manager.api("/api/setting/rules", {"port": str(p), "action": "bandwidth", "action_type": "url", "value": "x"})
    manager.api("/api/setting/chrome", {"port": str(p), "browser": "chrome", "mode": "HTTP", "language": "fr"})
    again = make(manager, upstream, port=str(p), name="replaced", cate="2", minute="10")
    assert again["data"]["port"] == p               # our own listener keeps its number
    rec = detail(manager, p)
    assert (rec["name"], rec["rules"], rec.get("sess_time")) == ("replaced", None, None)
    chrome = manager.api("/api/info/chrome", {"port": str(p), "browser": "chrome"})["data"]
    assert (chrome["mode"], chrome["language"], chrome["incognito"]) == ("SOCKS5", "zh-TW", 1)

    # A number another program holds: the next free one is taken and each busy try printed.
    q = free_pair_run(length=2)
    holder = socket.socket()
    holder.bind(("127.0.0.1", q))
    holder.listen()
    try:
        moved = make(manager, upstream, port=str(q))
        assert moved["data"]["port"] == q + 1
        manager.wait_stdout(f"listen tcp :{q}")
        wait_port(q + 1)
        assert curl_through(q + 1, target).startswith("target GET")
    finally:
        holder.close()


def test_param_errors_and_no_free_port(manager, upstream):
    for missing in ("username", "password", "server"):
        fields = {"username": "u", "password": "p", "server": "127.0.0.1:1"}
        fields[missing] = "  " if missing == "username" else ""
        assert manager.api("/api/set_port", fields) == {"code": -1, "data": {}, "msg": "Param error"}
    # A server without a port, or a local port that cannot exist: the answer says what to change.
    for server, port, msg in [
        ("proxy.example.com", "", 'The server "proxy.example.com" has no port: write it as host:port'),
        ("127.0.0.1:", "", 'The port "" is not a number from 1 to 65535'),
        ("127.0.0.1:70000", "", 'The port "70000" is not a number from 1 to 65535'),
        ("127.0.0.1:1080", "70000", "The local port must be a whole number from 1 to 65535, or empty for the next free port"),
        ("127.0.0.1:1080", "-5", "The local port must be a whole number from 1 to 65535, or empty for the next free port"),
        ("127.0.0.1:1080", "12ab", "The local port must be a whole number from 1 to 65535, or empty for the next free port"),
    ]:
        fields = {"username": "u", "password": "p", "server": server}
        if port:
            fields["port"] = port
        assert manager.api("/api/set_port", fields) == {"code": -1, "data": {}, "msg": msg}, fields
    assert listed(manager) == []
    try:
        with socket.socket() as s:
            s.bind(("0.0.0.0", 65535))
    except OSError:
        pytest.skip("port 65535 is in use on this machine")
    assert make(manager, upstream, port="65535")["data"]["port"] == 65535
    # Nothing is free after the highest port: refused, nothing stored.
    for call in ("/api/set_port", "/api/copy_port"):
        fields = {"username": "u", "password": "p", "server": "s:1"} if call == "/api/set_port" else {"port": "65535"}
        reply = manager.api(call, fields)
        assert (reply["code"], reply["msg"]) == (-1, "No free port up to 65535"), call
    assert [r["port"] for r in listed(manager)] == [65535]
    check = manager.api("/api/check_port")
    assert (check["code"], check["data"]["port"]) == (-1, 0)


def test_copy_names_counts_and_browser_settings(manager, upstream):
    src = make(manager, upstream, name="Shop")["data"]["port"]
    manager.api("/api/setting/chrome", {"port": str(src), "browser": "chrome", "mode": "HTTP", "header": "UA"})
    manager.api("/api/setting/setting", {"port": str(src), "name": "Shop", "ip_enable": "1", "ip_whites": "10.0.0.1"})
    names = []
    for source in (src, src, None):
        port = source if source else names[0][0]
        reply = manager.api("/api/copy_port", {"port": str(port), "session": "sess"})
        assert reply["code"] == 0
        names.append((reply["data"]["port"], detail(manager, reply["data"]["port"])["name"]))
    assert [n for _, n in names] == ["Shop_copy_1", "Shop_copy_2", "Shop_copy_1_copy_1"]
    copy_port = names[0][0]
    rec = detail(manager, copy_port)
    assert rec["black_white"]["ip_white"] == "10.0.0.1" and rec["chrome_setting"] == 1
    chrome = manager.api("/api/info/chrome", {"port": str(copy_port), "browser": "chrome"})["data"]
    assert (chrome["port"], chrome["mode"], chrome["header"]) == (copy_port, "HTTP", "UA")
    # A deleted copy leaves a gap; the next copy does not repeat a name that is there.
    manager.api("/api/delete_port", {"port": str(copy_port)})
    reply = manager.api("/api/copy_port", {"port": str(src)})
    assert detail(manager, reply["data"]["port"])["name"] == "Shop_copy_3"
    for bad in ({}, {"port": "0"}, {"port": "1"}):
        assert manager.api("/api/copy_port", bad)["msg"] == "Param error"
    # A port with an empty name.
    empty = make(manager, upstream, name="")["data"]["port"]
    reply = manager.api("/api/copy_port", {"port": str(empty)})
    assert detail(manager, reply["data"]["port"])["name"] == "_copy_1"


def test_close_open_close_all_and_delete(manager, upstream, target):
    a = make(manager, upstream, name="a")["data"]["port"]
    b = make(manager, upstream, name="b")["data"]["port"]
    b_http = detail(manager, b)["http_port"]
    for p in (a, b):
        wait_port(p)
        assert curl_through(p, target).startswith("target GET")
    assert manager.api("/api/close_port", {"port": str(a)})["code"] == 0
    assert detail(manager, a)["port_status"] == 1
    assert not relays(a, target)                    # no upstream login: the session fails
    assert curl_through(b, target).startswith("target GET")
    manager.api("/api/open_port", {"port": str(a)})
    assert detail(manager, a)["port_status"] == 0
    assert curl_through(a, target).startswith("target GET")
    manager.api("/api/close_all_port")
    # Every port shows closed, as it is: status and traffic agree.
    assert [detail(manager, p)["port_status"] for p in (a, b)] == [1, 1]
    assert not relays(a, target) and not relays(b, target)
    manager.api("/api/open_port", {"port": str(b)})
    assert manager.api("/api/delete_port", {"port": str(b)}) == {"code": 0, "data": {}, "msg": "OK"}
    assert [r["port"] for r in listed(manager)] == [a]
    assert detail(manager, b)["port"] == 0
    assert not relays(b, target)
    # Its listeners are closed, the inspection port's too.
    wait_for(lambda: not listening(b) and not listening(b_http), "the deleted port's listeners closed")
    # Opening a port that has no record changes nothing.
    manager.api("/api/open_port", {"port": str(b)})
    assert [r["port"] for r in listed(manager)] == [a]
    # The next new port takes the deleted number back, with listeners of its own.
    again = make(manager, upstream, name="again")["data"]["port"]
    assert again == b
    assert detail(manager, again)["http_port"] == b_http
    assert relays(again, target)


def test_check_port(manager, upstream):
    own = make(manager, upstream)["data"]["port"]
    assert manager.api("/api/check_port", {"port": str(own)}) == {"code": 0, "data": {"port": 0}, "msg": "OK"}
    q = free_pair_run(length=2)
    assert manager.api("/api/check_port", {"port": str(q)}) == {"code": 0, "data": {"port": q}, "msg": "OK"}
    with socket.socket() as holder:
        holder.bind(("127.0.0.1", q))
        holder.listen()
        reply = manager.api("/api/check_port", {"port": str(q)})
    assert reply == {"code": -1011, "data": {"used_port": [q], "port": q + 1}, "msg": "Port Error"}
    # Without a number: the one after the highest.
    reply = manager.api("/api/check_port")
    assert reply["code"] in (0, -1011) and reply["data"]["port"] > own
    assert manager.api("/api/check_port", {"port": "abc"})["code"] == -1011


def test_config_detail(manager, upstream):
    port = make(manager, upstream, name="d", city="Paris")["data"]["port"]
    rec = detail(manager, port)
    assert list(rec)[:7] == ["port", "http_port", "host", "name", "user", "username", "password"]
    assert (rec["city"], rec["password"], rec["chrome_setting"]) == ("Paris", upstream.password, 1)
    assert manager.api("/api/config_detail", {"port": "0"})["msg"] == "Port Empty"
    # The run log is written a few milliseconds after the line is made.
    end = time.time() + 5
    while "Get Proxy information" not in "".join(p.read_text() for p in manager.logs_dir.glob("proxy-*.log")):
        assert time.time() < end, "the run log has no \"Get Proxy information\" line"
        time.sleep(0.05)
