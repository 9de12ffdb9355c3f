"""Work on many ports at once through the API, as the ports page does it: a pasted list or our own
CSV export made into ports, copies of a port, fresh sessions. The ports made carry real requests
through real upstreams (microsocks with a login; for the user names, a small SOCKS5 upstream that
records the login it is given)."""
import csv
import io
import json
import re
import resource
import socket
import subprocess
import time
import urllib.parse
import urllib.request

import pytest

from conftest import (DuplexUpstream, Upstream, free_port, free_port_pair, listening, listening_ports, scaled, wait_for,
                      wait_port)
from proxy_clients import read_answer, recv_exact


@pytest.fixture
def manager(start_manager):
    m = start_manager()
    m.wait_api()
    return m


@pytest.fixture
def recorder():
    """A SOCKS5 upstream that takes any login and remembers each user name, in the order given."""
    r = DuplexUpstream(user=None)
    yield r
    r.stop()


def curl_through(port, target, timeout=15):
    r = subprocess.run(["curl", "-s", "-m", str(scaled(timeout)), "-x", f"socks5h://127.0.0.1:{port}",
                        f"http://127.0.0.1:{target.port}/through-{port}"], capture_output=True, text=True)
    return r.stdout


def carries(port, target):
    wait_port(port)
    return curl_through(port, target) == f"target GET /through-{port} host=127.0.0.1:{target.port}"


def post_list(m, path, text, **fields):
    """Sends the list as the page sends a chosen file: its bytes as the body, the fields in the query."""
    query = urllib.parse.urlencode(fields)
    req = urllib.request.Request(f"http://127.0.0.1:{m.api_port}{path}?{query}", data=text, method="POST",
                                 headers={"Content-Type": "text/plain"})
    with urllib.request.urlopen(req, timeout=scaled(60)) as r:
        return json.loads(r.read())


def ports(m):
    return sorted(r["port"] for r in m.api("/api/account_list")["data"]["list"])


def detail(m, port):
    return m.api("/api/config_detail", {"port": str(port)})["data"]


def make(m, server, username, password, **fields):
    env = m.api("/api/set_port", dict(username=username, password=password, server=server, **fields))
    assert env["code"] == 0, env
    return env["data"]["port"]


def test_a_pasted_list_is_previewed_then_made_whole_and_each_port_carries_traffic(manager, target):
    # Three upstreams, each with another login; one password holds ":" "@" "#" and non-ASCII.
    ups = [Upstream(user="imp-ü", password="p:a@s#s 密"), Upstream(user="bob", password="b@d:pw#1"),
           Upstream(user="carol", password="c3")]
    try:
        known = make(manager, ups[2].server, "carol", "c3", port=str(free_port_pair()))
        start = free_port_pair()
        q = urllib.parse.quote
        text = "\r\n".join([
            "# this week's list",
            f"127.0.0.1:{ups[0].port}:{ups[0].user}:{ups[0].password}",
            "",
            f"{q(ups[1].user)}:{q(ups[1].password, safe='')}@127.0.0.1:{ups[1].port}",
            f"socks5://{ups[0].user}:{q(ups[0].password, safe='')}@localhost:{ups[0].port}",
            f"127.0.0.1:{ups[0].port}:{ups[0].user}:{ups[0].password}",
            f"127.0.0.1:{ups[2].port}:carol:c3",
            "socks5://u:p%zz@127.0.0.1:1080",
            "http://u:p@127.0.0.1:8080",
            "just words",
        ]) + "\r\n"
        preview = manager.api("/api/import/preview", {"text": text, "start": str(start)})
        assert preview["code"] == 0, preview
        d = preview["data"]
        assert (d["lines"], d["accepted"], d["rejected"], d["skipped"]) == (10, 3, 5, 2)
        assert [(p["line"], p["username"], p["password"]) for p in d["ports"]] == [
            (2, ups[0].user, ups[0].password), (4, "bob", "b@d:pw#1"), (5, ups[0].user, ups[0].password)]
        assert d["ports"][0]["port"] >= start and d["ports"][0]["server"] == f"127.0.0.1:{ups[0].port}"
        # Named by their user names, which tell apart ports on one upstream; shown before making.
        assert [p["name"] for p in d["ports"]] == [ups[0].user, "bob", ups[0].user]
        reasons = {r["line"]: r["reason"] for r in d["rejects"]}
        assert reasons[6] == "The same server, user name and password as line 2"
        assert reasons[7] == f"Already on port {known} (the same server, user name and password)"
        assert "%25" in reasons[8] and "SOCKS5" in reasons[9] and reasons[10].startswith("Not a proxy line")
        # A preview makes nothing.
        assert ports(manager) == [known]

        # A preview that no longer holds makes nothing either.
        stale = manager.api("/api/import/apply", {"text": text, "start": str(start), "expect": "4"})
        assert stale["code"] == -1 and "preview it again" in stale["msg"]
        assert ports(manager) == [known]

        made = manager.api("/api/import/apply", {"text": text, "start": str(start), "expect": "3"})
        assert made["code"] == 0, made
        new = [p["port"] for p in made["data"]["ports"]]
        assert sorted(ports(manager)) == sorted([known] + new)
        assert min(new) >= start and len(set(new)) == 3
        # Each new port relays through its own upstream with its login byte for byte (the one on
        # "localhost" too, which names the same upstream another way).
        for port, up in zip(new, [ups[0], ups[1], ups[0]]):
            assert carries(port, target), port
            rec = detail(manager, port)
            assert (rec["name"], rec["username"], rec["password"]) == (up.user, up.user, up.password)
            assert rec["http_port"] not in new and rec["http_port"] != port
        # The same list again: every line is now a port already, and nothing is made twice.
        again = manager.api("/api/import/apply", {"text": text, "start": str(start)})
        assert again["code"] == -1 and again["data"]["accepted"] == 0
        assert {r["line"] for r in again["data"]["rejects"] if r["reason"].startswith("Already on port")} == {2, 4, 5, 6, 7}
        assert len(ports(manager)) == 4
    finally:
        for u in ups:
            u.stop()


