"""New connections per second, one small request each, 16 in flight: through a port as a plain
HTTP proxy against privoxy and tinyproxy, and over SOCKS5 against microsocks alone."""
from . import clients, procs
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


def socks_rates(run, cases, pids):
    """Rates, and the CPU microseconds per session of each process in `pids` and of the whole
    machine, per case: where the time of a chained session goes on a machine whose processors
    every process shares."""
    rates = {k: [] for k in cases}
    cpu = {k: {} for k in cases}
    failed = {k: 0 for k in cases}
    first_error = {}
    for _ in range(run.repeats_short):
        for name, (port, login) in cases.items():
            c0 = {who: procs.cpu_seconds(pid) for who, pid in pids.items()}
            c0["machine"] = procs.machine_cpu_seconds()
            r = clients.loadgen(run.loadgen, "socks-rate", port, run.nginx.http, login=login,
                                seconds=SECONDS, conc=INFLIGHT)
            c1 = {who: procs.cpu_seconds(pid) for who, pid in pids.items()}
            c1["machine"] = procs.machine_cpu_seconds()
            rates[name].append(r["rate"])
            if r["ok"]:
                for who in c1:
                    cpu[name].setdefault(who, []).append((c1[who] - c0[who]) * 1e6 / r["ok"])
            failed[name] += r["failed"]
            if r["first_error"]:
                first_error.setdefault(name, r["first_error"])
    per_session = {k: {who: median(v) for who, v in c.items()} for k, c in cpu.items()}
    return {k: median(v) for k, v in rates.items()}, per_session, failed, first_error


def figures(run, m, built, tiny, privoxy):
    ports = {"privoxy": privoxy.port, "tinyproxy": tiny.port}
    if built:
        ports["ours"] = m.port
    http, http_err = http_rates(run, ports)
    socks_cases = {"microsocks": (run.upstream.port, True)}
    if built:
        socks_cases["ours"] = (m.port, False)
    pids = {"microsocks": run.upstream.pid}
    if built:
        pids["ours"] = m.pid
    socks, socks_cpu, socks_failed, socks_first = socks_rates(run, socks_cases, pids)
    run.raw["connrate"] = {"http": http, "http_errors": http_err, "socks": socks,
                           "socks_cpu_us_per_session": socks_cpu,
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
        note = f"{socks_failed['ours']} failed, first: {socks_first.get('ours')}; " if socks_failed["ours"] else ""
        note += cpu_note(socks_cpu)
        out.append(Figure(label, v, "/s", b, "microsocks", target=">= 0.6x",
                          met=bool(b) and v >= 0.6 * b, note=note))
    else:
        out.append(Figure(label, baseline=socks["microsocks"], baseline_name="microsocks", unit="/s",
                          target=">= 0.6x", missing=NOT_BUILT))
    out.append(session_cpu_figure(socks_cpu if built else {}))
    return out


# The CPU of one chained SOCKS5 session in our process, against what microsocks' own hop in the
# same chain costs: below the leanest peer's hop, and at most this many microseconds.
SESSION_CPU_GOAL_US = 165


def session_cpu_figure(cpu):
    label = "CPU per chained SOCKS5 session, ours vs microsocks' hop"
    target = f"<= {SESSION_CPU_GOAL_US} us"
    chain = cpu.get("ours", {})
    if "ours" not in chain or "microsocks" not in chain:
        return Figure(label, target=target, missing=NOT_BUILT)
    ours, hop = chain["ours"], chain["microsocks"]
    return Figure(label, ours, "us", hop, "microsocks' hop", ratio=ours / hop if hop else None, target=target,
                  met=ours <= SESSION_CPU_GOAL_US,
                  note="" if ours <= SESSION_CPU_GOAL_US else
                  ("below microsocks' own hop" if ours < hop else "above microsocks' own hop"))


def cpu_note(cpu):
    """CPU per session: ours and microsocks' in the chain, and the whole machine's with and
    without our hop."""
    chain, alone = cpu.get("ours", {}), cpu.get("microsocks", {})
    if not chain or not alone:
        return ""
    return (f"CPU per session, chained: ours {chain['ours']:.0f} us, microsocks {chain['microsocks']:.0f} us, "
            f"whole machine {chain['machine']:.0f} us; microsocks alone: whole machine {alone['machine']:.0f} us")
