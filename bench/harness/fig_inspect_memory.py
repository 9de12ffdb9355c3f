"""Peak resident memory of the manager while one large body passes through its inspection port:
an HTTPS download and a plain-HTTP upload of 200 MB, each beside the same transfer of 20 MB in
the same process and run. Bodies stream through, so the peak must not grow with the size."""
import hashlib
import http.server
import os
import subprocess
import threading

from . import procs
from .manager import Manager
from .table import Figure, NOT_BUILT, median

SIZES_MB = (20, 200)
LIMIT_RATIO = 1.25


class UploadSink:
    """Takes POSTed bodies of any length, reads them in pieces and answers their length."""

    def __init__(self):
        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_POST(self):
                left = int(self.headers.get("Content-Length", "0"))
                got = 0
                while left:
                    data = self.rfile.read(min(left, 1 << 20))
                    if not data:
                        break
                    got += len(data)
                    left -= len(data)
                body = str(got).encode()
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def peak_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return None


def reset_peak(pid):
    """Lets the peak start again from the present resident size (Linux 4.0 and later)."""
    with open(f"/proc/{pid}/clear_refs", "w") as f:
        f.write("5")


def write_file(path, mb):
    block = hashlib.sha256(b"vostek").digest() * (1 << 15)  # 1 MiB
    with open(path, "wb") as f:
        for _ in range(mb):
            f.write(block)


def curl(args):
    r = subprocess.run(["curl", "-sS", "-k", "--max-time", "300", "-o", "/dev/null", "-w", "%{http_code}", *args],
                       capture_output=True, timeout=330)
    return r.returncode == 0 and r.stdout == b"200", r.stderr.decode(errors="replace")


def transfer_peak(pid, args):
    reset_peak(pid)
    ok, err = curl(args)
    if not ok:
        raise RuntimeError(f"transfer through the inspection port failed: {err}")
    return peak_kib(pid)


def figures(run, built):
    if not built:
        return [Figure("inspection port peak RSS, 200 MB download", missing=NOT_BUILT),
                Figure("inspection port peak RSS, 200 MB upload", missing=NOT_BUILT)]
    for mb in SIZES_MB:
        write_file(os.path.join(run.nginx.root, f"body{mb}"), mb)
        write_file(os.path.join(run.dir, f"upload{mb}"), mb)
    sink = UploadSink()
    m = Manager(run, run.upstream.port, name="manager-inspect-memory")
    try:
        proxy = f"http://127.0.0.1:{m.inspect_port}"
        procs.wait_port(m.inspect_port, proc=m.proc, timeout=30)
        # One small exchange first: the signing CA, the site's certificate and the kept
        # connections are made before anything is measured.
        curl(["-x", proxy, run.nginx.url("/small", tls=True)])
        idle = procs.rss_kib(m.pid)
        peaks = {("download", mb): [] for mb in SIZES_MB} | {("upload", mb): [] for mb in SIZES_MB}
        for _ in range(run.repeats_short):
            for mb in SIZES_MB:
                peaks[("download", mb)].append(
                    transfer_peak(m.pid, ["-x", proxy, run.nginx.url(f"/body{mb}", tls=True)]))
                peaks[("upload", mb)].append(
                    transfer_peak(m.pid, ["-x", proxy, "-H", "Expect:", "--data-binary",
                                          "@" + os.path.join(run.dir, f"upload{mb}"),
                                          f"http://127.0.0.1:{sink.port}/upload{mb}"]))
        run.raw["inspect_memory_kib"] = {"idle": idle, **{f"{k}_{mb}MB": v for (k, mb), v in peaks.items()}}
    finally:
        m.stop()
        sink.stop()
    out = []
    small, large = SIZES_MB
    for kind, how in (("download", "HTTPS"), ("upload", "plain HTTP")):
        ours = median(peaks[(kind, large)]) / 1024
        base = median(peaks[(kind, small)]) / 1024
        ratio = ours / base
        out.append(Figure(f"inspection port peak RSS, {large} MB {how} {kind}", ours, "MiB", base,
                          f"{small} MB {kind}", target=f"<= {LIMIT_RATIO}x", met=ratio <= LIMIT_RATIO,
                          note=f"idle {idle / 1024:.1f} MiB"))
    return out