def test_our_csv_export_imports_into_another_manager_with_its_ports_names_and_logins(start_manager, target):
    up = Upstream(user="csv-user", password='pw,with "quote"')
    try:
        a = start_manager()
        a.wait_api()
        p1, p2 = free_port_pair(), free_port_pair()
        make(a, up.server, up.user, up.password, port=str(p1), name="shop, main")
        make(a, f"localhost:{up.port}", up.user, up.password, port=str(p2), name="")
        req = urllib.request.Request(f"http://127.0.0.1:{a.api_port}/api/account_list/download", data=b"", method="POST")
        with urllib.request.urlopen(req, timeout=scaled(30)) as r:
            csv_bytes = r.read()
        assert csv_bytes.startswith(b"\xef\xbb\xbf")
        a.stop()

        b = start_manager(home_dir=a.home / "second")
        b.wait_api()
        made = post_list(b, "/api/import/apply", csv_bytes)
        assert made["code"] == 0, made
        assert (made["data"]["accepted"], made["data"]["rejected"], made["data"]["skipped"]) == (2, 0, 1)
        assert ports(b) == sorted([p1, p2])
        first, second = detail(b, p1), detail(b, p2)
        assert (first["name"], first["username"], first["password"], first["server"]) == (
            "shop, main", up.user, up.password, up.server)
        # An empty name is exported as port - 9999, a stand-in for no name: it comes back as the
        # line's user name, like any imported port without a name.
        assert second["name"] == up.user and second["server"] == f"localhost:{up.port}"
        assert carries(p1, target)
    finally:
        up.stop()


def test_a_50000_line_paste_is_judged_whole_and_answered_in_bounded_rows(manager):
    lines = []
    for i in range(50000):
        kind = i % 20
        if kind == 0:
            lines.append("# group %d" % i)
        elif kind == 1:
            lines.append("")
        elif kind == 2:
            lines.append("garbage line %d" % i)
        elif kind == 3:
            lines.append("h:1:dup:p")
        else:
            lines.append(f"h{i % 7}.example:1080:user-{i}:p@ss:{i}#é")
    text = "\r\n".join(lines)
    raw = urllib.request.urlopen(urllib.request.Request(
        f"http://127.0.0.1:{manager.api_port}/api/import/preview", data=urllib.parse.urlencode({"text": text}).encode(),
        headers={"Content-Type": "application/x-www-form-urlencoded"}), timeout=scaled(120)).read()
    d = json.loads(raw)["data"]
    assert d["lines"] == 50000
    assert d["skipped"] == 5000
    assert d["accepted"] == 2000
    assert d["rejected"] == 50000 - 5000 - 2000
    assert len(d["ports"]) == 500 and len(d["rejects"]) == 500
    why = {r["reason"].split(":")[0] for r in d["rejects"]}
    assert any(w.startswith("Not a proxy line") for w in why)
    assert any(w.startswith("The same server, user name and password") for w in why)
    # Nothing was made, and the answer stays small whatever the paste.
    assert ports(manager) == []
    assert len(raw) < 400_000


