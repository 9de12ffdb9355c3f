"""The inspected exchanges as HAR: captured through real inspection ports whose proxy ports go
through a real microsocks upstream, exported filtered by port and time, and one exchange in full."""
import base64
import json
import subprocess
import urllib.request
from datetime import datetime

from conftest import free_port_pair, port_record, target_bytes, wait_for, wait_port, write_exchange_store

NO_PROXY_ENV = {"HTTP_PROXY": "", "http_proxy": "", "HTTPS_PROXY": "", "https_proxy": "",
                "NO_PROXY": "", "no_proxy": ""}
CAPTURE_LIMIT = 1000


def curl(*args):
    r = subprocess.run(["curl", "-sS", "--max-time", "20", *args], capture_output=True, timeout=40)
    assert r.returncode == 0, r.stderr
    return r.stdout


def download(m, query=""):
    with urllib.request.urlopen(f"http://127.0.0.1:{m.api_port}/api/har/download{query}", timeout=30) as r:
        return r.headers, r.read()


def entries(m, query=""):
    headers, body = download(m, query)
    assert headers["Content-Disposition"].startswith("attachment; filename=")
    return json.loads(body)["log"]["entries"]


def started_ms(entry):
    return int(datetime.fromisoformat(entry["startedDateTime"].replace("Z", "+00:00")).timestamp() * 1000)


def check_har_entry(e):
    """The fields HAR 1.2 requires of an entry, with their types."""
    assert isinstance(e["startedDateTime"], str) and isinstance(e["time"], (int, float))
    req, res = e["request"], e["response"]
    for key, kind in (("method", str), ("url", str), ("httpVersion", str), ("cookies", list), ("headers", list),
                      ("queryString", list), ("headersSize", int), ("bodySize", int)):
        assert isinstance(req[key], kind), key
    for key, kind in (("status", int), ("statusText", str), ("httpVersion", str), ("cookies", list),
                      ("headers", list), ("content", dict), ("redirectURL", str), ("headersSize", int),
                      ("bodySize", int)):
        assert isinstance(res[key], kind), key
    assert isinstance(res["content"]["size"], int) and isinstance(res["content"]["mimeType"], str)
    assert isinstance(e["cache"], dict)
    for key in ("send", "wait", "receive"):
        assert isinstance(e["timings"][key], int) and e["timings"][key] >= 0, key
    for h in req["headers"] + res["headers"]:
        assert set(h) == {"name", "value"}


