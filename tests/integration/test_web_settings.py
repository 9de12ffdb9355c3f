"""Per-port settings, general settings, the column choice, the lookup lists and the configuration
document, through the API as the interface calls it."""
import base64
import json
import shutil

import pytest

from conftest import REPO, http_raw


@pytest.fixture
def manager(start_manager):
    m = start_manager()
    m.wait_api()
    return m


def new_port(m, name="p"):
    return m.api("/api/set_port", {"username": "alice-zone-x", "password": "pw", "server": "127.0.0.1:1",
                                   "name": name})["data"]["port"]


def test_rules(manager):
    port = str(new_port(manager))
    assert manager.api("/api/info/rules", {"port": port})["data"] == {"bandwidth": {}, "test_url": "https://ipinfo.io/json"}
    pattern = "^https?://(www\\.)?example\\.com/.*&x=<1>"
    manager.api("/api/setting/rules", {"port": port, "action": "bandwidth", "action_type": "url",
                                       "trigger_type": "t", "value": pattern})
    rules = manager.api("/api/info/rules", {"port": port})["data"]
    assert rules["bandwidth"] == {"action": "bandwidth", "action_type": "url", "trigger_type": "t",
                                  "value": pattern, "regular": pattern}
    stored = manager.api("/api/config_detail", {"port": port})["data"]["rules"]["bandwidth"]
    assert base64.b64decode(stored["value"]).decode() == pattern
    # Not a valid pattern: the value is kept, the pattern is empty. A second rule replaces the first.
    manager.api("/api/setting/rules", {"port": port, "action": "block", "action_type": "url", "value": "(unclosed"})
    rules = manager.api("/api/info/rules", {"port": port})["data"]
    assert list(rules) == ["block", "test_url"]
    assert rules["block"] == {"action": "block", "action_type": "url", "value": "(unclosed"}
    # A port without a record: refused, nothing created.
    assert manager.api("/api/setting/rules", {"port": "1", "action": "a", "value": "x"}) == \
        {"code": -1, "data": {}, "msg": "No such port: make the port first"}
    assert manager.api("/api/config_detail", {"port": "1"})["data"]["port"] == 0
    for bad in ({}, {"port": ""}, {"port": "0"}):
        assert manager.api("/api/info/rules", bad)["msg"] == "Port Empty"
        assert manager.api("/api/setting/rules", bad)["msg"] == "Port Empty"


def test_name_and_access_lists(manager):
    port = new_port(manager, "before")
    p = str(port)
    reply = manager.api("/api/setting/setting", {
        "port": p, "name": "  Shop  ", "ip_enable": "yes", "domain_enable": "T", "ip_mode": "2", "domain_mode": "x",
        "ip_whites": ",10.0.0.1,,10.0.0.2,", "ip_blacks": " 1.1.1.1 ", "domains_whites": "a.com, b.com",
        "domains_blacks": ""})
    assert reply == {"code": 0, "data": {}, "msg": "OK"}
    got = manager.api("/api/info/setting", {"port": p})["data"]
    assert got == {"port": port, "name": "Shop", "host": got["host"], "ip_enable": False, "domain_enable": True,
                   "ip_mode": 1, "domain_mode": 0, "ip_white": ["10.0.0.1", "", "10.0.0.2"], "ip_black": ["1.1.1.1"],
                   "domain_white": ["a.com", " b.com"], "domain_black": []}
    bw = manager.api("/api/config_detail", {"port": p})["data"]["black_white"]
    assert (bw["ip_mode"], bw["ip_white"]) == (2, ",10.0.0.1,,10.0.0.2,")
    # Every field is written each time: without a name the name is cleared.
    manager.api("/api/setting/setting", {"port": p, "ip_enable": "TRUE"})
    got = manager.api("/api/info/setting", {"port": p})["data"]
    assert (got["name"], got["ip_enable"], got["ip_mode"], got["ip_white"]) == ("", True, 0, [])
    assert manager.api("/api/setting/setting", {"port": "1", "name": "x"}) == {"code": -1, "data": {}, "msg": "ERROR"}
    empty = manager.api("/api/info/setting", {"port": "1"})["data"]
    assert (empty["port"], empty["ip_mode"], empty["ip_white"]) == (1, 1, [])


