"""What the user sees is what is stored: deleted ports stay deleted across saves, restarts, account
switches and list requests; closed ports stay closed; the configuration view and download show the
live ports; passwords saved under another key are kept, never used and never pushed; settings for
ports that do not exist are refused; a second start finds the first."""
import json
import os
import subprocess

import pytest

from conftest import free_port_pair, port_record, scaled, wait_for, wait_port


def listing(m, **fields):
    reply = m.api("/api/account_list", fields)
    assert (reply["code"], reply["msg"]) == (0, "OK")
    return reply["data"]["list"]


def ports_of(rows):
    return sorted(r["port"] for r in rows)


def file_ports(m):
    return sorted(r["port"] for r in (m.data_file().get("proxy_lists") or []))


def relays(port, target):
    r = subprocess.run(["curl", "-s", "-m", "10", "-x", f"socks5h://127.0.0.1:{port}",
                        f"http://127.0.0.1:{target.port}/hello"], capture_output=True, text=True)
    return r.stdout.startswith("target GET")


def through_http_proxy(port, target):
    r = subprocess.run(["curl", "-s", "-m", "10", "-x", f"http://127.0.0.1:{port}",
                        f"http://127.0.0.1:{target.port}/hello"], capture_output=True, text=True)
    return r.stdout


def pushed_ports(f):
    return sorted(int(p) for p in json.loads(f["proxy_lists"]))


# ---- 1. Deleted ports never come back --------------------------------------------------------

@pytest.mark.parametrize("case", ["delete one", "delete all", "delete all then a browser setting",
                                  "delete all then list again"])
@pytest.mark.windows
def test_deleted_ports_stay_deleted_after_restart(start_manager, account_service, upstream, case):
    a, b = sorted((free_port_pair(), free_port_pair()))
    account = {str(a): port_record(a, upstream), str(b): port_record(b, upstream)}
    account_service.documents["proxy_lists"] = account      # the account still has both
    data = {"default": {"account_id": "alice", "session": "S1"},
            "proxy_lists": [port_record(a, upstream), port_record(b, upstream)],
            "browser_type": {"chrome": [{"port": a, "browser": "chrome", "mode": "SOCKS5"}],
                             "edge": [{"port": b, "browser": "edge"}]}}
    m = start_manager(data=data, env=account_service.env())
    m.wait_api()
    assert ports_of(listing(m, userName="alice", session="S1")) == [a, b]
    deleted = [a] if case == "delete one" else [a, b]
    for p in deleted:
        assert m.api("/api/delete_port", {"port": str(p)})["code"] == 0
    kept = sorted({a, b} - set(deleted))
    if case == "delete all then a browser setting":
        reply = m.api("/api/setting/chrome", {"port": str(a), "browser": "edge", "mode": "HTTP"})
        assert reply["code"] == -1
    if case == "delete all then list again":
        # Within the 10-second pass: an emptied list is no reason to fetch the account's.
        fetched = len(account_service.fetches())
        assert listing(m, userName="alice", session="S1") == []
        assert len(account_service.fetches()) == fetched
    # The pass writes the emptied list and pushes it.
    account_service.wait_push(lambda f: f["session"] == "S1" and pushed_ports(f) == kept)
    assert m.stop() == 0
    doc = m.data_file()
    assert file_ports(m) == kept
    if not kept:
        assert doc["proxy_lists"] == []          # the user's emptied list: [], not null
    assert sorted(s["port"] for s in doc["browser_type"]["chrome"] or []) == [p for p in kept if p == a]
    assert sorted(s["port"] for s in doc["browser_type"]["edge"] or []) == [p for p in kept if p == b]

    calls_before = len(account_service.calls)
    m2 = start_manager(data=None, env=account_service.env())
    m2.wait_api()
    assert ports_of(listing(m2, userName="alice", session="S1")) == kept
    # The file and the push agree, and nothing was fetched back from the account.
    new_pushes = wait_for(lambda: [f for p, f in account_service.calls[calls_before:]
                                   if p == "/proxy_manage/set_config"], what="a push after the restart")
    assert all(pushed_ports(f) == kept for f in new_pushes)
    assert all(p != "/proxy_manage/get_config" for p, _ in account_service.calls[calls_before:])
    assert file_ports(m2) == kept


