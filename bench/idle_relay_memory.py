"""Memory of idle relayed connections: resident memory per held-open SOCKS5 tunnel in the
manager, as a ratio against microsocks (the upstream, one thread per client) in the same run.

    /usr/bin/python3 bench/idle_relay_memory.py [connections]

Needs the build (build/vostek-proxy-manager) and microsocks; everything runs on 127.0.0.1."""
import os
import resource
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "integration"))
from conftest import Manager, Target, Upstream, free_port_pair, port_record, proxy_data  # noqa: E402
from proxy_clients import recv_exact, socks5_open  # noqa: E402


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS"):
                return int(line.split()[1])
    return 0


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, max(soft, 4 * n + 256)), hard))
    home = tempfile.mkdtemp(prefix="vostek-bench-")
    up, target = Upstream(), Target()
    port = free_port_pair()
    m = Manager(home, data=proxy_data([port_record(port, up)]))
    held = []
    try:
        m.wait_ports([port])
        for _ in range(50):  # warm up caches and pools
            s, _ = socks5_open(port, "127.0.0.1", target.port)
            recv_exact(s, 10)
            s.close()
        time.sleep(1)
        m0, u0 = rss_kb(m.proc.pid), rss_kb(up.proc.pid)
        for _ in range(n):
            s, _ = socks5_open(port, "127.0.0.1", target.port)
            recv_exact(s, 10)
            held.append(s)
        time.sleep(1)
        manager = (rss_kb(m.proc.pid) - m0) / n
        upstream = (rss_kb(up.proc.pid) - u0) / n
        print(f"{n} idle tunnels: manager {manager:.1f} KB each, microsocks {upstream:.1f} KB each, "
              f"ratio {manager / upstream:.2f}")
    finally:
        for s in held:
            s.close()
        m.stop()
        up.stop()
        target.stop()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
