"""The use log read a page at a time over a generated log of 20,000 records: pages and cursors
across appends, clearing, trimming, damaged lines and outside edits; the streamed listing and
downloads; statistics kept as records arrive; the monitoring page's newest records; retention."""
import csv
import io
import json
import socket

import pytest

from conftest import (REPO, free_port_pair, port_record, proxy_data, refused_session, wait_for,
                      wait_port)

GENERATOR = REPO / "build" / "tools" / "make_use_log"
RECORDS = 20000
DAMAGED = 6


def generated_log(path, records=RECORDS, damaged=DAMAGED):
    import subprocess
    subprocess.run([str(GENERATOR), "--records", str(records), "--ports", "50", "--hosts", "500",
                    "--out", str(path), "--damaged", str(damaged)], check=True)


@pytest.fixture
def big(start_manager, home):
    """A manager with a port (for records it writes itself) over the generated log."""
    logs = home / "Documents" / "VeldaManageProxy" / "logs"
    logs.mkdir(parents=True)
    generated_log(logs / "use.log")
    port = free_port_pair()
    m = start_manager(data=proxy_data([port_record(port)]))
    m.wait_api()
    m.wait_ports([port])
    m.port = port
    wait_for(lambda: not m.api("/api/log/stats")["data"]["counting"], "the statistics counted", timeout=60)
    return m


def page(m, limit, before="", **filters):
    reply = m.api("/api/log/list", dict(filters, limit=limit, before=before))
    assert (reply["code"], reply["msg"]) == (0, "OK"), reply
    return reply["data"]


def walk(m, limit=700, **filters):
    """Every page from the newest on; a search may answer short pages (or none) and go on."""
    out, before = [], ""
    while True:
        d = page(m, limit, before, **filters)
        assert len(d["list"]) <= limit
        out += d["list"]
        if not d["next"]:
            return out
        before = d["next"]


def download(m, **fields):
    _, headers, body = m.api_raw("/api/log/download", fields)
    return headers, body


def test_pages_of_every_filter_are_the_download_in_pieces(big):
    cases = [
        {},
        {"port": "10012"},
        {"port": "1004"},            # 10040 … 10049
        {"protocol": "http"},        # socks5 does not hold it; the capture's and https's do
        {"protocol": "ttp"},
        {"filter": "CHECKOUT"},      # in the URL, any letter case
        {"filter": "10033"},         # the port number
        {"cate": "search?q=proxy&lang"},  # written with an escape in the line
        {"address": "h12.example"},
        {"address": "H12.example"},  # letter case kept: nothing
        {"port": "10007", "filter": "login", "protocol": "http"},
    ]
    for fields in cases:
        _, body = download(big, **fields)
        expect = json.loads(body) or []
        got = walk(big, **fields)
        assert [r["rowIndex"] for r in got] == [r["rowIndex"] for r in expect], fields
        assert got == expect, fields
    d = page(big, 100)
    assert d["total"] == RECORDS and len(d["list"]) == 100
    assert [r["rowIndex"] for r in d["list"]] == list(range(RECORDS - 1, RECORDS - 101, -1))
    # The damaged lines are listed as records of zeros, as the whole listing has them.
    damaged = [r for r in walk(big) if r["uuid"] == ""]
    assert len(damaged) == DAMAGED and all(r["code"] == 0 and r["result"] is None for r in damaged)


def test_paging_fields_are_checked(big):
    for fields, message in [({"limit": "0"}, "limit"), ({"limit": "1001"}, "limit"), ({"limit": "x"}, "limit"),
                            ({"limit": "5", "before": "abc"}, "before")]:
        reply = big.api("/api/log/list", fields)
        assert reply["code"] == -1 and message in reply["msg"], fields