def test_account_switch_does_not_bring_deleted_ports_back(start_manager, account_service, upstream, home):
    a, b = free_port_pair(), free_port_pair()
    account_service.documents["proxy_lists"] = {str(a): port_record(a, upstream)}
    data_dir = home / "Documents" / "VeldaManageProxy"
    data_dir.mkdir(parents=True)
    (data_dir / "data_bob.json").write_text(json.dumps({"default": {"account_id": "bob"},
                                                        "proxy_lists": [port_record(b, upstream)]}))
    m = start_manager(data={"default": {"account_id": "alice", "session": "S-a"},
                            "proxy_lists": [port_record(a, upstream)]}, env=account_service.env())
    m.wait_api()
    assert ports_of(listing(m, userName="alice", session="S-a")) == [a]
    m.api("/api/delete_port", {"port": str(a)})
    # A -> B -> A at once, before any pass has pushed the deletion.
    assert ports_of(listing(m, userName="bob", session="S-b")) == [b]
    assert json.loads((data_dir / "data_alice.json").read_text())["proxy_lists"] == []
    fetched = len(account_service.fetches())
    assert listing(m, userName="alice", session="S-a2") == []
    assert len(account_service.fetches()) == fetched            # no fetch of alice's old list
    account_service.wait_push(lambda f: f["session"] == "S-a2" and f["proxy_lists"] == "{}")
    assert m.stop() == 0
    assert m.data_file()["proxy_lists"] == []


# ---- 4. A closed port never carries traffic ------------------------------------------------

@pytest.mark.windows
def test_closed_ports_stay_closed_across_copies_restarts_and_fetches(start_manager, account_service, upstream, target):
    closed, open_ = free_port_pair(), free_port_pair()
    m = start_manager(data={"proxy_lists": [port_record(closed, upstream, port_status=1),
                                            port_record(open_, upstream)]})
    m.wait_api()
    m.wait_ports([closed, open_])
    rows = {r["port"]: r for r in listing(m)}
    assert (rows[closed]["port_status"], relays(closed, target)) == (1, False)
    assert (rows[open_]["port_status"], relays(open_, target)) == (0, True)
    copy = m.api("/api/copy_port", {"port": str(closed)})["data"]["port"]
    wait_port(copy)
    assert m.api("/api/config_detail", {"port": str(copy)})["data"]["port_status"] == 1
    assert not relays(copy, target)
    # Close all: every status shows closed, as the traffic is.
    m.api("/api/close_all_port")
    assert {r["port"]: r["port_status"] for r in listing(m)} == {closed: 1, open_: 1, copy: 1}
    assert not relays(open_, target)
    m.api("/api/open_port", {"port": str(open_)})
    assert m.stop() == 0

    m2 = start_manager(data=None)
    m2.wait_api()
    m2.wait_ports([closed, open_, copy])
    for port, status, carries in ((closed, 1, False), (copy, 1, False), (open_, 0, True)):
        assert m2.api("/api/config_detail", {"port": str(port)})["data"]["port_status"] == status
        assert relays(port, target) == carries, port
    m2.api("/api/open_port", {"port": str(closed)})
    assert relays(closed, target)
    m2.stop()

    # Ports fetched from the account keep their status too.
    fetched_closed, fetched_open = free_port_pair(), free_port_pair()
    account_service.documents["proxy_lists"] = {
        str(fetched_closed): port_record(fetched_closed, upstream, port_status=1),
        str(fetched_open): port_record(fetched_open, upstream)}
    m3 = start_manager(env=account_service.env(), home_dir=m.home / "fresh")
    m3.wait_api()
    rows = {r["port"]: r for r in listing(m3, userName="carol", session="S-c")}
    assert rows[fetched_closed]["port_status"] == 1
    m3.wait_ports([fetched_closed, fetched_open])
    assert (relays(fetched_closed, target), relays(fetched_open, target)) == (False, True)


# ---- 3. The configuration view and download are built from the live stores -----------------

def test_configuration_view_and_download_show_the_live_ports(start_manager, upstream):
    kept = free_port_pair()
    m = start_manager(data={"proxy_lists": [port_record(kept, upstream, name="kept")]})
    m.wait_api()
    made = m.api("/api/set_port", {"username": upstream.user, "password": "made-pw", "server": upstream.server,
                                   "name": "made"})["data"]["port"]
    m.api("/api/setting/setting", {"port": str(kept), "name": "renamed"})
    view = m.api("/api/config")["data"]
    assert [(r["port"], r["name"]) for r in view["proxy_lists"]] == sorted([(kept, "renamed"), (made, "made")])
    assert [s["port"] for s in view["browser_type"]["chrome"]] == [made]
    import urllib.request
    with urllib.request.urlopen(f"http://127.0.0.1:{m.api_port}/api/config/download", timeout=30) as r:
        raw = r.read()
    doc = json.loads(raw)
    assert raw.startswith(b'{\n  "default": {')
    # A backup: the passwords in clear.
    assert {r["port"]: r["password"] for r in doc["proxy_lists"]} == {kept: upstream.password, made: "made-pw"}
    m.api("/api/delete_port", {"port": str(kept)})
    m.api("/api/delete_port", {"port": str(made)})
    assert m.api("/api/config")["data"]["proxy_lists"] == []