@pytest.mark.windows
def test_multiply_makes_n_copies_on_free_ports_that_carry_traffic(manager, upstream, target):
    source = make(manager, upstream.server, upstream.user, upstream.password, name="shop", cate="2",
                  port=str(free_port_pair()))
    env = manager.api("/api/port/multiply", {"port": str(source), "count": "3"})
    assert env["code"] == 0, env
    copies = env["data"]["ports"]
    assert len(copies) == 3 and len(set(copies)) == 3 and source not in copies
    assert copies == sorted(copies)
    assert [detail(manager, p)["name"] for p in copies] == ["shop_copy_1", "shop_copy_2", "shop_copy_3"]
    http = {detail(manager, p)["http_port"] for p in copies + [source]}
    assert len(http) == 4 and not http & set(copies + [source])
    # A port without a session: the copies log in as the source does.
    assert all(detail(manager, p)["username"] == upstream.user for p in copies)
    for p in copies:
        assert carries(p, target), p
    for count in ("0", "501", "2.5", "many", ""):
        bad = manager.api("/api/port/multiply", {"port": str(source), "count": count})
        assert (bad["code"], bad["msg"]) == (-1, "The number of copies must be a whole number from 1 to 500"), count
    assert manager.api("/api/port/multiply", {"port": "1", "count": "2"})["code"] == -1
    assert len(ports(manager)) == 4


def test_copies_of_a_sticky_port_each_log_in_with_their_own_session(manager, recorder, target):
    source = make(manager, recorder.server, "acct-zone-res-session-orig", "pw", cate="1", minute="10",
                  port=str(free_port_pair()))
    copies = manager.api("/api/port/multiply", {"port": str(source), "count": "3"})["data"]["ports"]
    names = [detail(manager, p)["username"] for p in copies]
    assert len(set(names)) == 3 and "acct-zone-res-session-orig" not in names
    for name, p in zip(names, copies):
        assert name.startswith("acct-zone-res-session-") and name.count("-") == 4
        assert detail(manager, p)["sessid"] == name.rsplit("-", 1)[1]
        assert carries(p, target)
    assert recorder.users == names


def test_copies_start_with_zero_counters_and_add_no_session_to_a_user_name_without_one(manager, upstream, target):
    # "Sticky" with minutes, but the upstream's user name carries no session: a session added to
    # it would be refused by the upstream.
    source = make(manager, upstream.server, upstream.user, upstream.password, name="shop", cate="1", minute="10",
                  port=str(free_port_pair()))
    assert carries(source, target)
    wait_for(lambda: detail(manager, source)["connect_flows"] > 0, what="the source's counters")
    copy = manager.api("/api/copy_port", {"port": str(source)})["data"]["port"]
    copies = manager.api("/api/port/multiply", {"port": str(source), "count": "2"})["data"]["ports"]
    listed = {r["port"]: r for r in manager.api("/api/account_list")["data"]["list"]}
    for p in [copy] + copies:
        rec = detail(manager, p)
        assert (rec["connect_num"], rec["connect_success"], rec["connect_flows"]) == (0, 0, 0), p
        assert listed[p]["connect_num"] == 0, listed[p]
        assert rec["username"] == upstream.user and rec["sess_time"] == "10", rec
        assert carries(p, target), p
    assert detail(manager, source)["connect_flows"] > 0