def test_cursor_keeps_its_place_across_appends_trimming_and_clearing(big):
    first = page(big, 100)
    for _ in range(3):
        refused_session(big.port)
    big.wait_use_log(RECORDS + 3)
    second = page(big, 100, first["next"])
    assert second["total"] == RECORDS + 3
    assert [r["rowIndex"] for r in second["list"]] == list(range(RECORDS - 101, RECORDS - 201, -1))
    older = [r["uuid"] for r in page(big, 50, second["next"])["list"]]
    # Retention takes the oldest lines away: the cursor still means the same records.
    keep = RECORDS + 3 - 150
    assert big.api("/api/setting/log_retention", {"use_log_keep_records": keep})["code"] == 0
    wait_for(lambda: page(big, 1)["total"] == keep, "the log trimmed")
    after = page(big, 50, second["next"])["list"]
    assert [r["uuid"] for r in after] == older
    assert after[0]["rowIndex"] == RECORDS - 201 - 150
    newest = page(big, 3)["list"]
    assert [r["code"] for r in newest] == [-1, -1, -1]
    # Emptied: an old cursor finds nothing older left.
    assert big.api("/api/log/clear")["code"] == 0
    assert page(big, 50, second["next"]) == {"list": [], "next": "", "total": 0}
    refused_session(big.port)
    d = wait_for(lambda: (lambda d: d if d["total"] == 1 else None)(page(big, 10)), "the new record listed")
    assert [r["rowIndex"] for r in d["list"]] == [0] and d["next"] == ""


def test_outside_edits_appends_and_removal_are_followed(big):
    use_log = big.logs_dir / "use.log"
    cursor = page(big, 10)["next"]
    lines = use_log.read_bytes().split(b"\n")[:-1]
    # Appended by another writer, without a line feed at first: the index follows, the cursor
    # keeps its place, and the unfinished line is no record yet.
    with open(use_log, "ab") as f:
        f.write(lines[5] + b"\n" + lines[6][:40])
    assert page(big, 1)["total"] == RECORDS + 1
    assert [r["rowIndex"] for r in page(big, 2, cursor)["list"]] == [RECORDS - 11, RECORDS - 12]
    refused_session(big.port)  # closes the unfinished line first
    d = wait_for(lambda: (lambda d: d if d["total"] == RECORDS + 3 else None)(page(big, 3)), "three more lines")
    assert [r["code"] for r in d["list"]] == [-1, 0, json.loads(lines[5])["code"]]
    # Rewritten whole (another file, fewer lines): read again from the start.
    use_log.write_bytes(b"\n".join(lines[:30]) + b"\n")
    d = page(big, 100)
    assert d["total"] == 30 and d["list"][0]["uuid"] == json.loads(lines[29])["uuid"]
    # Removed: an empty log; the next record makes a new one.
    use_log.unlink()
    assert page(big, 100) == {"list": [], "next": "", "total": 0}
    assert big.api("/api/log/list")["data"] is None
    refused_session(big.port)
    wait_for(lambda: page(big, 10)["total"] == 1, "the new file listed")


def from_scratch_stats(path):
    """The statistics as a fresh count of the file gives them: successes per host and protocol."""
    hosts, protocols, n = {}, {}, 0
    for line in path.read_bytes().split(b"\n")[:-1]:
        try:
            r = json.loads(line)
        except ValueError:
            continue
        if r.get("code") != 200:
            continue
        n += 1
        host = r.get("host", "")
        if "://" in host:
            scheme, rest = host.split("://", 1)
            rest = rest.split("/")[0].split("?")[0]
            host = rest if ":" in rest else rest + {"https": ":443", "http": ":80"}.get(scheme.lower(), "")
        for table, key in ((hosts, host), (protocols, r.get("use_protocol", ""))):
            if table is protocols and not key:
                continue
            c, fl = table.get(key, (0, 0))
            table[key] = (c + 1, fl + r.get("flows", 0))
    return n, hosts, protocols


def bytes_of(row):
    return row["flows"] * {"Byte": 1, "KB": 1024, "MB": 1 << 20, "GB": 1 << 30}[row["unit"]]


def check_stats(m):
    n, hosts, protocols = from_scratch_stats(m.logs_dir / "use.log")
    data = m.api("/api/log/stats")["data"]
    assert data["counting"] is False
    assert data["request_num"] == n
    assert {r["title"]: r["request_num"] for r in data["protocol"]} == {k: v[0] for k, v in protocols.items()}
    assert {r["title"]: r["request_num"] for r in data["domain"]} == {k: v[0] for k, v in hosts.items()}
    for r in data["domain"]:
        total = hosts[r["title"]][1]
        assert bytes_of(r) <= total < bytes_of(r) + ({"Byte": 1, "KB": 1024, "MB": 1 << 20, "GB": 1 << 30}[r["unit"]])
        assert r["bytes"] == total
    # Every success counts for its port, and the ports hold all the traffic the hosts do.
    assert sum(r["request_num"] for r in data["port"]) == n
    assert sum(r["bytes"] for r in data["port"]) == sum(v[1] for v in hosts.values())
    counts = [r["request_num"] for r in data["domain"]]
    assert counts == sorted(counts, reverse=True)


