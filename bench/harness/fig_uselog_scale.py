"""The use log at 1,000,000 and 10,000,000 generated records (build/tools/make_use_log; the large
log is made once per run in the run's temporary folder): the newest page of 100 records,
unfiltered and filtered by port, category and protocol; the statistics; beside a plain JSON-lines
parse of the same file. And the manager's resident memory (anonymous: the index is read through
the page cache, never held) after listing pages, the statistics, a download and a stretch of
records at 200 per second with a monitoring page connected, and its peak."""
import json
import os
import socket
import subprocess
import threading
import time
import urllib.parse
import urllib.request

from . import clients, procs
from .manager import Manager
from .table import Figure, NOT_BUILT, median

SIZES = (1_000_000, 10_000_000)
RATE = 200            # records per second during the monitoring stretch
STRETCH_S = {1_000_000: 30, 10_000_000: 120}
PAGE_GOAL_MS = 50
STATS_GOAL_MS = 100
RSS_GOAL_MB = 150
PEAK_GOAL_MB = 200


def make_log(run, n):
    path = os.path.join(run.dir, f"use-{n}.log")
    if not os.path.exists(path):
        subprocess.run([run.make_use_log, "--records", str(n), "--ports", "50", "--hosts", "5000",
                        "--out", path, "--damaged", "10"], check=True, timeout=1200)
    return path


