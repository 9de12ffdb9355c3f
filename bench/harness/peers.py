"""The peers a run measures against, each configured in the run's temporary folder and bound
to 127.0.0.1: nginx (the target, HTTP and HTTPS), microsocks (the upstream, with a login),
tinyproxy and privoxy (chained to the same microsocks), and mitmdump."""
import os
import shutil
import subprocess

from . import procs
from .tls import HOST_SUFFIX

UP_USER, UP_PASS = "benchuser", "benchpass"
SMALL_BYTES = 100
LARGE_MIB = 256


class Nginx:
    """Serves /small (100 bytes) and /large over HTTP and HTTPS."""

    def __init__(self, run, certs):
        self.root = os.path.join(run.dir, "www")
        os.makedirs(self.root, exist_ok=True)
        with open(os.path.join(self.root, "small"), "wb") as f:
            f.write(bytes((i * 7) % 251 for i in range(SMALL_BYTES)))
        block = os.urandom(1 << 20)
        with open(os.path.join(self.root, "large"), "wb") as f:
            for _ in range(LARGE_MIB):
                f.write(block)
        self.large_bytes = LARGE_MIB << 20
        self.http, self.https = procs.free_port(), procs.free_port()
        prefix = os.path.join(run.dir, "nginx")
        os.makedirs(os.path.join(prefix, "logs"), exist_ok=True)
        conf = os.path.join(prefix, "nginx.conf")
        with open(conf, "w") as f:
            f.write(f"""
daemon off;
master_process on;
worker_processes 1;
worker_rlimit_nofile {procs.OPEN_FILES};
user root;
pid {prefix}/nginx.pid;
error_log {prefix}/logs/error.log error;
events {{ worker_connections {procs.OPEN_FILES}; }}
http {{
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_timeout 300s;
  keepalive_requests 1000000;
  client_body_temp_path {prefix}/body;
  proxy_temp_path {prefix}/proxy;
  fastcgi_temp_path {prefix}/fastcgi;
  uwsgi_temp_path {prefix}/uwsgi;
  scgi_temp_path {prefix}/scgi;
  default_type application/octet-stream;
  server {{
    listen 127.0.0.1:{self.http};
    listen 127.0.0.1:{self.https} ssl;
    server_name _;
    ssl_certificate {certs["cert"]};
    ssl_certificate_key {certs["key"]};
    root {self.root};
  }}
}}
""")
        self.proc = run.procs.start("nginx", ["nginx", "-p", prefix, "-c", conf, "-e", f"{prefix}/logs/error.log"])
        procs.wait_port(self.http, proc=self.proc)
        procs.wait_port(self.https, proc=self.proc)

    def url(self, path, tls=False, host="127.0.0.1"):
        return f"https://{host}:{self.https}{path}" if tls else f"http://{host}:{self.http}{path}"


def start_microsocks(run, name="microsocks", hosts_names=()):
    """microsocks with the benchmark login. With hosts_names it runs in a mount namespace of its
    own whose /etc/hosts also maps those names to 127.0.0.1 (the inspection figures need many
    distinct host names); without a way to do that it runs plainly and `hosts_ok` is False."""
    port = procs.free_port()
    args = ["microsocks", "-i", "127.0.0.1", "-p", str(port), "-u", UP_USER, "-P", UP_PASS]
    hosts_ok = False
    if hosts_names and shutil.which("unshare") and os.geteuid() == 0:
        hosts = os.path.join(run.dir, "hosts")
        with open(hosts, "w") as f:
            f.write(open("/etc/hosts").read())
            f.write("\n" + "".join(f"127.0.0.1 {h}\n" for h in hosts_names))
        probe = subprocess.run(["unshare", "-m", "sh", "-c", f"mount --bind {hosts} /etc/hosts && "
                                f"getent hosts {hosts_names[0]}"], capture_output=True)
        if probe.returncode == 0:
            args = ["unshare", "-m", "sh", "-c", f'mount --bind {hosts} /etc/hosts && exec "$@"', "sh", *args]
            hosts_ok = True
    p = run.procs.start(name, args)
    procs.wait_port(port, proc=p)
    p.port, p.hosts_ok = port, hosts_ok
    return p


