"""The log page's API and the statistics over a use log written before start: listing with its
filters and order, download, clearing, statistics and their CSV."""
import csv
import io
import json

import pytest

from conftest import wait_for

pytestmark = pytest.mark.windows


def record(port, url, host, protocol, code=200, flows=0, create_at=1700000000, **extra):
    r = {"uuid": f"u-{port}-{create_at}", "code": code, "url": url, "host": host, "port": port,
         "status": "s", "time": "", "peer_proxy": "-", "use_protocol": protocol,
         "troubleshooting": "-", "use_time": "t", "bandwidth": f"{flows} B" if flows else "",
         "flows": flows, "flow_string": "", "result": "r", "create_at": create_at, "detail": {}}
    r.update(extra)
    return json.dumps(r, separators=(",", ":"))


# rowIndex: 0 shop, 1 empty line, 2 damaged, 3 news, 4 video, 5 refused; the last piece has no
# line feed and is not a record.
USE_LOG = "\n".join([
    record(8080, "http://Shop.example/Cart", "shop.example", "https", flows=1536, create_at=200),
    "",
    '{"code":200,"port":',
    record(443, "news.example:443", "news.example", "socks5", flows=1025, create_at=200),
    record(10800, "http://video.example/watch", "Video.example", "socks5", flows=2000000, create_at=300),
    record(1080, "blocked.example", "blocked.example", "", code=-1, create_at=100),
]) + "\n" + record(9999, "tail.example", "tail.example", "socks5", create_at=999)


@pytest.fixture
def manager(start_manager, home):
    logs = home / "Documents" / "VeldaManageProxy" / "logs"
    logs.mkdir(parents=True)
    (logs / "use.log").write_text(USE_LOG)
    m = start_manager(data={"proxy_lists": []})
    m.wait_api()
    counted(m)
    return m


def counted(m):
    """Waits until the statistics have counted the log the manager found at start."""
    wait_for(lambda: not m.api("/api/log/stats")["data"]["counting"], "the statistics counted")


def rows(data):
    return [r["rowIndex"] for r in data] if data is not None else None


def test_listing_filters_and_order(manager):
    cases = [
        ({}, [4, 3, 0, 5, 2, 1]),
        ({"port": " ALL PROXY PORTS "}, [4, 3, 0, 5, 2, 1]),
        ({"port": "all"}, [4, 3, 0, 5, 2, 1]),
        ({"port": "80"}, [4, 0, 5]),            # 10800, 8080, 1080; not 443
        ({"port": "443"}, [3]),
        ({"filter": "CART"}, [0]),               # the URL, whatever the case
        ({"filter": "108"}, [4, 5]),             # the port number
        ({"cate": "ALL"}, [4, 3, 0, 5, 2, 1]),
        ({"cate": "video"}, [4]),
        ({"address": "video.example"}, None),    # case kept
        ({"address": "Video"}, [4]),
        ({"protocol": "socks5"}, [4, 3]),
        ({"protocol": "SOCKS5"}, None),
        ({"port": "80", "filter": "example", "protocol": "http"}, [0]),
    ]
    for fields, expect in cases:
        reply = manager.api("/api/log/list", fields)
        assert (reply["code"], reply["msg"]) == (0, "OK"), fields
        assert rows(reply["data"]) == expect, fields
    first = manager.api("/api/log/list")["data"]
    # The damaged line: a record with every field at zero, in field order.
    assert list(first[4].keys()) == ["rowIndex", "uuid", "code", "url", "host", "port", "status", "time",
                                     "peer_proxy", "use_protocol", "troubleshooting", "use_time",
                                     "bandwidth", "flows", "result", "create_at"]
    assert first[4]["code"] == 0 and first[4]["result"] is None and first[4]["url"] == ""
    status, headers, body = manager.api_raw("/api/log/list", {"port": "7"})
    assert body == b'{"code":0,"data":null,"msg":"OK"}'


def test_download_get_query_and_post_form(manager):
    status, headers, body = manager.api_raw("/api/log/download", {"protocol": "socks5"})
    assert status == 200
    assert headers["content-type"] == "application/json"
    assert headers["content-disposition"] == "attachment; filename=use_log.json"
    assert body.startswith(b"[\n  {\n    \"rowIndex\": 4,\n")
    assert rows(json.loads(body)) == [4, 3]   # the order of the log, no sort by time

    # GET: port, filter and cate come from the query; address and protocol do not apply.
    _, _, body = manager.api_raw("/api/log/download", method="GET",
                     query={"port": "80", "address": "none", "protocol": "none"})
    assert rows(json.loads(body)) == [5, 4, 0]
    _, _, body = manager.api_raw("/api/log/download", method="GET", query={"cate": "news", "filter": "443"})
    assert rows(json.loads(body)) == [3]
    _, _, body = manager.api_raw("/api/log/download", method="GET", query={"filter": "nothing-matches"})
    assert body == b"null"


