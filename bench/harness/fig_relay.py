"""Bulk download through a port (SOCKS5 and HTTP CONNECT) against microsocks alone, and the
relaying process's CPU seconds per GB against tinyproxy and privoxy in the same chain."""
from . import clients, procs
from .table import Figure, NOT_BUILT, median

GB = 1e9
MB = 1e6


def engine_relays(run, m):
    """True once a port relays a request end to end (the engine's sessions are built)."""
    for tunnel, proxy in ((False, clients.socks_proxy_url(m.port)), (True, f"http://127.0.0.1:{m.port}")):
        n, _, code = clients.curl_download(run.nginx.url("/small"), proxy, tunnel=tunnel, timeout=10)
        if code != "200" or n != 100:
            return False
    return True


def measure(run, m, tiny, privoxy):
    url = run.nginx.url("/large")
    cases = {
        "microsocks": (clients.socks_proxy_url(run.upstream.port, login=True), False, run.upstream.pid),
        "tinyproxy": (f"http://127.0.0.1:{tiny.port}", True, tiny.pid),
        "privoxy": (f"http://127.0.0.1:{privoxy.port}", True, privoxy.pid),
    }
    if m is not None:
        cases["ours-socks5"] = (clients.socks_proxy_url(m.port), False, m.pid)
        cases["ours-connect"] = (f"http://127.0.0.1:{m.port}", True, m.pid)
    speed = {k: [] for k in cases}
    cpu = {k: [] for k in cases}
    failures = {k: 0 for k in cases}
    for _ in range(run.repeats):
        for name, (proxy, tunnel, pid) in cases.items():
            c0 = procs.cpu_seconds(pid)
            n, secs, code = clients.curl_download(url, proxy, tunnel=tunnel)
            c1 = procs.cpu_seconds(pid)
            if code != "200" or n != run.nginx.large_bytes or secs <= 0:
                failures[name] += 1
                continue
            speed[name].append(n / secs / MB)
            cpu[name].append((c1 - c0) / (n / GB))
    med = {k: median(v) for k, v in speed.items()}
    cpg = {k: median(v) for k, v in cpu.items()}
    return med, cpg, failures


def figures(run, m, tiny, privoxy):
    built = m is not None and engine_relays(run, m)
    med, cpg, failures = measure(run, m if built else None, tiny, privoxy)
    run.raw["relay"] = {"MB/s": med, "cpu_s_per_GB": cpg, "failures": failures}
    base = med["microsocks"]
    out = []
    peers_note = (f"microsocks alone {cpg['microsocks']:.2f} CPU-s/GB; tinyproxy {med['tinyproxy']:.0f} MB/s, "
                  f"privoxy {med['privoxy']:.0f} MB/s" if all(v is not None for v in
                  (cpg["microsocks"], med["tinyproxy"], med["privoxy"])) else "")
    for key, label in (("ours-socks5", "Bulk download via a port, SOCKS5"),
                       ("ours-connect", "Bulk download via a port, HTTP CONNECT")):
        if not built:
            out.append(Figure(label, baseline=base, baseline_name="microsocks", unit="MB/s",
                              target=">= 0.9x", missing=NOT_BUILT))
            continue
        v = med[key]
        ratio = v / base if v and base else None
        out.append(Figure(label, v, "MB/s", base, "microsocks", target=">= 0.9x",
                          met=None if ratio is None else ratio >= 0.9,
                          note=(f"{failures[key]} failed downloads; " if failures[key] else "") +
                          (peers_note if key == "ours-socks5" else "")))
    worst = [cpg["tinyproxy"], cpg["privoxy"]]
    best_peer = min(v for v in worst if v is not None) if any(v is not None for v in worst) else None
    bl = f"tinyproxy {_f(cpg['tinyproxy'])}; privoxy {_f(cpg['privoxy'])}"
    for key, label in (("ours-connect", "CPU-s per GB relayed, HTTP CONNECT"),
                       ("ours-socks5", "CPU-s per GB relayed, SOCKS5")):
        if not built:
            out.append(Figure(label, baseline=bl, target="below both", missing=NOT_BUILT))
            continue
        v = cpg[key]
        out.append(Figure(label, v, "CPU-s/GB", bl, ratio=(v / best_peer if v is not None and best_peer else None),
                          target="below both", met=None if v is None or best_peer is None else v < best_peer))
    return out


def _f(v):
    return "-" if v is None else f"{v:.2f}"
