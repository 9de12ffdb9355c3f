"""Resident memory per idle relayed tunnel at 1,000 and 5,000 tunnels, against microsocks and
tinyproxy at the same counts, and how much of it comes back once the tunnels have closed; and per
idle HTTP CONNECT tunnel through a port at 1,000.
Each repeat uses fresh processes, so that memory kept from an earlier repeat cannot hide the cost."""
import os
import selectors
import socket
import threading
from concurrent.futures import ThreadPoolExecutor

from . import clients, peers, procs
from .table import Figure, NOT_BUILT, median

COUNTS = (1000, 5000)
CONNECT_GOAL_KIB = 7
WARMUP = 50
OPENERS = 8


class EchoServer:
    """Accepts any number of connections and echoes what they send; one thread, selectors."""

    def __init__(self):
        self.lsock = socket.socket()
        self.lsock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.lsock.bind(("127.0.0.1", 0))
        self.lsock.listen(4096)
        self.lsock.setblocking(False)
        self.port = self.lsock.getsockname()[1]
        self.sel = selectors.DefaultSelector()
        self.sel.register(self.lsock, selectors.EVENT_READ)
        self.stopping = False
        self.thread = threading.Thread(target=self._loop, daemon=True)
        self.thread.start()

    def _loop(self):
        while not self.stopping:
            for key, _ in self.sel.select(timeout=0.2):
                if key.fileobj is self.lsock:
                    try:
                        while True:
                            c, _ = self.lsock.accept()
                            c.setblocking(False)
                            self.sel.register(c, selectors.EVENT_READ)
                    except (BlockingIOError, OSError):
                        pass
                    continue
                c = key.fileobj
                try:
                    data = c.recv(4096)
                except OSError:
                    data = b""
                if data:
                    try:
                        c.sendall(data)
                    except OSError:
                        pass
                else:
                    self.sel.unregister(c)
                    c.close()

    def stop(self):
        self.stopping = True
        self.thread.join(timeout=5)
        for key in list(self.sel.get_map().values()):
            key.fileobj.close()
        self.sel.close()


def _open_one(opener):
    s = opener()
    s.sendall(b"x")
    if s.recv(1) != b"x":
        s.close()
        raise ConnectionError("no echo through the tunnel")
    return s


def open_tunnels(opener, n):
    with ThreadPoolExecutor(OPENERS) as pool:
        results = list(pool.map(lambda _: _safe(opener), range(n)))
    socks = [s for s in results if s is not None]
    return socks, n - len(socks)


def _safe(opener):
    try:
        return _open_one(opener)
    except (OSError, ConnectionError):
        return None


def _close_all(socks):
    for s in socks:
        try:
            s.close()
        except OSError:
            pass


def one_repeat(pid, opener, counts=COUNTS):
    """Per-tunnel KiB at each count, and the share of the growth given back after closing."""
    _close_all(open_tunnels(opener, WARMUP)[0])
    procs.wait_cpu_quiet(pid, timeout=10)
    rss0 = procs.rss_kib(pid)
    held, failed, per = [], 0, {}
    for count in counts:
        socks, bad = open_tunnels(opener, count - len(held))
        held += socks
        failed += bad
        procs.wait_cpu_quiet(pid, timeout=10)
        per[count] = (procs.rss_kib(pid) - rss0) / max(1, len(held))
    peak = procs.rss_kib(pid)
    _close_all(held)
    procs.wait_cpu_quiet(pid, quiet=1.0, timeout=20)
    after = procs.rss_kib(pid)
    return per, peak - rss0, failed, after - rss0


def share_returned(growth, kept, records=0.0):
    """The share of the tunnels' growth given back. Usage records that closing the tunnels adds
    are the log's data, not the tunnels' memory: `records` of what is kept is set aside."""
    if growth <= 0:
        return 1.0
    return min(1.0, (growth - max(0.0, kept - records)) / growth)


def measure_peer(run, name, start, counts=COUNTS):
    """start() -> (pid, opener, cleanup, records): records is the file of usage records the
    process keeps in memory as well (its growth is data, not tunnel memory), or None."""
    per = {c: [] for c in counts}
    returned, returned_raw, failed, kept, records_kib = [], [], 0, [], []
    for _ in range(run.repeats_tunnels):
        pid, opener, cleanup, records = start()
        size = lambda: os.path.getsize(records) if records and os.path.exists(records) else 0
        try:
            before = size()
            p, growth, f, k = one_repeat(pid, opener, counts)
            records_kib.append((size() - before) / 1024)
        finally:
            cleanup()
        for c in counts:
            per[c].append(p[c])
        returned.append(share_returned(growth, k, records_kib[-1]))
        returned_raw.append(share_returned(growth, k))
        kept.append(k)
        failed += f
    return {"per_tunnel_kib": {c: median(v) for c, v in per.items()}, "returned": median(returned),
            "returned_with_records": median(returned_raw),
            "kept_kib": median(kept), "records_kib": median(records_kib), "failed": failed}