def status_kib(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def post(m, path, fields=None, timeout=600):
    body = urllib.parse.urlencode(fields or {}).encode()
    req = urllib.request.Request(f"http://127.0.0.1:{m.api_port}{path}", data=body, method="POST",
                                 headers={"Content-Type": "application/x-www-form-urlencoded"})
    t0 = time.perf_counter()
    size = 0
    with urllib.request.urlopen(req, timeout=timeout) as r:
        first = r.read(1 << 20)
        out = first
        size = len(first)
        while chunk := r.read(1 << 20):  # a download is read through and dropped
            size += len(chunk)
            out = b""
    return time.perf_counter() - t0, out, size


def timed_ms(m, path, fields, repeats):
    times = []
    for _ in range(repeats):
        t, body, _ = post(m, path, fields)
        doc = json.loads(body)
        if doc.get("code") != 0:
            return None
        times.append(t * 1000)
    return median(times)


def jsonl_parse_seconds(run, path):
    out = subprocess.run([run.jsonl_parse, "--benchmark_repetitions=1", "--benchmark_format=json", path],
                         capture_output=True, text=True, timeout=1800).stdout
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "iteration" or b.get("aggregate_name") == "median":
            return b["real_time"] / 1000.0
    return None


def refused_sessions(port, rate, seconds, stop):
    """Clients that speak no proxy protocol: each session is refused and leaves one record."""
    end = time.time() + seconds
    n = 0
    while time.time() < end and not stop.is_set():
        t0 = time.time()
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
                s.sendall(b"\x16no proxy protocol\r\n\r\n")
                s.settimeout(5)
                while s.recv(4096):
                    pass
        except OSError:
            pass
        n += 1
        time.sleep(max(0.0, 1.0 / rate - (time.time() - t0)))
    return n


def one_size(run, n):
    res = {"n": n}
    log = make_log(run, n)
    res["file_mb"] = os.path.getsize(log) / 1e6

    def place(path):
        os.link(log, path)  # the same file, not a copy; the manager appends to it

    m = Manager(run, run.upstream.port, name=f"manager-uselog-{n}", use_log_lines=place)
    try:
        t0 = time.time()
        while True:  # the index is built and the statistics counted in the background at start
            _, body, _ = post(m, "/api/log/stats")
            if not json.loads(body)["data"].get("counting"):
                break
            time.sleep(0.5)
        res["count_s"] = time.time() - t0
        res["start_peak_mb"] = status_kib(m.pid, "VmHWM") / 1024  # reading the log at start
        with open(f"/proc/{m.pid}/clear_refs", "w") as f:
            f.write("5")  # the peak from here on
        reps = run.repeats
        res["page_ms"] = timed_ms(m, "/api/log/list", {"limit": 100}, reps)
        res["port_ms"] = timed_ms(m, "/api/log/list", {"limit": 100, "port": "10012"}, reps)
        res["cate_ms"] = timed_ms(m, "/api/log/list", {"limit": 100, "cate": "checkout"}, reps)
        res["protocol_ms"] = timed_ms(m, "/api/log/list", {"limit": 100, "protocol": "http"}, reps)
        res["stats_ms"] = timed_ms(m, "/api/log/stats", {}, reps)
        # Scrolling: twenty pages on from the newest, and a search going on from its cursors.
        before = ""
        for _ in range(20):
            _, body, _ = post(m, "/api/log/list", {"limit": 100, "before": before})
            before = json.loads(body)["data"]["next"]
        t, body, _ = post(m, "/api/log/list", {"limit": 100, "filter": "h4242.example"})
        res["search_first_ms"] = t * 1000
        # A download of one port's records (a fiftieth of the log), streamed and dropped.
        t, _, size = post(m, "/api/log/download", {"port": "10012"})
        res["download_s"], res["download_mb"] = t, size / 1e6
        # Records at RATE per second with a page asking for the newest records.
        page = clients.MonitorPage(m.monitor_port, m.api_port, path="/monitoring?newest=200")
        stop = threading.Event()
        try:
            res["records"] = refused_sessions(m.port, RATE, STRETCH_S[n], stop)
        finally:
            page.close()
        time.sleep(1)
        res["rss_anon_mb"] = status_kib(m.pid, "RssAnon") / 1024
        res["rss_file_mb"] = status_kib(m.pid, "RssFile") / 1024
        res["peak_mb"] = max(res["start_peak_mb"], status_kib(m.pid, "VmHWM") / 1024)
        res["parse_s"] = jsonl_parse_seconds(run, log)
    finally:
        m.stop()
    return res


def figures(run, built):
    run.make_use_log = os.path.join(os.path.dirname(run.binary), "tools", "make_use_log")
    if not built or not os.path.exists(run.make_use_log):
        return [Figure("use log at scale", missing=NOT_BUILT)]
    results = {}
    for n in SIZES:
        results[n] = one_size(run, n)
        if n == SIZES[0]:
            try:
                os.unlink(os.path.join(run.dir, f"use-{n}.log"))
            except OSError:
                pass
    run.raw["uselog_scale"] = results
    out = []
    for n, r in results.items():
        tag = f"{n // 1_000_000}M"
        parse_ms = r["parse_s"] * 1000 if r.get("parse_s") else None
        note = (f"{r['file_mb']:,.0f} MB log; index built and statistics counted in {r['count_s']:.1f} s at start; "
                f"plain parse {r['parse_s']:.1f} s" if r.get("parse_s") else "")
        for key, label in (("page_ms", "newest page of 100"), ("port_ms", "newest page, port filter"),
                           ("cate_ms", "newest page, category filter"), ("protocol_ms", "newest page, protocol filter")):
            out.append(Figure(f"{label}, {tag}", r[key], "ms", parse_ms, "JSON-lines parse", target=f"<= {PAGE_GOAL_MS} ms",
                              met=r[key] is not None and r[key] <= PAGE_GOAL_MS, note=note if key == "page_ms" else ""))
        out.append(Figure(f"statistics, {tag}", r["stats_ms"], "ms", parse_ms, "JSON-lines parse",
                          target=f"<= {STATS_GOAL_MS} ms", met=r["stats_ms"] is not None and r["stats_ms"] <= STATS_GOAL_MS))
        out.append(Figure(f"text search, first answer, {tag}", r["search_first_ms"], "ms", parse_ms, "JSON-lines parse",
                          target="a page or a cursor"))
        out.append(Figure(f"resident anonymous memory after, {tag}", r["rss_anon_mb"], "MB", target=f"<= {RSS_GOAL_MB} MB",
                          met=r["rss_anon_mb"] <= RSS_GOAL_MB,
                          note=(f"after pages, statistics, a {r['download_mb']:.0f} MB download ({r['download_s']:.1f} s) "
                                f"and {r['records']:,} records at {RATE}/s with a page asking for the newest; "
                                f"file pages resident {r['rss_file_mb']:.0f} MB (the system may drop them)")))
        out.append(Figure(f"peak resident memory, {tag}", r["peak_mb"], "MB", target=f"<= {PEAK_GOAL_MB} MB",
                          met=r["peak_mb"] <= PEAK_GOAL_MB,
                          note=f"{r['start_peak_mb']:.0f} MB while the log was read at start"))
    return out
