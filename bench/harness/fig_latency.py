"""One HTTPS request at a time, each on a new connection, through a port against the same
through microsocks alone: a stall of the port's own (delayed ACK after small writes) would
show as tens of milliseconds on top of the baseline."""
from . import clients
from .table import Figure, NOT_BUILT, median

REQUESTS = 25
STALL_MS = 10.0


def sequence_ms(run, proxy, tunnel=False):
    urls = [run.nginx.url(f"/small?seq={i}", tls=True) for i in range(REQUESTS)]
    rows = clients.curl_sequence(urls, proxy, extra=["--cacert", run.certs["ca"]], tunnel=tunnel)
    ok = [r for r in rows if r["code"] == "200"]
    return [r["total"] * 1000 for r in ok], [r["first_byte"] * 1000 - r["tls"] * 1000 for r in ok], len(rows) - len(ok)


def figures(run, m, built):
    cases = {"microsocks": (clients.socks_proxy_url(run.upstream.port, login=True), False)}
    if built:
        cases["ours-socks5"] = (clients.socks_proxy_url(m.port), False)
        cases["ours-connect"] = (f"http://127.0.0.1:{m.port}", True)
    per_run = {k: [] for k in cases}
    worst = {k: [] for k in cases}
    failed = {k: 0 for k in cases}
    for _ in range(run.repeats_short):
        for name, (proxy, tunnel) in cases.items():
            totals, _, bad = sequence_ms(run, proxy, tunnel)
            failed[name] += bad
            if totals:
                per_run[name].append(median(totals))
                worst[name].append(sorted(totals)[int(0.9 * (len(totals) - 1))])
    med = {k: median(v) for k, v in per_run.items()}
    p90 = {k: median(v) for k, v in worst.items()}
    run.raw["latency_ms"] = {"median": med, "p90": p90, "failed": failed}
    out = []
    b = med["microsocks"]
    for key, label in (("ours-socks5", "HTTPS one at a time via a port, SOCKS5"),
                       ("ours-connect", "HTTPS one at a time via a port, CONNECT")):
        if not built:
            out.append(Figure(label, baseline=b, baseline_name="microsocks", unit="ms",
                              target="no stall of our own", missing=NOT_BUILT))
            continue
        v = med[key]
        met = None if v is None or b is None else (v - b) < STALL_MS and (p90[key] - p90["microsocks"]) < 3 * STALL_MS
        out.append(Figure(label, v, "ms", b, "microsocks", target="no stall (< +10 ms)", met=met,
                          note=f"p90 {p90[key]:.1f} ms vs microsocks {p90['microsocks']:.1f} ms"
                          + (f"; {failed[key]} failed" if failed[key] else "")))
    return out