# ---- 2. A password saved under another key --------------------------------------------------

def test_secrets_saved_under_another_key_are_kept_and_never_used(start_manager, account_service, upstream, target,
                                                                  home):
    port = free_port_pair()
    first = start_manager(data={"default": {"account_id": "alice", "session": "S-old"},
                                "proxy_lists": [port_record(port, upstream)]})
    first.wait_api()
    wait_for(lambda: upstream.password not in (first.data_dir / "data.json").read_text(), what="protected")
    assert first.stop() == 0
    stored = json.loads((first.data_dir / "data.json").read_text())
    old_password = stored["proxy_lists"][0]["password"]
    old_session = stored["default"]["session"]

    # The same data folder with another key file (a new machine, a deleted ~/.config).
    other = home / "other-config"
    m = start_manager(data=None, env=dict(account_service.env(), XDG_CONFIG_HOME=str(other)))
    m.wait_api()
    key_file = other / "vostek-proxy-manager" / "secret.key"
    m.wait_stdout(f"2 saved secret(s) cannot be read with the key file {key_file}")
    # Signed out, and the port shows that its password must be entered again.
    assert m.api("/api/config")["data"]["default"]["session"] == ""
    row = listing(m)[0]
    assert (row["port"], row["password"], row["password_unreadable"]) == (port, "", True)
    # The port refuses with a clear message instead of sending the stored text upstream.
    m.wait_ports([port])
    answer = through_http_proxy(port, target)
    assert "password cannot be read" in answer and "target GET" not in answer
    assert not relays(port, target)
    # A pass rewrites the file: the stored values are kept byte for byte; nothing is pushed.
    before = (m.data_dir / "data.json").stat().st_mtime_ns
    wait_for(lambda: (m.data_dir / "data.json").stat().st_mtime_ns != before, what="a save pass")
    doc = m.data_file()
    assert (doc["proxy_lists"][0]["password"], doc["default"]["session"]) == (old_password, old_session)
    m.wait_stdout("The port list is not sent to the account service")
    # Signing in again replaces the session; the password still holds pushes back.
    listing(m, userName="alice", session="S-new")
    assert m.api("/api/config")["data"]["default"]["session"] == "S-new"
    assert account_service.pushes() == []
    # Entering the password again makes the port work and the list go out.
    reply = m.api("/api/set_port", {"port": str(port), "username": upstream.user, "password": upstream.password,
                                    "server": upstream.server, "session": "S-new"})
    assert reply["data"]["port"] == port
    assert relays(port, target)
    f = account_service.wait_push(lambda f: f["session"] == "S-new")
    assert json.loads(f["proxy_lists"])[str(port)]["password"] == upstream.password
    assert m.stop() == 0
    assert m.data_file()["proxy_lists"][0]["password"] not in (old_password, upstream.password)


# ---- 5. Strays in a data file ---------------------------------------------------------------

def test_browser_settings_without_a_port_are_dropped_at_load(start_manager):
    port = free_port_pair()
    m = start_manager(data={"proxy_lists": [port_record(port)],
                            "browser_type": {"chrome": [{"port": 10001, "browser": "chrome"},
                                                        {"port": port, "browser": "chrome", "mode": "HTTP"}],
                                             "edge": [{"port": 0, "browser": "edge"}]}})
    m.wait_api()
    view = m.api("/api/config")["data"]
    assert [s["port"] for s in view["browser_type"]["chrome"]] == [port]
    assert view["browser_type"]["edge"] is None
    assert m.stop() == 0
    assert [s["port"] for s in m.data_file()["browser_type"]["chrome"]] == [port]


# ---- 7. A second start ----------------------------------------------------------------------

def test_second_start_opens_the_running_managers_page(start_manager, home):
    first = start_manager()
    first.wait_api()
    bindir = home / "bin"
    bindir.mkdir()
    opened = home / "opened.txt"
    (bindir / "xdg-open").write_text(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{opened}"\n')
    (bindir / "xdg-open").chmod(0o755)
    # A proxy in the environment (as on a desktop behind one) is not asked for this machine's
    # own address: nothing listens at port 9.
    second = start_manager(args=["-api_port", str(first.api_port)],
                           env={"VOSTEK_OPEN_BROWSER": "1", "PATH": f"{bindir}:{os.environ['PATH']}",
                                "DISPLAY": "", "WAYLAND_DISPLAY": "", "http_proxy": "http://127.0.0.1:9",
                                "no_proxy": ""})
    assert second.proc.wait(timeout=scaled(20)) == 0
    assert opened.read_text() == f"http://127.0.0.1:{first.api_port}/\n"
    assert "already runs" in second.stdout()
    # It stopped before the tray, the ports or the banner.
    assert "Started Run" not in second.stdout() and "No display" not in second.stdout()
    assert first.proc.poll() is None