def test_browser_settings(manager):
    port = new_port(manager)
    p = str(port)
    manager.api("/api/setting/chrome", {"port": p, "browser": "edge", "browser_address": "C:%5CProgram%20Files%5Cedge.exe",
                                        "browser_cache_address": "%zz", "incognito": "1", "close_other": "abc",
                                        "header": " UA/1 ", "language": "fr-FR", "mode": "HTTP"})
    edge = manager.api("/api/info/chrome", {"port": p})["data"]          # no browser: Edge
    assert edge == {"port": port, "browser": "edge", "browser_address": "C:\\Program Files\\edge.exe",
                    "browser_cache_address": "", "incognito": 1, "close_other": 0, "header": "UA/1",
                    "language": "fr-FR", "mode": "HTTP"}
    chrome = manager.api("/api/info/chrome", {"port": p, "browser": "chrome"})["data"]
    assert chrome["mode"] == "SOCKS5"                                     # the default of a new port
    assert manager.api("/api/config_detail", {"port": p})["data"]["edge_setting"] == 1
    manager.api("/api/setting/chrome", {"port": p, "browser": "chrome", "mode": "HTTP", "browser_address": "a+b"})
    chrome = manager.api("/api/info/chrome", {"port": p, "browser": "chrome"})["data"]
    assert (chrome["mode"], chrome["browser_address"], chrome["language"]) == ("HTTP", "a b", "")
    # The list shows the Chrome mode as the port's browser proxy mode.
    row = manager.api("/api/account_list")["data"]["list"][0]
    assert row["ext_proxies"] == "HTTP"
    assert manager.api("/api/info/chrome", {"port": "0"})["msg"] == "Port Empty"
    assert manager.api("/api/info/chrome", {"port": "5", "browser": "chrome"})["data"]["port"] == 0
    # Settings for ports without a record (none given, a number, a deleted port) are refused and
    # nothing is stored: they would be pushed and saved for ever.
    manager.api("/api/delete_port", {"port": p})
    for fields in ({"browser": "edge"}, {"port": "5", "browser": "chrome"}, {"port": p, "browser": "chrome"}):
        assert manager.api("/api/setting/chrome", fields) == {"code": -1, "data": {}, "msg": "No such port: make the port first"}
    assert manager.api("/api/open", {"port": "10001"})["msg"] == "No such port: make the port first"
    assert manager.api("/api/open", method="GET")["msg"] == "No such port: make the port first"
    for port_text in ("5", "10001", p):
        for browser in ("chrome", "edge"):
            assert manager.api("/api/info/chrome", {"port": port_text, "browser": browser})["data"]["port"] == 0