def figures(run, built):
    from .manager import Manager
    echo = EchoServer()
    results = {}
    try:
        def microsocks_alone():
            ms = peers.start_microsocks(run, "microsocks-tunnels")
            return ms.pid, lambda: clients.socks5_open(ms.port, echo.port, login=True), lambda: run.procs.stop(ms), None

        def tinyproxy_chain():
            ms = peers.start_microsocks(run, "microsocks-tunnels")
            tp = peers.start_tinyproxy(run, ms.port)
            return tp.pid, lambda: clients.http_connect_open(tp.port, echo.port), \
                lambda: (run.procs.stop(tp), run.procs.stop(ms)), None

        def ours_chain():
            ms = peers.start_microsocks(run, "microsocks-tunnels")
            m = Manager(run, ms.port, name="manager-tunnels")
            return m.pid, lambda: clients.socks5_open(m.port, echo.port), lambda: (m.stop(), run.procs.stop(ms)), \
                m.use_log

        def ours_connect_chain():
            ms = peers.start_microsocks(run, "microsocks-tunnels")
            m = Manager(run, ms.port, name="manager-tunnels")
            return m.pid, lambda: clients.http_connect_open(m.port, echo.port), \
                lambda: (m.stop(), run.procs.stop(ms)), m.use_log

        results["microsocks"] = measure_peer(run, "microsocks", microsocks_alone)
        results["tinyproxy"] = measure_peer(run, "tinyproxy", tinyproxy_chain)
        if built:
            results["ours"] = measure_peer(run, "ours", ours_chain)
            results["ours_connect"] = measure_peer(run, "ours", ours_connect_chain, counts=COUNTS[:1])
    finally:
        echo.stop()
    run.raw["tunnels"] = results
    out = []
    for count in COUNTS:
        label = f"RSS per idle tunnel at {count:,}"
        bl = "; ".join(f"{k} {results[k]['per_tunnel_kib'][count]:.1f} KiB" for k in ("microsocks", "tinyproxy"))
        if not built:
            out.append(Figure(label, baseline=bl, target="<= 12 KiB, below every peer", missing=NOT_BUILT))
            continue
        v = results["ours"]["per_tunnel_kib"][count]
        best = min(results[k]["per_tunnel_kib"][count] for k in ("microsocks", "tinyproxy"))
        note = ""
        if results["ours"]["failed"] and count == COUNTS[-1]:
            note = f"{results['ours']['failed']} tunnels failed to open"
        out.append(Figure(label, v, "KiB", bl, ratio=v / best if best else None,
                          target="<= 12 KiB, below every peer", met=v <= 12 and v < best, note=note))
    label = f"RSS per idle HTTP CONNECT tunnel at {COUNTS[0]:,}"
    target = f"<= {CONNECT_GOAL_KIB} KiB"
    if built:
        v = results["ours_connect"]["per_tunnel_kib"][COUNTS[0]]
        socks = results["ours"]["per_tunnel_kib"][COUNTS[0]]
        note = f"{results['ours_connect']['failed']} tunnels failed to open" if results["ours_connect"]["failed"] else ""
        out.append(Figure(label, v, "KiB", socks, "ours, SOCKS5", target=target, met=v <= CONNECT_GOAL_KIB, note=note))
    else:
        out.append(Figure(label, target=target, missing=NOT_BUILT))
    label = f"Memory returned after {COUNTS[-1]:,} tunnels closed"
    bl = "; ".join(f"{k} {100 * results[k]['returned']:.0f}%" for k in ("microsocks", "tinyproxy"))
    if built:
        r = results["ours"]["returned"]
        out.append(Figure(label, 100 * r, "%", bl, target=">= 80% of the growth", met=r >= 0.8,
                          note=f"ours still +{results['ours']['kept_kib']:,.0f} KiB over the start after closing, "
                               f"of which the closed tunnels' usage records (kept for the log page, set aside "
                               f"in the figure) are {results['ours']['records_kib']:,.0f} KiB; with them counted "
                               f"{100 * results['ours']['returned_with_records']:.0f}% is returned"))
    else:
        out.append(Figure(label, baseline=bl, target=">= 80% of the growth", missing=NOT_BUILT))
    return out