def start_tinyproxy(run, upstream_port):
    port = procs.free_port()
    folder = os.path.join(run.dir, "tinyproxy")
    os.makedirs(folder, exist_ok=True)
    conf = os.path.join(folder, "tinyproxy.conf")
    with open(conf, "w") as f:
        f.write(f"""User root
Group root
Port {port}
Listen 127.0.0.1
Timeout 600
MaxClients 12000
LogLevel Critical
LogFile "{folder}/tinyproxy.log"
PidFile "{folder}/tinyproxy.pid"
DisableViaHeader Yes
upstream socks5 {UP_USER}:{UP_PASS}@127.0.0.1:{upstream_port}
""")
    p = run.procs.start("tinyproxy", ["tinyproxy", "-d", "-c", conf])
    procs.wait_port(port, proc=p)
    p.port = port
    return p


def start_privoxy(run, upstream_port, certs=None, name="privoxy"):
    """privoxy forwarding everything to the microsocks upstream; with certs, HTTPS inspection on."""
    port = procs.free_port()
    folder = os.path.join(run.dir, name)
    os.makedirs(os.path.join(folder, "logs"), exist_ok=True)
    lines = [f"confdir {folder}", f"logdir {folder}/logs", f"listen-address 127.0.0.1:{port}",
             "toggle 1", "enable-remote-toggle 0", "enable-edit-actions 0", "accept-intercepted-requests 0",
             "max-client-connections 12000", "keep-alive-timeout 300", "socket-timeout 300",
             f"forward-socks5 / {UP_USER}:{UP_PASS}@127.0.0.1:{upstream_port} ."]
    with open(os.path.join(folder, "bench.action"), "w") as f:
        f.write("{+https-inspection}\n/\n" if certs else "{}\n/\n")
    lines.append("actionsfile bench.action")
    if certs:
        ca_dir = os.path.join(folder, "CA")
        os.makedirs(os.path.join(folder, "certs"), exist_ok=True)
        os.makedirs(ca_dir, exist_ok=True)
        shutil.copy(certs["ca"], os.path.join(ca_dir, "cacert.crt"))
        shutil.copy(certs["ca_key"], os.path.join(ca_dir, "cakey.pem"))
        shutil.copy(certs["ca"], os.path.join(ca_dir, "trusted.pem"))
        lines += [f"ca-directory {ca_dir}", "ca-cert-file cacert.crt", "ca-key-file cakey.pem",
                  f"certificate-directory {folder}/certs", "trusted-cas-file trusted.pem"]
    conf = os.path.join(folder, "config")
    with open(conf, "w") as f:
        f.write("\n".join(lines) + "\n")
    p = run.procs.start(name, ["privoxy", "--no-daemon", conf])
    procs.wait_port(port, proc=p)
    p.port = port
    return p


def start_mitmdump(run, upstream_http_proxy_port, certs):
    """mitmdump intercepting HTTPS with the test CA, chained into the given HTTP proxy port (the
    same way on as the program's own inspection port takes)."""
    port = procs.free_port()
    confdir = os.path.join(run.dir, "mitmproxy")
    os.makedirs(confdir, exist_ok=True)
    shutil.copy(certs["bundle"], os.path.join(confdir, "mitmproxy-ca.pem"))
    p = run.procs.start("mitmdump", [
        "mitmdump", "-q", "--listen-host", "127.0.0.1", "-p", str(port),
        "--mode", f"upstream:http://127.0.0.1:{upstream_http_proxy_port}",
        "--set", f"confdir={confdir}", "--set", f"ssl_verify_upstream_trusted_ca={certs['ca']}",
        "--set", "flow_detail=0", "--set", "termlog_verbosity=error", "--set", "connection_strategy=lazy"])
    procs.wait_port(port, proc=p, timeout=30)
    p.port = port
    return p


def bench_host(i):
    return f"h{i}.{HOST_SUFFIX}"