def test_general_whitelists_and_columns(manager):
    # Without a choice of their own the ports accept this computer only, until a client list is set.
    assert manager.api("/api/info/general")["data"] == {"whitelists": [""], "proxy_whitelists": [""],
                                                      "accept_clients": "this_computer", "accept_clients_chosen": False}
    manager.api("/api/setting/general", {"whitelists": "  10.0.0.1, 10.0.0.2  ", "proxy_whitelists": "127.0.0.1"})
    assert manager.api("/api/info/general")["data"] == {"whitelists": ["10.0.0.1", " 10.0.0.2"],
                                                      "proxy_whitelists": ["127.0.0.1"],
                                                      "accept_clients": "local_network", "accept_clients_chosen": False}
    # With no choice stored, the settings show as chosen exactly the columns the table shows.
    cols = manager.api("/api/info/columns")["data"]
    assert cols["columns_id"] == [1, 2, 3, 4, 5, 6]
    assert [c["id"] for c in manager.api("/api/account_list")["data"]["columns"]] == cols["columns_id"]
    listed = cols["columns_list"]
    assert [c["id"] for c in listed] == sorted(c["id"] for c in listed) and len(listed) >= 6
    assert all(c["show"] == 1 for c in listed if c["id"] <= 6)
    fr = {c["id"]: c["name"] for c in manager.api("/api/info/columns", {"lang": "fr"})["data"]["columns_list"]}
    assert fr[1] == "Nom"
    assert all(c["name"] == "" for c in manager.api("/api/info/columns", {"lang": "de"})["data"]["columns_list"])
    # Unknown and non-numeric ids are dropped; the choice shapes the port list's columns.
    manager.api("/api/setting/columns", {"columns_id": "3,abc,99,2,3"})
    assert manager.api("/api/info/columns")["data"]["columns_id"] == [2, 3]
    new_port(manager)
    columns = manager.api("/api/account_list", {"lang": "fr"})["data"]["columns"]
    assert [c["id"] for c in columns] == [2, 3] and columns[0] == {"id": 2, "title": "Port", "dataIndex": "port"}
    manager.api("/api/setting/columns", {})
    assert manager.api("/api/info/columns")["data"]["columns_id"] == [1, 2, 3, 4, 5, 6]
    columns = manager.api("/api/account_list", {"lang": "xx"})["data"]["columns"]
    assert [c["id"] for c in columns] == [1, 2, 3, 4, 5, 6] and columns[0]["title"] == "Name"


def test_lookup_lists(manager, start_manager, tmp_path):
    zones = manager.api("/api/get_timezone")["data"]
    agents = manager.api("/api/user_agent")["data"]
    langs = manager.api("/api/get_language")["data"]
    for lst, keys in ((zones, ["code", "name"]), (agents, ["code", "name"]), (langs, ["code", "name", "sort"])):
        assert lst and all(list(e) == keys for e in lst)
    assert [e["sort"] for e in langs] == sorted((e["sort"] for e in langs), reverse=True)
    assert any("Mozilla/5.0" in e["code"] for e in agents)
    # Files are read at every request: a resource folder without them answers empty lists.
    site = tmp_path / "site"
    (site / "config").mkdir(parents=True)
    shutil.copy(REPO / "config" / "init.json", site / "config")
    (site / "config" / "language.json").write_text(json.dumps(
        [{"code": "a", "name": "A", "sort": 1}, {"code": "c", "name": "C", "sort": 3}, {"code": "b", "name": "B", "sort": 2}]))
    (site / "config" / "user_agent.json").write_text('{"not": "a list"}')
    other = start_manager(env={"VOSTEK_RESOURCE_DIR": str(site)}, home_dir=tmp_path / "home2")
    other.wait_api()
    assert other.api("/api/get_timezone") == {"code": 0, "data": [], "msg": "OK"}
    assert other.api("/api/user_agent")["data"] == []
    assert [e["code"] for e in other.api("/api/get_language")["data"]] == ["c", "b", "a"]
    (site / "config" / "timezone.json").write_text('[{"code":"UTC","name":"UTC"}]')
    assert other.api("/api/get_timezone")["data"] == [{"code": "UTC", "name": "UTC"}]


def test_configuration_document_and_download(manager):
    manager.api("/api/setting/general", {"whitelists": "1.2.3.4"})
    port = new_port(manager)
    doc = manager.api("/api/config")["data"]
    assert list(doc) == ["default", "columns", "proxy_lists", "browser_type"]
    assert doc["default"]["whites"]["whitelists"] == "1.2.3.4"
    assert [r["port"] for r in doc["proxy_lists"]] == [port]     # the live list, not the file's
    for method in ("GET", "POST"):
        st, headers, body = http_raw(manager.api_port, method, "/api/config/download")
        assert st == 200
        assert headers["content-disposition"] == "attachment; filename=proxy_data.json"
        assert headers["content-type"] == "application/json"
        text = body.decode()
        assert text.startswith('{\n  "default": {\n    "version": ')
        assert json.loads(text) == doc