def test_statistics_and_csv(manager):
    reply = manager.api("/api/log/stats")
    assert reply["code"] == 0
    data = reply["data"]
    assert data["request_num"] == 3
    # One request each: the most traffic first. flows is rounded down in its unit; bytes is exact.
    assert data["domain"] == [
        {"title": "Video.example", "flows": 1, "request_num": 1, "unit": "MB", "bytes": 2000000},
        {"title": "shop.example", "flows": 1, "request_num": 1, "unit": "KB", "bytes": 1536},
        {"title": "news.example", "flows": 1, "request_num": 1, "unit": "KB", "bytes": 1025},
    ]
    assert sorted(data["protocol"], key=lambda r: r["title"]) == [
        {"title": "https", "flows": 1, "request_num": 1, "unit": "KB", "bytes": 1536},
        {"title": "socks5", "flows": 1, "request_num": 2, "unit": "MB", "bytes": 2001025},
    ]
    # Per proxy port, by number; the refusal on 1080 counts for none.
    assert data["port"] == [
        {"title": "443", "flows": 1, "request_num": 1, "unit": "KB", "bytes": 1025},
        {"title": "8080", "flows": 1, "request_num": 1, "unit": "KB", "bytes": 1536},
        {"title": "10800", "flows": 1, "request_num": 1, "unit": "MB", "bytes": 2000000},
    ]
    status, headers, body = manager.api_raw("/api/log/stats_download")
    assert headers["content-type"] == "application/octet-stream"
    assert headers["content-disposition"] == "attachment; filename=StatsRecord.csv"
    assert body.startswith(b"\xef\xbb\xbf")
    table = list(csv.reader(io.StringIO(body[3:].decode())))
    assert table[0] == ["Title", "Requests", "Traffic"]
    assert table[1:4] == [["Video.example", "1", "2000000"], ["shop.example", "1", "1536"],
                          ["news.example", "1", "1025"]]
    assert sorted(table[4:]) == [["https", "1", "1536"], ["socks5", "2", "2001025"]]
    manager.wait_stdout("<nil>")


def test_busiest_hosts_are_listed_first_and_urls_count_for_their_host(start_manager, home):
    # Seven requests to one host (some captured by the inspection port, whose records carry the
    # whole URL), two to another: both listed, the busiest first, on the page and in the CSV.
    lines = [record(10000, "busy.example:443", "busy.example:443", "socks5", flows=10, create_at=i) for i in range(4)]
    lines += [record(12000, f"https://busy.example/p{i}", f"https://busy.example/p{i}", "http",
                     flows=10, create_at=10 + i) for i in range(3)]
    lines += [record(10000, "quiet.example:443", "quiet.example:443", "socks5", flows=5000, create_at=20 + i)
              for i in range(2)]
    logs = home / "Documents" / "VeldaManageProxy" / "logs"
    logs.mkdir(parents=True)
    (logs / "use.log").write_text("\n".join(lines) + "\n")
    m = start_manager(data={"proxy_lists": []})
    m.wait_api()
    counted(m)
    data = m.api("/api/log/stats")["data"]
    assert [(r["title"], r["request_num"]) for r in data["domain"]] == [("busy.example:443", 7),
                                                                        ("quiet.example:443", 2)]
    _, _, body = m.api_raw("/api/log/stats_download")
    table = list(csv.reader(io.StringIO(body[3:].decode())))
    assert table[1:3] == [["busy.example:443", "7", "70"], ["quiet.example:443", "2", "10000"]]


def test_clearing_fails_with_its_reason(manager):
    use_log = manager.logs_dir / "use.log"
    use_log.unlink()
    use_log.mkdir()              # a folder in its place cannot be emptied
    reply = manager.api("/api/log/clear")
    assert reply["code"] == -1 and reply["msg"].startswith("The log could not be emptied: ")
    use_log.rmdir()


def test_clearing_empties_listing_statistics_and_download(manager):
    reply = manager.api("/api/log/clear")
    assert reply == {"code": 0, "data": {}, "msg": "OK"}
    assert (manager.logs_dir / "use.log").read_bytes() == b""
    manager.wait_stdout("no client")
    assert manager.api("/api/log/list")["data"] is None
    assert manager.api("/api/log/stats")["data"] == {"domain": [], "protocol": [], "port": [], "request_num": 0,
                                                     "counting": False}
    assert manager.api_raw("/api/log/download")[2] == b"null"
    _, _, body = manager.api_raw("/api/log/stats_download")
    assert body == b"\xef\xbb\xbfTitle,Requests,Traffic\n"


def test_host_names_clients_chose_are_text_in_the_csv_downloads(start_manager, home):
    # A remote client names the host; a spreadsheet must show it, never run it.
    evil = '=1+2*SUM(A1)'
    logs = home / "Documents" / "VeldaManageProxy" / "logs"
    logs.mkdir(parents=True)
    (logs / "use.log").write_text("\n".join([
        record(10000, evil, evil, "socks5", flows=10, create_at=1),
        record(10000, "@sum(1)", "+cmd|' /C calc'!A0", "socks5", flows=5, create_at=2),
    ]) + "\n")
    m = start_manager(data={"proxy_lists": []})
    m.wait_api()
    counted(m)
    _, _, body = m.api_raw("/api/log/stats_download")
    table = list(csv.reader(io.StringIO(body[3:].decode())))
    assert [row[0] for row in table[1:3]] == ["'" + evil, "'+cmd|' /C calc'!A0"]
    _, _, body = m.api_raw("/api/log/download", method="GET", query={"format": "csv"})
    table = list(csv.reader(io.StringIO(body[3:].decode())))
    rows = [dict(zip(table[0], row)) for row in table[1:]]
    assert sorted((r["host"], r["url"]) for r in rows) == sorted(
        [("'" + evil, "'" + evil), ("'+cmd|' /C calc'!A0", "'@sum(1)")])
    assert all(r["code"] == "200" for r in rows)
