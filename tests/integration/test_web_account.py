"""The account's port list: fetching it from the account service (faked here by a small server
speaking get_config / set_config), pushing ours back, switching accounts, and the CSV export."""
import json
import socket
import time

import pytest

from conftest import free_port, port_record, scaled, wait_port


def record(port, upstream, name):
    r = port_record(port, upstream, name=name)
    r["black_white"] = {"ip_enable": False}
    return r


def listing(m, **fields):
    reply = m.api("/api/account_list", fields)
    assert (reply["code"], reply["msg"]) == (0, "OK")
    return reply["data"]["list"]


def free_ports(n):
    ports = set()
    while len(ports) < n:
        ports.add(free_port())
    return sorted(ports)


@pytest.mark.parametrize("mode", ["code1", "unreachable", "slow", "garbage", "huge"])
def test_failed_fetch_leaves_the_list_empty(start_manager, account_service, mode):
    # A huge answer takes the small service a while to make on a busy machine.
    env = account_service.env(timeout_seconds=10 if mode == "huge" else 1)
    if mode == "unreachable":
        env["VOSTEK_ACCOUNT_SERVICE_URL"] = f"http://127.0.0.1:{free_port()}"
    account_service.mode = mode
    account_service.delay = 4
    account_service.documents["proxy_lists"] = {"10001": {"port": 10001, "name": "remote"}}
    m = start_manager(env=env)
    m.wait_api()
    assert listing(m, userName="alice", session="S1") == []
    if mode != "unreachable":
        assert account_service.fetches()[0]["session"] == "S1"
    if mode == "huge":
        # An answer past 8 MiB is not read whole, and the console says why the list stayed empty.
        m.wait_stdout("larger than 8 MiB")


def test_fetched_ports_are_listed_and_carry_traffic(start_manager, account_service, upstream, target):
    import subprocess
    a, b = free_ports(2)
    account_service.documents = {
        "proxy_lists": {str(a): record(a, upstream, "remote-a"), str(b): record(b, upstream, "")},
        "browser_type": {"chrome": [{"port": a, "browser": "chrome", "mode": "SOCKS5"}], "edge": []},
    }
    m = start_manager(env=account_service.env())
    m.wait_api()
    rows = listing(m, userName="alice", session="S1", lang="fr")
    assert [(r["port"], r["name"]) for r in rows] == [(a, "remote-a"), (b, str(b - 9999))]
    assert (rows[0]["ext_proxies"], rows[1]["ext_proxies"]) == ("SOCKS5", "")
    assert rows[0]["http_port"] == a + 2000 and rows[0]["connect_flows"] == "0 B"
    wait_port(a)
    out = subprocess.run(["curl", "-s", "-m", "10", "-x", f"socks5h://127.0.0.1:{a}", f"http://127.0.0.1:{target.port}/x"],
                         capture_output=True, text=True).stdout
    assert out.startswith("target GET /x")
    # Once the store holds ports, the service is not asked again.
    calls = len(account_service.fetches())
    listing(m, userName="alice", session="S1")
    assert len(account_service.fetches()) == calls


def test_changes_reach_the_data_file_and_the_service(start_manager, account_service, upstream):
    m = start_manager(env=account_service.env())
    m.wait_api()
    listing(m, userName="alice", session="S-alice")
    port = m.api("/api/set_port", {"username": upstream.user, "password": "pw,1", "server": upstream.server,
                                   "session": "S-alice", "name": "made"})["data"]["port"]
    pushed = account_service.wait_push(lambda f: str(port) in json.loads(f["proxy_lists"]))
    assert pushed["session"] == "S-alice"
    assert json.loads(pushed["proxy_lists"])[str(port)]["password"] == "pw,1"    # plain to the service
    m.api("/api/setting/setting", {"port": str(port), "name": "renamed"})
    # The periodic pass sends the list with the browser settings, and writes the data file.
    pushed = account_service.wait_push(
        lambda f: "browser_type" in f and json.loads(f["proxy_lists"]).get(str(port), {}).get("name") == "renamed")
    assert json.loads(pushed["browser_type"])["chrome"][0]["port"] == port
    end = time.time() + 15
    while time.time() < end:
        doc = m.data_file()
        if [r["name"] for r in doc.get("proxy_lists") or []] == ["renamed"]:
            break
        time.sleep(0.2)
    assert [r["name"] for r in doc["proxy_lists"]] == ["renamed"]
    assert doc["default"]["session"] not in ("", "S-alice")          # protected on disk
    assert doc["default"]["account_id"] == "alice"


def test_no_empty_list_is_pushed_before_the_account_list_is_known(start_manager, account_service):
    account_service.mode = "code1"
    m = start_manager(env=account_service.env())
    m.wait_api()
    assert listing(m, userName="bob", session="S-bob") == []
    # Nothing shows a pass that has nothing to save: give one time to run (one every 10 seconds).
    time.sleep(scaled(11))
    assert all(not (f["session"] == "S-bob" and f["proxy_lists"] == "{}") for f in account_service.pushes())
    # Once the service has answered (with no ports), an empty list is the account's list.
    account_service.mode = "ok"
    assert listing(m, userName="bob", session="S-bob") == []
    account_service.wait_push(lambda f: f["session"] == "S-bob" and f["proxy_lists"] == "{}", timeout=15)