def test_a_fresh_session_changes_the_user_name_the_upstream_sees(manager, recorder, target):
    port = make(manager, recorder.server, "acct-zone-res-session-first-sessTime-10", "pw", port=str(free_port_pair()))
    assert carries(port, target)
    env = manager.api("/api/port/new_session", {"port": str(port)})
    assert env["code"] == 0, env
    renewed = env["data"]["username"]
    assert renewed == f"acct-zone-res-session-{env['data']['sessid']}-sessTime-10"
    assert carries(port, target)
    assert recorder.users == ["acct-zone-res-session-first-sessTime-10", renewed]
    rec = detail(manager, port)
    assert (rec["username"], rec["sessid"], rec["user"]) == (renewed, env["data"]["sessid"], "acct")
    # A port that rotates by itself has no session to renew, and says what to give it.
    rotating = make(manager, recorder.server, "acct-zone-res", "pw", cate="2", port=str(free_port_pair()))
    refused = manager.api("/api/port/new_session", {"port": str(rotating)})
    assert refused["code"] == -1 and "has no session to renew" in refused["msg"]
    assert detail(manager, rotating)["username"] == "acct-zone-res"
    assert manager.api("/api/port/new_session", {"port": "0"})["msg"] == "Port Empty"


def test_a_fresh_session_is_not_carried_by_a_connection_of_the_old_one(manager, recorder, target):
    port = make(manager, recorder.server, "acct-zone-res-session-first", "pw", port=str(free_port_pair()))
    wait_port(port)
    get = f"GET http://127.0.0.1:{target.port}/kept HTTP/1.1\r\nHost: 127.0.0.1:{target.port}\r\n\r\n".encode()
    answer = f"target GET /kept host=127.0.0.1:{target.port}".encode()
    plain = socket.create_connection(("127.0.0.1", port), timeout=scaled(10))
    tunnel = socket.create_connection(("127.0.0.1", port), timeout=scaled(10))
    try:
        plain.sendall(get)
        assert read_answer(plain)[1] == answer
        tunnel.sendall(f"CONNECT 127.0.0.1:{target.port} HTTP/1.1\r\n\r\n".encode())
        assert recv_exact(tunnel, 39) == b"HTTP/1.1 200 Connection established\r\n\r\n"
        renewed = manager.api("/api/port/new_session", {"port": str(port)})["data"]["username"]
        # The next request on the kept client connection logs in with the new session...
        plain.sendall(get)
        assert read_answer(plain)[1] == answer
        assert recorder.users == ["acct-zone-res-session-first"] * 2 + [renewed]
        # ...while a tunnel opened before goes on as it was.
        tunnel.sendall(get.replace(f"http://127.0.0.1:{target.port}/".encode(), b"/"))
        assert read_answer(tunnel)[1] == answer
        assert len(recorder.users) == 3
    finally:
        plain.close()
        tunnel.close()


def test_a_session_schedule_is_kept_with_the_port_in_the_data_file(start_manager, home, recorder):
    port = free_port_pair()
    rec = {"port": port, "http_port": 0, "name": "s", "user": "acct", "username": "acct-session-a1",
           "password": "pw", "server": recorder.server, "black_white": {}, "port_status": 0}
    m = start_manager(data={"proxy_lists": [rec]})
    m.wait_api()
    for minutes in ("-1", "10081", "x", ""):
        bad = m.api("/api/port/session_schedule", {"port": str(port), "minutes": minutes})
        assert bad["code"] == -1 and "from 0 (off) to 10080" in bad["msg"], minutes
    env = m.api("/api/port/session_schedule", {"port": str(port), "minutes": "30"})
    assert env["code"] == 0 and env["data"]["minutes"] == 30
    assert detail(m, port)["session_refresh_minutes"] == 30
    saved = wait_for(lambda: [r for r in (m.data_file().get("proxy_lists") or [])
                              if r.get("session_refresh_minutes") == 30], "the schedule in the data file")
    assert saved[0]["username"] == "acct-session-a1"
    m.stop()
    # Kept across a start; 0 turns it off and the key leaves the record.
    m2 = start_manager(home_dir=home)
    m2.wait_api()
    assert detail(m2, port)["session_refresh_minutes"] == 30
    assert m2.api("/api/port/session_schedule", {"port": str(port), "minutes": "0"})["code"] == 0
    assert "session_refresh_minutes" not in detail(m2, port)