def test_statistics_follow_appends_trimming_and_clearing(big):
    check_stats(big)
    use_log = big.logs_dir / "use.log"
    lines = use_log.read_bytes().split(b"\n")[:-1]
    ok = [l for l in lines if b'"code":200' in l][:7]
    with open(use_log, "ab") as f:
        f.write(b"\n".join(ok) + b"\n")
    refused_session(big.port)
    big.wait_use_log(RECORDS + 8)
    check_stats(big)
    assert big.api("/api/setting/log_retention", {"use_log_keep_records": 5000})["code"] == 0
    wait_for(lambda: page(big, 1)["total"] == 5000, "the log trimmed")
    check_stats(big)
    assert big.api("/api/log/clear")["code"] == 0
    assert big.api("/api/log/stats")["data"] == {"domain": [], "protocol": [], "port": [], "request_num": 0,
                                                 "counting": False}


def test_downloads_stream_json_and_csv(big):
    headers, body = download(big, port="10012")
    assert headers.get("transfer-encoding") == "chunked"
    assert headers["content-disposition"] == "attachment; filename=use_log.json"
    records = json.loads(body)
    assert body.startswith(b'[\n  {\n    "rowIndex": ')
    # The same records as the whole listing, in the order of the log.
    listed = big.api("/api/log/list", {"port": "10012"})["data"]
    assert sorted(records, key=lambda r: -r["rowIndex"]) == records
    assert sorted(listed, key=lambda r: -r["rowIndex"]) == records
    # GET with the query, as the download link sends it, and CSV.
    _, headers, body = big.api_raw("/api/log/download", method="GET", query={"port": "10012", "format": "csv"})
    assert headers["content-disposition"] == "attachment; filename=use_log.csv"
    assert body.startswith(b"\xef\xbb\xbf")
    table = list(csv.reader(io.StringIO(body[3:].decode())))
    keys = list(records[0].keys())
    assert table[0] == keys
    def text(v):
        v = "" if v is None else v if isinstance(v, str) else json.dumps(v, separators=(",", ":"))\
            if isinstance(v, (dict, list)) else str(v)
        # A cell a spreadsheet would take for a formula is written after a "'" (negative numbers
        # are numbers).
        formula = v[:1] in ("=", "+", "-", "@", "\t", "\r", "'") and not (v[:1] == "-" and v[1:].isdigit())
        return "'" + v if formula else v
    assert len(table) - 1 == len(records)
    for row, rec in zip(table[1:], records):
        got = dict(zip(keys, row))
        assert {k: got[k] for k in keys if k != "result"} == {k: text(rec[k]) for k in keys if k != "result"}
        result = got["result"]
        assert (json.loads(result) if result and result[0] in "{[" else result) == (rec["result"] or "")
    _, body = download(big, filter="nothing-matches-this")
    assert body == b"null"


def test_monitoring_page_asking_for_the_newest_records(big, ws_pages):
    wait_port(big.monitor_port)
    newest = [json.loads(l)["uuid"] for l in (big.logs_dir / "use.log").read_bytes().split(b"\n")[-6:-1]][::-1]
    for asked, expect in (("5", 5), ("1000", 1000), ("5000", 1000)):
        p = ws_pages(big.monitor_port, path="/monitoring?newest=" + asked)
        first = p.recv_list()
        assert len(first) == expect, asked
        assert [r["uuid"] for r in first[:5]] == newest
        assert [(r["key"], r["rowIndex"]) for r in first[:2]] == [(0, RECORDS - 1), (1, RECORDS - 2)]
        assert list(first[0].keys()) == sorted(first[0].keys())
        p.close()
    page_ = ws_pages(big.monitor_port, path="/monitoring?newest=3")
    assert len(page_.recv_list()) == 3
    page_.sync()
    # Later messages hold only what arrived since the message before.
    seen = 0
    while seen < 2:
        if seen == 0:
            refused_session(big.port)
            refused_session(big.port)
        lst = page_.recv_list()
        assert 1 <= len(lst) <= 2 and all(r["code"] == -1 for r in lst)
        assert [r["rowIndex"] for r in lst] == list(range(RECORDS + seen + len(lst) - 1, RECORDS + seen - 1, -1))
        seen += len(lst)


