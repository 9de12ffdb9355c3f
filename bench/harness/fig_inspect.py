"""HTTPS requests per second through the inspection port (new client connections, and
keep-alive) against mitmdump and privoxy's inspection on the same target; and the time to the
first response for a host the inspection port has not seen against one it has."""
from . import clients, peers
from .table import Figure, NOT_BUILT, median

SECONDS = 4
INFLIGHT = 16
# By name: privoxy's TLS library checks names only, not IP addresses, against the certificate.
TARGET_HOST = "localhost"
NEW_HOSTS_PER_REPEAT = 8


def https_ok(run, proxy_port, host=TARGET_HOST):
    rows = clients.curl_sequence([run.nginx.url("/small", tls=True, host=host)],
                                 f"http://127.0.0.1:{proxy_port}", extra=["-k"])
    return bool(rows) and rows[0]["code"] == "200"


def rates(run, cases):
    out = {k: {"new": [], "keepalive": []} for k in cases}
    failed = {k: 0 for k in cases}
    for _ in range(run.repeats_short):
        for name, port in cases.items():
            for mode in ("new", "keepalive"):
                res = clients.loadgen(run.loadgen, "https-rate", port, run.nginx.https, seconds=SECONDS,
                                      conc=INFLIGHT, keepalive=mode == "keepalive", host=TARGET_HOST)
                failed[name] += res["failed"]
                if res["first_error"]:
                    run.raw.setdefault("inspect_first_error", {}).setdefault(name, res["first_error"])
                out[name][mode].append(res["rate"])
    return {k: {m: median(v) for m, v in d.items()} for k, d in out.items()}, failed


def new_host_times(run, port):
    """Median ms of first requests to hosts never seen, and of requests to a host already seen,
    each on a new client connection, taken in alternation."""
    new, seen, new_tls, seen_tls = [], [], [], []
    seen_url = run.nginx.url("/small", tls=True, host=peers.bench_host(0))
    proxy = f"http://127.0.0.1:{port}"
    clients.curl_sequence([seen_url], proxy, extra=["-k"])
    for r in range(run.repeats_short):
        urls = []
        for i in range(NEW_HOSTS_PER_REPEAT):
            urls.append(run.nginx.url("/small", tls=True, host=peers.bench_host(1 + r * NEW_HOSTS_PER_REPEAT + i)))
            urls.append(seen_url)
        rows = clients.curl_sequence(urls, proxy, extra=["-k"])
        if len(rows) != len(urls) or any(x["code"] != "200" for x in rows):
            return None, None, None, None
        new.append(median([x["total"] * 1000 for x in rows[0::2]]))
        seen.append(median([x["total"] * 1000 for x in rows[1::2]]))
        # The client's TLS handshake with the inspection port: where a host's certificate is made.
        new_tls.append(median([(x["tls"] - x["connect"]) * 1000 for x in rows[0::2]]))
        seen_tls.append(median([(x["tls"] - x["connect"]) * 1000 for x in rows[1::2]]))
    return median(new), median(seen), median(new_tls), median(seen_tls)


def listening(port):
    import socket
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1):
            return True
    except OSError:
        return False


def figures(run, m, mitm_upstream_port):
    built = m is not None and https_ok(run, m.inspect_port)
    missing = NOT_BUILT
    if m is not None and not built and listening(m.inspect_port):
        missing = "n/a (inspection port fails HTTPS)"
    privoxy = peers.start_privoxy(run, run.upstream.port, certs=run.certs, name="privoxy-inspect")
    mitm = peers.start_mitmdump(run, mitm_upstream_port, run.certs)
    try:
        cases = {"mitmdump": mitm.port, "privoxy": privoxy.port}
        for name, port in cases.items():
            if not https_ok(run, port):
                run.raw.setdefault("inspect_errors", []).append(f"{name} does not answer HTTPS")
        if built:
            cases["ours"] = m.inspect_port
        r, failed = rates(run, cases)
        newhost = new_host_times(run, m.inspect_port) if built and run.upstream.hosts_ok else (None,) * 4
        mitm_newhost = new_host_times(run, mitm.port) if run.upstream.hosts_ok else (None,) * 4
    finally:
        run.procs.stop(mitm)
        run.procs.stop(privoxy)
    run.raw["inspect"] = {"rates": r, "failed": failed, "new_host_ms": newhost, "mitmdump_new_host_ms": mitm_newhost,
                          "mitmdump_chained_into": mitm_upstream_port}
    out = []
    for mode, label in (("new", "HTTPS req/s via inspection port, new conns"),
                        ("keepalive", "HTTPS req/s via inspection port, keep-alive")):
        bl = f"mitmdump {r['mitmdump'][mode]:,.0f}/s; privoxy {r['privoxy'][mode]:,.0f}/s"
        if not built:
            out.append(Figure(label, baseline=bl, target=">= 6x mitmdump", missing=missing))
            continue
        v, b = r["ours"][mode], r["mitmdump"][mode]
        out.append(Figure(label, v, "/s", bl, ratio=v / b if b else None, target=">= 6x mitmdump",
                          met=bool(b) and v >= 6 * b,
                          note=f"{failed['ours']} failed requests (ours)" if failed["ours"] else ""))
    label = "First response, new host vs seen (inspection)"
    if not built:
        out.append(Figure(label, target="<= 3x", missing=missing))
    elif newhost[0] is None:
        out.append(Figure(label, target="<= 3x", missing="n/a (no host names for the upstream)"
                          if not run.upstream.hosts_ok else "n/a (requests by host name failed)"))
    else:
        note = (f"TLS handshake with the inspection port: new host {newhost[2]:.1f} ms, seen {newhost[3]:.1f} ms"
                " (the rest of a new host's time is its first connection through the port and microsocks)")
        if mitm_newhost[0] is not None:
            note += (f"; mitmdump: new {mitm_newhost[0]:.0f} ms (TLS {mitm_newhost[2]:.1f}), "
                     f"seen {mitm_newhost[1]:.0f} ms (TLS {mitm_newhost[3]:.1f})")
        out.append(Figure(label, newhost[0], "ms", newhost[1], "seen host", target="<= 3x",
                          met=newhost[0] <= 3 * newhost[1], note=note))
    return out