def logins(upstream, n):
    """n import lines on the upstream: the last with its real login, the others with logins of
    their own (ports that listen but whose upstream would refuse them)."""
    lines = [f"{upstream.server}:{upstream.user}-{i}:{upstream.password}" for i in range(n - 1)]
    return "\n".join(lines + [f"{upstream.server}:{upstream.user}:{upstream.password}"])


def real_port(m, upstream):
    return next(r["port"] for r in m.api("/api/account_list")["data"]["list"] if r["username"] == upstream.user)


def test_under_a_hard_open_file_limit_of_1024_changes_that_leave_too_few_descriptors_are_refused(
        start_manager, upstream, target):
    m = start_manager(launcher=["prlimit", "--nofile=1024:1024", "--"])
    m.wait_api()
    m.wait_stdout("The open-file limit is 1024")
    # 700 ports would need 1,400 listening sockets: refused whole, with the figures.
    refused = m.api("/api/import/apply", {"text": logins(upstream, 700)})
    assert refused["code"] == -1, refused
    assert "open-file limit of 1024" in refused["msg"] and "700 ports need" in refused["msg"], refused["msg"]
    assert m.api("/api/import/preview", {"text": logins(upstream, 700)})["msg"] == refused["msg"]
    fit = int(re.search(r"(\d+) ports fit", refused["msg"]).group(1))
    assert 100 < fit < 512 - 1
    assert ports(m) == []
    # As many as fit are made, and every one listens, the inspection ports too; the last one
    # carries traffic and is written to the use log.
    made = m.api("/api/import/apply", {"text": logins(upstream, fit)})
    assert made["code"] == 0 and made["data"]["accepted"] == fit, made["msg"]
    records = m.api("/api/account_list")["data"]["list"]
    wanted = {r["port"] for r in records} | {detail(m, r["port"])["http_port"] for r in records[:20]}
    wait_for(lambda: wanted <= listening_ports(), "every port listening")
    port = real_port(m, upstream)
    assert carries(port, target)
    m.wait_use_log(1)
    # Nothing more fits: a copy, copies and a new port are refused, with the reason.
    source = {"port": str(port)}
    for path, fields in (("/api/copy_port", source), ("/api/port/multiply", dict(source, count="3")),
                         ("/api/set_port", {"username": "u", "password": "p", "server": upstream.server})):
        env = m.api(path, fields)
        assert env["code"] == -1 and "open-file limit of 1024" in env["msg"], (path, env)
    assert len(ports(m)) == fit
    # A deleted port gives its descriptors back: then one copy fits.
    gone = next(r["port"] for r in records if r["port"] != port)
    m.api("/api/delete_port", {"port": str(gone)})
    copy = m.api("/api/copy_port", source)
    assert copy["code"] == 0, copy
    assert carries(copy["data"]["port"], target)
    assert "Too many open files" not in m.stdout()


def test_a_soft_open_file_limit_of_1024_is_raised_at_start_and_700_ports_all_serve(start_manager, upstream, target):
    # 65536 as the hard limit, or the most this test may set (raising a hard limit takes a privilege).
    hard = min(65536, resource.getrlimit(resource.RLIMIT_NOFILE)[1])
    m = start_manager(launcher=["prlimit", f"--nofile=1024:{hard}", "--"])
    m.wait_api()
    limits = open(f"/proc/{m.proc.pid}/limits").read()
    assert re.search(rf"Max open files\s+{hard}\s+{hard}", limits), limits
    made = m.api("/api/import/apply", {"text": logins(upstream, 700)})
    assert made["code"] == 0 and made["data"]["accepted"] == 700, made["msg"]
    records = m.api("/api/account_list")["data"]["list"]
    assert len(records) == 700
    wanted = {r["port"] for r in records}
    wait_for(lambda: wanted <= listening_ports(), "all 700 ports listening")
    assert carries(real_port(m, upstream), target)
    m.wait_use_log(1)
    out = m.stdout()
    assert "cannot listen" not in out and "Too many open files" not in out and "open-file limit" not in out


