"""New connections per second, one small request each, 16 in flight: through a port as a plain
HTTP proxy against privoxy and tinyproxy, and over SOCKS5 against microsocks alone."""
from . import clients
from .table import Figure, NOT_BUILT, median

SECONDS = 4
INFLIGHT = 16


def http_rates(run, ports):
    target = run.nginx.url("/small")
    host = f"127.0.0.1:{run.nginx.http}"
    rates = {k: [] for k in ports}
    errors = {k: 0 for k in ports}
    for _ in range(run.repeats_short):
        for name, port in ports.items():
            rate, errs, _ = clients.wrk_proxy_rate(run.dir, port, target, host, SECONDS, INFLIGHT)
            rates[name].append(rate)
            errors[name] += errs
    return {k: median(v) for k, v in rates.items()}, errors


def socks_rates(run, cases):
    rates = {k: [] for k in cases}
    failed = {k: 0 for k in cases}
    first_error = {}
    for _ in range(run.repeats_short):
        for name, (port, login) in cases.items():
            r = clients.loadgen(run.loadgen, "socks-rate", port, run.nginx.http, login=login,
                                seconds=SECONDS, conc=INFLIGHT)
            rates[name].append(r["rate"])
            failed[name] += r["failed"]
            if r["first_error"]:
                first_error.setdefault(name, r["first_error"])
    return {k: median(v) for k, v in rates.items()}, failed, first_error


def figures(run, m, built, tiny, privoxy):
    ports = {"privoxy": privoxy.port, "tinyproxy": tiny.port}
    if built:
        ports["ours"] = m.port
    http, http_err = http_rates(run, ports)
    socks_cases = {"microsocks": (run.upstream.port, True)}
    if built:
        socks_cases["ours"] = (m.port, False)
    socks, socks_failed, socks_first = socks_rates(run, socks_cases)
    run.raw["connrate"] = {"http": http, "http_errors": http_err, "socks": socks,
                           "socks_failed": socks_failed, "socks_first_error": socks_first}
    better = max(http["privoxy"] or 0, http["tinyproxy"] or 0)
    bl = f"privoxy {http['privoxy']:,.0f}/s; tinyproxy {http['tinyproxy']:,.0f}/s"
    out = []
    label = "New conns/s, plain HTTP proxy, 16 in flight"
    if built:
        v = http["ours"]
        note = f"{http_err['ours']} errors (ours)" if http_err["ours"] else ""
        out.append(Figure(label, v, "/s", bl, ratio=v / better if better else None,
                          target=">= 1.5x the better", met=bool(better) and v >= 1.5 * better, note=note))
    else:
        out.append(Figure(label, baseline=bl, target=">= 1.5x the better", missing=NOT_BUILT))
    label = "New conns/s, SOCKS5, 16 in flight"
    if built:
        v, b = socks["ours"], socks["microsocks"]
        note = f"{socks_failed['ours']} failed, first: {socks_first.get('ours')}" if socks_failed["ours"] else ""
        out.append(Figure(label, v, "/s", b, "microsocks", target=">= 0.6x",
                          met=bool(b) and v >= 0.6 * b, note=note))
    else:
        out.append(Figure(label, baseline=socks["microsocks"], baseline_name="microsocks", unit="/s",
                          target=">= 0.6x", missing=NOT_BUILT))
    return out