@pytest.mark.parametrize("fields,field", [
    ({"use_log_keep_records": "-1"}, "Use log: Records to keep"),
    ({"use_log_keep_days": "ten"}, "Use log: Days to keep"),
    ({"capture_log_keep_mb": "1.5"}, "Capture file: Megabytes to keep"),
    ({"use_log_keep_mb": "5", "capture_log_keep_records": "-3"}, "Capture file: Records to keep"),
])
def test_retention_settings_refuse_what_is_no_limit(start_manager, fields, field):
    m = start_manager(data={"proxy_lists": []})
    m.wait_api()
    reply = m.api("/api/setting/log_retention", fields)
    # The refusal names the field as the settings page does, not by the settings file's key.
    assert reply["code"] == -1 and reply["msg"].startswith(field + " must be a whole number"), reply["msg"]
    assert "_keep_" not in reply["msg"]
    # Nothing was stored, not even the valid fields beside the wrong one.
    assert m.api("/api/log/retention")["data"]["use_log"]["keep_mb"] == 0


def test_retention_settings_are_kept_and_read_back(start_manager, home):
    m = start_manager(data={"proxy_lists": []})
    m.wait_api()
    data = m.api("/api/log/retention")["data"]
    assert data == {"use_log": {"keep_records": 0, "keep_days": 0, "keep_mb": 0, "size_bytes": 0},
                    "capture_log": {"keep_records": 0, "keep_days": 0, "keep_mb": 0, "size_bytes": 0}}
    reply = m.api("/api/setting/log_retention", {"use_log_keep_records": "500", "capture_log_keep_days": " 7 ",
                                                 "use_log_keep_mb": ""})
    assert reply["code"] == 0
    assert reply["data"]["use_log"]["keep_records"] == 500 and reply["data"]["capture_log"]["keep_days"] == 7
    # A field left out keeps its value; empty is no limit.
    m.api("/api/setting/log_retention", {"use_log_keep_days": "30"})
    m.api("/api/setting/log_retention", {"capture_log_keep_days": ""})
    data = m.api("/api/log/retention")["data"]
    assert (data["use_log"]["keep_records"], data["use_log"]["keep_days"], data["capture_log"]["keep_days"]) == (500, 30, 0)
    settings = json.loads((home / ".config" / "vostek-proxy-manager" / "settings.json").read_text())
    assert settings["use_log_keep_records"] == 500 and settings["use_log_keep_days"] == 30
    m.stop()
    # Kept for the next start.
    m2 = start_manager(data={"proxy_lists": []})
    m2.wait_api()
    assert m2.api("/api/log/retention")["data"]["use_log"]["keep_records"] == 500


def test_retention_trims_both_files_at_start_by_records_size_and_age(start_manager, home):
    logs = home / "Documents" / "VeldaManageProxy" / "logs"
    logs.mkdir(parents=True)
    generated_log(logs / "use.log", records=3000, damaged=0)  # one record a second up to now
    (logs / "http_logs.log").write_text("".join(json.dumps({"url": f"https://x/{i}"}) + "\n" for i in range(400)))
    conf = home / ".config" / "vostek-proxy-manager"
    conf.mkdir(parents=True)
    conf.joinpath("settings.json").write_text(json.dumps({"use_log_keep_records": 2000, "capture_log_keep_records": 100}))
    m = start_manager(data={"proxy_lists": []})
    m.wait_api()
    wait_for(lambda: page(m, 1)["total"] == 2000, "the use log trimmed to 2000 records", timeout=30)
    wait_for(lambda: len((logs / "http_logs.log").read_text().splitlines()) == 100, "the capture file trimmed")
    assert (logs / "http_logs.log").read_text().splitlines()[0] == json.dumps({"url": "https://x/300"})
    # Age: records are a second apart, so keeping a day keeps them all; megabytes cut by size.
    m.api("/api/setting/log_retention", {"use_log_keep_days": "1"})
    assert page(m, 1)["total"] == 2000
    m.api("/api/setting/log_retention", {"use_log_keep_mb": "1"})
    wait_for(lambda: (logs / "use.log").stat().st_size <= 1 << 20, "the use log trimmed to a megabyte")
    d = page(m, 1)
    assert 1000 < d["total"] < 2000
    assert m.api("/api/log/retention")["data"]["use_log"]["size_bytes"] == (logs / "use.log").stat().st_size
    lines = (logs / "use.log").read_bytes().split(b"\n")
    assert lines[-1] == b"" and all(json.loads(l)["code"] for l in lines[:-1])
