"""Ports made many at once, through the API: an import of a 500-line list against the same 500
ports made one by one (/api/set_port), and a port multiplied by 100 against 100 single copies
(/api/copy_port), each pair in the same run on fresh managers, as ratios. Then the bounds of large
and hostile lists: the time and the peak memory (VmHWM) of a 50,000-line / 8 MiB paste previewed,
of the port list CSV with a quote opened on every line (8k to 100k lines, and 8 MiB of it), and of
an import of 700 ports, each against the idle manager's own peak.

    /usr/bin/python3 bench/bulk_ports.py [repeats]
    /usr/bin/python3 bench/bulk_ports.py --bounds     (the bounds alone)

Needs the build (build/vostek-proxy-manager); everything runs on 127.0.0.1 with a temporary HOME."""
import os
import shutil
import statistics
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "integration"))
from conftest import Manager, free_port  # noqa: E402

LINES = 500
COPIES = 100


def fresh_manager():
    home = tempfile.mkdtemp(prefix="vostek-bench-")
    m = Manager(home)
    m.wait_api()
    return m, home


def timed(fn):
    m, home = fresh_manager()
    try:
        t0 = time.perf_counter()
        fn(m)
        took = time.perf_counter() - t0
        return took
    finally:
        m.stop()
        shutil.rmtree(home, ignore_errors=True)


def main():
    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    server = f"127.0.0.1:{free_port()}"  # no traffic is sent: only the ports are made
    lines = [f"{server}:user-{i}-session-s{i}:pw{i}" for i in range(LINES)]
    text = "\n".join(lines)

    def import_list(m):
        env = m.api("/api/import/apply", {"text": text})
        assert env["code"] == 0 and env["data"]["accepted"] == LINES, env

    def one_by_one(m):
        for i in range(LINES):
            env = m.api("/api/set_port", {"username": f"user-{i}-session-s{i}", "password": f"pw{i}", "server": server})
            assert env["code"] == 0, env

    def source(m):
        return m.api("/api/set_port", {"username": "acct-session-a", "password": "pw", "server": server,
                                       "minute": "10"})["data"]["port"]

    def multiply(m):
        port = source(m)
        env = m.api("/api/port/multiply", {"port": str(port), "count": str(COPIES)})
        assert env["code"] == 0 and len(env["data"]["ports"]) == COPIES, env

    def copies(m):
        port = source(m)
        for _ in range(COPIES):
            assert m.api("/api/copy_port", {"port": str(port)})["code"] == 0

    rows = []
    for name, bulk, single in ((f"import {LINES} lines", import_list, one_by_one),
                               (f"multiply by {COPIES}", multiply, copies)):
        b = statistics.median(timed(bulk) for _ in range(repeats))
        s = statistics.median(timed(single) for _ in range(repeats))
        rows.append((name, b, s))
    for name, b, s in rows:
        print(f"{name}: {b * 1000:.0f} ms in one call, {s * 1000:.0f} ms one port a call; ratio {b / s:.2f}")


def peak_kib(m):
    with open(f"/proc/{m.proc.pid}/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))


def post_text(m, path, text):
    """The list as the page sends a chosen file: its bytes as the body."""
    req = urllib.request.Request(f"http://127.0.0.1:{m.api_port}{path}", data=text.encode(),
                                 headers={"Content-Type": "text/plain"})
    with urllib.request.urlopen(req, timeout=600) as r:
        return r.read()


def bounds():
    server = f"127.0.0.1:{free_port()}"
    pad = "x" * 120
    paste = "\n".join(f"{server}:user-{i}-session-{pad}:pw{i}" for i in range(50000))
    header = "Internal name,Username,Password,Server,Port,Status\n"
    cases = [(f"preview of a 50,000-line paste ({len(paste) / 2**20:.1f} MiB)", "/api/import/preview", paste)]
    for n in (8000, 16000, 32000, 99999):  # 99,999 and the header: the most lines a list may have
        cases.append((f"preview of a CSV with a quote opened on each of {n} lines", "/api/import/preview",
                      header + 'x"y,"\n' * n))
    hostile = header + 'x"y,"\n' * ((8 * 2**20 - len(header)) // 6 - 1)
    cases.append(("preview of 8 MiB of such lines (refused: too many lines)", "/api/import/preview", hostile))
    cases.append(("import of 700 ports", "/api/import/apply",
                  "\n".join(f"{server}:user-{i}:pw{i}" for i in range(700))))
    for name, path, text in cases:
        m, home = fresh_manager()
        try:
            idle = peak_kib(m)
            t0 = time.perf_counter()
            post_text(m, path, text)
            took = time.perf_counter() - t0
            print(f"{name}: {took * 1000:.0f} ms, peak memory {peak_kib(m) / 1024:.1f} MiB "
                  f"(idle manager {idle / 1024:.1f} MiB)")
        finally:
            m.stop()
            shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    if sys.argv[1:] == ["--bounds"]:
        bounds()
    else:
        main()
        bounds()