def test_account_switch_keeps_each_accounts_ports(start_manager, home, upstream):
    a, b, c = free_ports(3)
    data_dir = home / "Documents" / "VeldaManageProxy"
    data_dir.mkdir(parents=True)
    (data_dir / "data_bob.json").write_text(json.dumps({"default": {"account_id": "bob"},
                                                        "proxy_lists": [record(b, upstream, "bob-port")]}))
    m = start_manager(data={"default": {"account_id": "alice", "session": "S-a"},
                            "proxy_lists": [record(a, upstream, "alice-port")]})
    m.wait_api()
    made = m.api("/api/set_port", {"username": "alice-x", "password": "p", "server": upstream.server,
                                   "port": str(c), "name": "alice-new"})["data"]["port"]
    assert [r["name"] for r in listing(m, userName="alice", session="S-a")] == ["alice-port", "alice-new"]
    # bob signs in: his saved ports replace alice's, open and listening.
    rows = listing(m, userName="bob", session="S-b")
    assert [(r["port"], r["name"], r["chrome_setting"], r["edge_setting"]) for r in rows] == [(b, "bob-port", 1, 2)]
    wait_port(b)
    saved = json.loads((data_dir / "data_alice.json").read_text())
    assert sorted(r["name"] for r in saved["proxy_lists"]) == ["alice-new", "alice-port"]
    assert saved["proxy_lists"][0]["password"] != "p"                 # protected in the file
    # alice again: her ports, including the one made before the switch.
    rows = listing(m, userName="alice", session="S-a2")
    assert [(r["port"], r["name"]) for r in rows] == sorted([(a, "alice-port"), (made, "alice-new")])
    assert m.api("/api/config")["data"]["default"]["session"] == "S-a2"
    # A user name that would lead out of the data folder changes nothing.
    rows = listing(m, userName="../evil", session="S-e")
    assert [r["name"] for r in rows] == ["alice-port", "alice-new"]
    assert m.api("/api/config")["data"]["default"]["account_id"] == "alice"
    assert not (data_dir.parent / "evil.json").exists()


def test_csv_export(start_manager, upstream):
    m = start_manager()
    m.wait_api()
    lo = m.api("/api/set_port", {"username": "u-1", "password": "a,\"b\"", "server": "127.0.0.1:1", "port": str(free_port())})
    hi = m.api("/api/set_port", {"username": "zz", "password": "p", "server": "127.0.0.1:1", "name": "Shop"})
    lo_port, hi_port = lo["data"]["port"], hi["data"]["port"]
    import urllib.request
    req = urllib.request.Request(f"http://127.0.0.1:{m.api_port}/api/account_list/download", data=b"filter=", method="POST",
                                 headers={"Content-Type": "application/x-www-form-urlencoded"})
    with urllib.request.urlopen(req) as r:
        body = r.read()
        assert r.headers["Content-Disposition"] == "attachment; filename=ProxyList.csv"
        assert r.headers["Content-Type"] == "application/octet-stream"
    assert body.startswith(b"\xef\xbb\xbf")
    lines = body[3:].decode().split("\n")
    assert lines[0] == "Internal name,Username,Password,Server,Port,Status"
    rows = sorted([(lo_port, f"{lo_port - 9999},u-1,\"a,\"\"b\"\"\",127.0.0.1:1,{lo_port},"),
                   (hi_port, f"Shop,zz,p,127.0.0.1:1,{hi_port},")])
    assert lines[1:] == [r for _, r in rows] + [""]
    assert "\r" not in body.decode()
    req = urllib.request.Request(f"http://127.0.0.1:{m.api_port}/api/account_list/download", data=b"filter=Sho",
                                 headers={"Content-Type": "application/x-www-form-urlencoded"})
    with urllib.request.urlopen(req) as r:
        assert r.read()[3:].decode().split("\n")[1:] == [f"Shop,zz,p,127.0.0.1:1,{hi_port},", ""]
    # The ticked ports only; numbers that are no port of the list, and junk, add nothing.
    for ports, want in [(f"{lo_port}", [lo_port]), (f" {hi_port} ,x,0,{lo_port}", [lo_port, hi_port]), ("1", [])]:
        req = urllib.request.Request(f"http://127.0.0.1:{m.api_port}/api/account_list/download",
                                     data=urllib.parse.urlencode({"filter": "", "ports": ports}).encode(),
                                     headers={"Content-Type": "application/x-www-form-urlencoded"})
        with urllib.request.urlopen(req) as r:
            got = [int(line.split(",")[-2]) for line in r.read()[3:].decode().split("\n")[1:] if line]
        assert got == sorted(want), ports
