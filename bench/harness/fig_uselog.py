"""The cost of one usage record with a monitoring page connected, with 1,000 and with 100,000
records already in use.log (the program as it is: every SOCKS5 session writes its record and
offers the log to the page); and, on the large log, listing the records and the statistics
through the API against a plain JSON-lines parse of the same file."""
import json
import subprocess
import time
import uuid

from . import clients, procs
from .manager import Manager
from .table import Figure, NOT_BUILT, median

SIZES = (1000, 100000)
SESSIONS = 120  # enough CPU time per repeat that the 10 ms accounting ticks do not decide the figure
SESSION_BUDGET_S = 25


def write_use_log(path, n, port):
    """n records shaped like the ones sessions and the inspection port write."""
    now = int(time.time()) - n
    with open(path, "w") as f:
        for i in range(n):
            ok = i % 5 != 0
            host = f"h{i % 700}.bench.test:443"
            flows = 1000 + (i * 7919) % 900000
            rec = {"uuid": str(uuid.UUID(int=i + 1, version=4)), "code": 200 if ok else -1,
                   "url": "" if ok else f"http://h{i % 700}.bench.test/p/{i}", "host": host, "port": port,
                   "status": "", "time": f"{5 + i % 300} ms" if ok else "", "peer_proxy": "-",
                   "use_protocol": "socks5" if ok else "http",
                   "troubleshooting": "-" if ok else "dial tcp: connection refused",
                   "use_time": time.strftime("%Y-%m-%d %H:%M:%S UTC", time.gmtime(now + i)),
                   "bandwidth": f"{flows} B" if ok else "", "flows": flows if ok else 0,
                   "flow_string": f"{flows / 1024:.2f} KB" if ok else "0 B",
                   "result": {"Username": "benchuser"} if ok else "",
                   "create_at": now + i, "detail": {}}
            f.write(json.dumps(rec, separators=(",", ":")) + "\n")


def one_session(port, target_port):
    s = clients.socks5_open(port, target_port)
    try:
        s.sendall(f"GET /small HTTP/1.1\r\nHost: 127.0.0.1:{target_port}\r\nConnection: close\r\n\r\n".encode())
        while s.recv(65536):
            pass
    finally:
        s.close()


def record_cost(run, m):
    """CPU milliseconds of the program and wall milliseconds per session (one record each)."""
    for _ in range(3):
        one_session(m.port, run.nginx.http)
    procs.wait_cpu_quiet(m.pid, timeout=60)
    cpu, wall = [], []
    for _ in range(run.repeats_short):
        c0, t0, done = procs.cpu_seconds(m.pid), time.monotonic(), 0
        while done < SESSIONS and time.monotonic() - t0 < SESSION_BUDGET_S:
            one_session(m.port, run.nginx.http)
            done += 1
        t1 = time.monotonic()
        procs.wait_cpu_quiet(m.pid, timeout=120)
        c1 = procs.cpu_seconds(m.pid)
        cpu.append((c1 - c0) * 1000 / done)
        wall.append((t1 - t0) * 1000 / done)
    return median(cpu), median(wall)


def api_seconds(m, path, repeats):
    times, sizes = [], []
    for _ in range(repeats):
        out = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code} %{size_download} %{time_total}",
                              "--max-time", "120", "-X", "POST", "--data", "port=all",
                              f"http://127.0.0.1:{m.api_port}{path}"], capture_output=True, text=True).stdout.split()
        if len(out) == 3 and out[0] == "200":
            times.append(float(out[2]))
            sizes.append(int(out[1]))
    return median(times), median(sizes)


def jsonl_parse_seconds(run, path):
    out = subprocess.run([run.jsonl_parse, "--benchmark_repetitions=" + str(run.repeats),
                          "--benchmark_report_aggregates_only=true", "--benchmark_format=json", path],
                         capture_output=True, text=True, timeout=300).stdout
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            return b["real_time"] / 1000.0, int(b.get("objects", 0))
    return None, 0


def list_answer_ok(m, expect):
    try:
        status, body = m.api("/api/log/list", {"port": "all"})
        doc = json.loads(body)
        return status == 200 and doc.get("code") == 0 and isinstance(doc.get("data"), list) and len(doc["data"]) >= expect
    except (OSError, ValueError):
        return False


def figures(run, built):
    cost, notes, api = {}, [], None
    monitor_missing = None
    for n in SIZES:
        if not built:
            break
        m = Manager(run, run.upstream.port, name=f"manager-uselog-{n}",
                    use_log_lines=lambda path, n=n: write_use_log(path, n, 0))
        try:
            try:
                page = clients.MonitorPage(m.monitor_port, m.api_port)
            except (OSError, ConnectionError) as e:
                monitor_missing = f"{NOT_BUILT}: monitoring page: {e}"
                break
            try:
                cost[n] = record_cost(run, m)
                time.sleep(0.3)
                with page.lock:
                    msgs, last = page.messages, page.last
                listed = len(json.loads(last)) if last else 0
                notes.append(f"{n:,}: {cost[n][1]:.1f} ms wall/session, page got {msgs} messages, last listing {listed:,} records")
            finally:
                page.close()
            if n == SIZES[-1]:
                api = log_api(run, m)
        finally:
            m.stop()
    run.raw["uselog"] = {"cost_cpu_ms_wall_ms": {str(k): v for k, v in cost.items()}, "notes": notes, "api": api}
    out = []
    label = f"CPU per usage record, page connected, {SIZES[-1]:,} in log"
    if len(cost) == len(SIZES):
        small, large = cost[SIZES[0]][0], cost[SIZES[-1]][0]
        out.append(Figure(label, large, "ms", small, f"itself at {SIZES[0]:,}:", target="<= 2x",
                          met=large <= 2 * small, note="; ".join(notes)))
    else:
        out.append(Figure(label, target="<= 2x", missing=monitor_missing or NOT_BUILT))
    for key, label, limit in (("list", f"/api/log/list of {SIZES[-1]:,} records", 1),
                              ("stats", "/api/log/stats, same log", 3)):
        if api and api.get(key):
            v, b = api[key], api["parse"]
            out.append(Figure(label, v * 1000, "ms", b * 1000, "JSON-lines parse", target=f"<= {limit}x",
                              met=v <= limit * b, note=api.get(key + "_note", "")))
        else:
            out.append(Figure(label, target=f"<= {limit}x",
                              missing=(api or {}).get("missing") or monitor_missing or NOT_BUILT))
    return out


def log_api(run, m):
    with open(m.use_log) as f:
        lines = sum(1 for _ in f)
    if not list_answer_ok(m, SIZES[-1]):
        return {"missing": f"{NOT_BUILT}: /api/log/list"}
    parse, objects = jsonl_parse_seconds(run, m.use_log)
    lst, size = api_seconds(m, "/api/log/list", run.repeats)
    stats, _ = api_seconds(m, "/api/log/stats", run.repeats)
    res = {"parse": parse, "list": lst, "stats": stats, "lines": lines, "objects": objects,
           "list_note": f"{lines:,} lines, answer {size / 1e6:.1f} MB; parse of the file with Boost.JSON"}
    try:
        status, body = m.api("/api/log/stats")
        if json.loads(body).get("code") != 0:
            res["stats"] = None
    except (OSError, ValueError):
        res["stats"] = None
    return res
