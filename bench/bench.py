"""Runs every benchmark figure of the proxy manager against its peers in one go and prints one
table; see bench/run.sh, which sets up, builds and calls this with the build folder."""
import argparse
import datetime
import json
import os
import shutil
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import (fig_connrate, fig_inspect, fig_inspect_memory, fig_latency, fig_relay,  # noqa: E402
                     fig_tunnels, fig_uselog, fig_uselog_scale, peers, procs, table, tls)
from harness.manager import Manager  # noqa: E402

GROUPS = ["relay", "connrate", "latency", "inspect", "inspectmem", "tunnels", "uselog", "uselogscale"]


class Run:
    def __init__(self, args):
        self.repo = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
        build = os.path.abspath(args.build_dir)
        self.binary = os.path.join(build, "vostek-proxy-manager")
        self.loadgen = os.path.join(build, "loadgen")
        self.jsonl_parse = os.path.join(build, "jsonl_parse")
        self.dir = tempfile.mkdtemp(prefix="vostek-bench-")
        os.chmod(self.dir, 0o755)  # nginx workers read the served files
        self.home = os.path.join(self.dir, "home")
        os.makedirs(self.home)
        env = {k: v for k, v in os.environ.items() if not k.lower().endswith("_proxy")}
        env["HOME"] = self.home
        self.procs = procs.Procs(self.dir, args.pidfile or os.path.join(self.dir, "pids"), env)
        self.repeats = args.repeats
        self.repeats_short = max(3, args.repeats - 2)
        self.repeats_tunnels = 3
        self.raw = {}
        self.manager_env = {}
        self.keep = args.keep


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build-dir", default="build")
    ap.add_argument("--pidfile")
    ap.add_argument("--repeats", type=int, default=5)
    ap.add_argument("--only", help="comma-separated groups: " + ",".join(GROUPS))
    ap.add_argument("--results", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "results"))
    ap.add_argument("--keep", action="store_true", help="keep the temporary folder")
    args = ap.parse_args()
    groups = args.only.split(",") if args.only else GROUPS
    procs.raise_own_open_files()
    run = Run(args)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    started = time.time()
    load_start = procs.load_average()
    figures = []
    try:
        figures = measure(run, groups)
    finally:
        run.procs.stop_all()
        if not args.keep and sys.exc_info()[0] is not None:
            shutil.rmtree(run.dir, ignore_errors=True)
    load_end = procs.load_average()
    header = [f"Vostek Proxy Manager benchmark, {datetime.datetime.now():%Y-%m-%d %H:%M:%S}, "
              f"{os.cpu_count()} CPUs, load average at start {' '.join(load_start)}, at end {' '.join(load_end)}, "
              f"{time.time() - started:.0f} s",
              f"Every figure is the median of {run.repeats_short}-{run.repeats} runs; ratios are ours / the "
              "baseline measured in this run. All traffic on 127.0.0.1."]
    text = table.render(figures, header)
    print(text)
    os.makedirs(args.results, exist_ok=True)
    stamp = datetime.datetime.now().strftime("%Y%m%d-%H%M%S")
    with open(os.path.join(args.results, f"bench-{stamp}.txt"), "w") as f:
        f.write(text + "\n")
    with open(os.path.join(args.results, f"bench-{stamp}.json"), "w") as f:
        json.dump({"load_start": load_start, "load_end": load_end, "figures": [x.as_dict() for x in figures],
                   "raw": run.raw}, f, indent=2, default=str)
    print(f"Written to {args.results}/bench-{stamp}.txt and .json")
    if args.keep:
        print(f"Temporary folder kept: {run.dir}")
    else:
        shutil.rmtree(run.dir, ignore_errors=True)


def measure(run, groups):
    figures = []
    run.certs = tls.make_ca_and_server(os.path.join(run.dir, "tls"))
    # The inspection port checks the target's certificate: it trusts the test CA like a system root.
    run.manager_env = {"SSL_CERT_FILE": run.certs["ca"], "VOSTEK_INSPECT_EXTRA_CA_FILE": run.certs["ca"]}
    run.nginx = peers.Nginx(run, run.certs)
    names = [peers.bench_host(i) for i in range(1 + 8 * run.repeats)]
    run.upstream = peers.start_microsocks(run, hosts_names=names)
    m = Manager(run, run.upstream.port)
    built = fig_relay.engine_relays(run, m)
    tiny = peers.start_tinyproxy(run, run.upstream.port)
    privoxy = peers.start_privoxy(run, run.upstream.port)
    if "relay" in groups:
        figures += step("relay", lambda: fig_relay.figures(run, m if built else None, tiny, privoxy))
    if "connrate" in groups:
        figures += step("connrate", lambda: fig_connrate.figures(run, m, built, tiny, privoxy))
    if "latency" in groups:
        figures += step("latency", lambda: fig_latency.figures(run, m, built))
    if "inspect" in groups:
        figures += step("inspect", lambda: fig_inspect.figures(run, m, m.port if built else tiny.port))
    if "inspectmem" in groups:
        figures += step("inspectmem", lambda: fig_inspect_memory.figures(run, built))
    m.stop()
    run.procs.stop(tiny)
    run.procs.stop(privoxy)
    if "tunnels" in groups:
        figures += step("tunnels", lambda: fig_tunnels.figures(run, built))
    if "uselog" in groups:
        figures += step("uselog", lambda: fig_uselog.figures(run, built))
    if "uselogscale" in groups:
        figures += step("uselogscale", lambda: fig_uselog_scale.figures(run, built))
    return figures


def step(name, fn):
    t0 = time.time()
    print(f"[bench] {name} ...", file=sys.stderr, flush=True)
    try:
        out = fn()
    except Exception as e:  # one failing group must not hide the others' figures
        import traceback
        traceback.print_exc()
        out = [table.Figure(f"{name} (failed)", missing=f"error: {e}")]
    print(f"[bench] {name} done in {time.time() - t0:.0f} s", file=sys.stderr, flush=True)
    return out


if __name__ == "__main__":
    main()