def test_captured_exchanges_export_as_har(start_manager, test_ca, tls_target, target, upstream):
    p1, p2 = free_port_pair(), free_port_pair()
    data = {"default": {"whites": {"whitelists": "", "proxy_whitelists": ""}},
            "proxy_lists": [port_record(p1, upstream), port_record(p2, upstream)]}
    m = start_manager(data=data, env=dict(NO_PROXY_ENV, VOSTEK_INSPECT_EXTRA_CA_FILE=str(test_ca.cert),
                                          VOSTEK_INSPECT_MAX_BODY_BYTES=str(CAPTURE_LIMIT)))
    m.wait_api()
    ca = m.data_dir / "inspection-ca.pem"
    wait_for(lambda: ca.exists(), "the signing CA")
    wait_port(p1 + 2000)
    wait_port(p2 + 2000)
    via1, via2 = f"http://127.0.0.1:{p1 + 2000}", f"http://127.0.0.1:{p2 + 2000}"

    binary_url = f"http://127.0.0.1:{target.port}/bytes/500"
    cut_url = f"http://127.0.0.1:{target.port}/bytes/3000"
    json_url = tls_target.url("/json/har?x=1&y=a%20b")
    post_url = tls_target.url("/echo")
    other_url = f"http://127.0.0.1:{target.port}/other"
    urls = [binary_url, cut_url, json_url, post_url, other_url]
    assert curl("-x", via1, binary_url) == target_bytes(500)
    assert curl("-x", via1, cut_url) == target_bytes(3000)
    assert json.loads(curl("-x", via1, "--cacert", str(ca), json_url))["ok"] is True
    assert curl("-x", via1, "--cacert", str(ca), "--data-binary", "a=1&b=<2>", post_url) == b"echo:a=1&b=<2>"
    assert curl("-x", via2, other_url).startswith(b"target GET /other")
    wait_for(lambda: len([r for r in m.use_log() if r and r["use_protocol"] in ("http", "https")]) == 5,
             "five usage records")

    har_headers, raw = download(m)
    assert har_headers["Content-Type"].startswith("application/json")
    har = json.loads(raw)
    assert har["log"]["version"] == "1.2"
    assert har["log"]["creator"]["name"] and isinstance(har["log"]["creator"]["version"], str)
    all_entries = har["log"]["entries"]
    assert [e["request"]["url"] for e in all_entries] == urls
    for e in all_entries:
        check_har_entry(e)
    by_url = {e["request"]["url"]: e for e in all_entries}

    # Bytes that are no UTF-8 come back whole in Base64.
    content = by_url[binary_url]["response"]["content"]
    assert content["encoding"] == "base64" and base64.b64decode(content["text"]) == target_bytes(500)
    assert content["size"] == 500 and "_truncated" not in content
    # A body past the capture limit: what was kept, its whole size, and a note that it was cut.
    content = by_url[cut_url]["response"]["content"]
    assert base64.b64decode(content["text"]) == target_bytes(CAPTURE_LIMIT)
    assert content["size"] == 3000 and content["_truncated"] is True
    assert f"the first {CAPTURE_LIMIT} of 3000 bytes" in content["comment"]
    # Text bodies as text; the query string and the request body as sent.
    entry = by_url[json_url]
    assert json.loads(entry["response"]["content"]["text"]) == {"ok": True, "path": "/json/har?x=1&y=a%20b"}
    assert entry["response"]["content"]["mimeType"] == "application/json" and entry["response"]["status"] == 200
    assert entry["request"]["queryString"] == [{"name": "x", "value": "1"}, {"name": "y", "value": "a b"}]
    entry = by_url[post_url]
    assert entry["request"]["method"] == "POST" and entry["request"]["postData"]["text"] == "a=1&b=<2>"
    assert "encoding" not in entry["request"]["postData"]
    assert entry["response"]["content"]["text"] == "echo:a=1&b=<2>"

    # By port; by time (both ends included); both.
    assert [e["request"]["url"] for e in entries(m, f"?port={p2}")] == [other_url]
    assert [e["request"]["url"] for e in entries(m, f"?port={p1}")] == urls[:4]
    assert len(entries(m, "?port=all")) == 5
    middle = started_ms(by_url[json_url])
    expected = [e["request"]["url"] for e in all_entries if started_ms(e) == middle]
    assert json_url in expected
    assert [e["request"]["url"] for e in entries(m, f"?from={middle}&to={middle}")] == expected
    assert [e["request"]["url"] for e in entries(m, f"?port={p1}&from={middle}")] == \
        [e["request"]["url"] for e in all_entries[:4] if started_ms(e) >= middle]
    assert entries(m, f"?to={started_ms(all_entries[0]) - 1}") == []
    # The form body as well as the query.
    answer = m.api("/api/har/download", {"port": str(p2)})
    assert [e["request"]["url"] for e in answer["log"]["entries"]] == [other_url]
    for bad in ({"from": "yesterday"}, {"from": "20", "to": "10"}, {"port": "http"}, {"to": "-1"}):
        answer = m.api("/api/har/download", bad)
        assert answer["code"] == -1 and answer["msg"], (bad, answer)

    # One exchange in full, found by its usage record's id.
    rec = next(r for r in m.use_log() if r and r["url"] == post_url)
    answer = m.api("/api/har/exchange", {"id": rec["uuid"]})
    assert answer["code"] == 0, answer
    assert answer["data"]["port"] == p1 and answer["data"]["entry"]["request"]["url"] == post_url
    assert answer["data"]["entry"]["_id"] == rec["uuid"]
    for bad in ("", "no-such-id"):
        assert m.api("/api/har/exchange", {"id": bad})["code"] == -1

    # The store is the user's alone, and clearing the log empties it with the records.
    store = m.logs_dir / "http_exchanges.log"
    assert store.stat().st_mode & 0o777 == 0o600
    assert m.api("/api/log/clear")["code"] == 0
    assert entries(m) == []
    assert m.api("/api/har/exchange", {"id": rec["uuid"]})["code"] == -1


def test_a_large_store_is_exported_as_it_is_read(start_manager, tmp_path):
    """The archive is written while the store is read: exporting a store of 160 MB holds no more
    memory than a small one does, and every exchange is in it, oldest first."""
    port, count, body = 10001, 1200, 100_000
    m = start_manager(data={"proxy_lists": []})
    m.logs_dir.mkdir(parents=True, exist_ok=True)
    size = write_exchange_store(m.logs_dir / "http_exchanges.log", count, body, port,
                                int(datetime.now().timestamp() * 1000) - 60_000)
    assert size > 100 * 1024 * 1024
    m.wait_api()
    # A small export first, so that the peak measured below is the large export's alone.
    assert len(entries(m, "?to=1")) == 0
    m.reset_peak_memory()
    before = m.peak_memory_mb()
    out = tmp_path / "all.har"
    with urllib.request.urlopen(f"http://127.0.0.1:{m.api_port}/api/har/download", timeout=120) as r, \
            open(out, "wb") as f:
        assert r.headers["Content-Disposition"] == "attachment; filename=inspected_exchanges.har"
        while chunk := r.read(1 << 20):
            f.write(chunk)
    grown = m.peak_memory_mb() - before
    assert grown < 40, f"peak memory grew by {grown:.0f} MB exporting {size >> 20} MB"
    har = json.loads(out.read_bytes())
    got = har["log"]["entries"]
    assert [e["_id"] for e in got] == [f"stored-{i}" for i in range(count)]
    assert got[-1]["response"]["content"]["text"].startswith(f"exchange {count - 1} ")
    assert len(got[0]["response"]["content"]["text"]) == body
    # One port's export of the same store comes from the same reader.
    assert len(entries(m, f"?port={port + 1}")) == 0