@pytest.mark.windows
def test_a_deleted_port_stops_listening_and_a_closed_one_keeps_listening(manager, upstream, target):
    kept, gone = (make(manager, upstream.server, upstream.user, upstream.password, port=str(free_port_pair()))
                  for _ in range(2))
    gone_http = detail(manager, gone)["http_port"]
    kept_http = detail(manager, kept)["http_port"]
    wait_for(lambda: {kept, gone, kept_http, gone_http} <= listening_ports(), "both ports listening")
    manager.api("/api/close_port", {"port": str(kept)})
    manager.api("/api/delete_port", {"port": str(gone)})
    wait_for(lambda: not listening(gone) and not listening(gone_http), "the deleted port's sockets closed")
    assert listening(kept) and listening(kept_http)
    # The number is free again: a new port takes it and serves.
    again = make(manager, upstream.server, upstream.user, upstream.password, port=str(gone))
    assert again == gone
    assert carries(gone, target)


def test_names_and_user_names_that_are_not_utf8_are_refused_at_input(manager, upstream):
    # The form's fields, as URL-encoded bytes: a Latin-1 "é" in the user name, then in the name.
    for fields, what in (({"username": "u%E9"}, "user name"), ({"username": "u", "name": "shop%FF"}, "name")):
        body = "&".join([f"{k}={v}" for k, v in fields.items()] + [f"password=p&server={upstream.server}"])
        req = urllib.request.Request(f"http://127.0.0.1:{manager.api_port}/api/set_port", data=body.encode(),
                                     headers={"Content-Type": "application/x-www-form-urlencoded"})
        with urllib.request.urlopen(req, timeout=scaled(30)) as r:
            env = json.loads(r.read())
        assert env["code"] == -1 and env["msg"].startswith(f"The {what} is not valid UTF-8"), env
    # A pasted list, as bytes: the line with the Latin-1 user name is rejected with the reason.
    text = f"{upstream.server}:u\xe9:p\n".encode("latin-1") + f"{upstream.server}:ü:p\n".encode()
    got = post_list(manager, "/api/import/apply", text)
    assert got["code"] == 0 and got["data"]["accepted"] == 1, got
    assert got["data"]["rejects"][0]["line"] == 1
    assert "user name is not valid UTF-8" in got["data"]["rejects"][0]["reason"]
    assert [detail(manager, p)["username"] for p in ports(manager)] == ["ü"]


def test_csv_export_guards_cells_a_spreadsheet_would_run_and_our_import_takes_them_back(start_manager):
    a = start_manager()
    a.wait_api()
    server = f"127.0.0.1:{free_port()}"
    names = ["=HYPERLINK(\"http://x\")", "+SUM(1)", "@cmd", "-x", "'quoted"]
    made = {make(a, server, f"-user-{i}", f"={i}", name=name, port=str(free_port_pair())): name
            for i, name in enumerate(names)}
    req = urllib.request.Request(f"http://127.0.0.1:{a.api_port}/api/account_list/download", data=b"", method="POST")
    with urllib.request.urlopen(req, timeout=scaled(30)) as r:
        csv_bytes = r.read()
    table = list(csv.reader(io.StringIO(csv_bytes[3:].decode())))[1:]
    assert sorted(row[0] for row in table) == sorted("'" + n for n in names)
    assert all(row[1].startswith("'-user-") and row[2].startswith("'=") for row in table)
    a.stop()
    b = start_manager(home_dir=a.home / "second")
    b.wait_api()
    got = post_list(b, "/api/import/apply", csv_bytes)
    assert got["code"] == 0 and got["data"]["accepted"] == len(names), got
    for port, name in made.items():
        rec = detail(b, port)
        assert rec["name"] == name and rec["username"].startswith("-user-") and rec["password"].startswith("=")


def test_a_list_of_quotes_opened_on_every_line_is_judged_line_by_line_and_the_lines_are_bounded(manager):
    header = "Internal name,Username,Password,Server,Port,Status\n"
    hostile = header + 'x"y,"\n' * 20000
    d = manager.api("/api/import/preview", {"text": hostile})["data"]
    assert (d["lines"], d["rejected"], d["skipped"]) == (20001, 20000, 1)
    assert [r["line"] for r in d["rejects"][:3]] == [2, 3, 4]
    too_many = manager.api("/api/import/preview", {"text": "h:1:u:p\n" * 100001})
    assert too_many["code"] == -1 and too_many["msg"] == "The list has more than 100000 lines: import it in parts"
