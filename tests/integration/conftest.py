"""Shared fixtures: the real program with a temporary HOME, a real microsocks upstream with a
login, and small local target servers. Everything listens on 127.0.0.1 and is stopped after use."""
import http.server
import json
import os
import pathlib
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import urllib.request

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
# VOSTEK_BINARY picks another build of the program (a sanitizer build, for example). A Windows
# build (".exe") runs under Wine, with a prefix of the run's own; only the tests marked "windows"
# are for it (pytest -m windows): the rest look at Linux itself (/proc, users, limits, browsers).
BINARY = pathlib.Path(os.environ.get("VOSTEK_BINARY") or REPO / "build" / "vostek-proxy-manager")
WINDOWS = BINARY.suffix == ".exe"
# Whether the program's files carry POSIX modes to check (on Windows the profile's access lists
# keep them private).
POSIX_MODES = not WINDOWS
# The test programs built beside it; Linux's own for the Windows program (they only write files).
TOOLS = (REPO / "build" if WINDOWS else BINARY.parent) / "tools"
# A sanitizer build runs several times slower: its runs set this factor, and every wait for the
# program is that much longer (what is waited for stays the same).
TIME_FACTOR = float(os.environ.get("VOSTEK_TEST_TIME_FACTOR") or (2 if WINDOWS else 1))


def scaled(seconds):
    return seconds * TIME_FACTOR


# Ports handed out in this run. A port is given out once only, so that the program's API port,
# its monitoring port, a proxy port and its inspection port never fall on the same number; and
# they are taken below the system's range of ephemeral ports, so that no outgoing connection of
# the tests or the program takes one of them between the choice and the program's bind. (Both
# happened: a proxy port that fell on the monitoring port of the same program answered a SOCKS5
# greeting with a reset.)
_GIVEN = set()
_LOW, _HIGH = 20000, 30000


def _ephemeral_start():
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            return int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return 32768


def _bindable(port):
    for family, host in ((socket.AF_INET, "127.0.0.1"), (socket.AF_INET6, "::1")):
        try:
            with socket.socket(family) as s:
                s.bind((host, port))
        except OSError as e:
            if family == socket.AF_INET6 and e.errno in (97, 99):  # no IPv6 on this machine
                continue
            return False
    return True


def free_port(offset=None):
    """A port that nothing listens on and that this run has not handed out before; with offset,
    port + offset satisfies the same."""
    import random
    high = min(_HIGH, _ephemeral_start()) - (offset or 0)
    for _ in range(2000):
        p = random.randrange(_LOW, high)
        pair = [p] if offset is None else [p, p + offset]
        if any(q in _GIVEN for q in pair) or not all(_bindable(q) for q in pair):
            continue
        _GIVEN.update(pair)
        return p
    raise RuntimeError("no free port")


def free_port_pair(offset=2000):
    """A port p such that p and p + offset are both free (the inspection port is p + 2000)."""
    return free_port(offset)


def refused_session(port):
    """A client that speaks neither SOCKS5 nor HTTP: the session is refused and recorded."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.sendall(b"\x16garbage that is no proxy protocol\r\n\r\n")
        s.settimeout(10)
        try:
            while s.recv(4096):
                pass
        except OSError:
            pass


def wait_port(port, host="127.0.0.1", timeout=10.0):
    end = time.time() + scaled(timeout)
    while time.time() < end:
        try:
            with socket.create_connection((host, port), timeout=0.5):
                return True
        except OSError:
            time.sleep(0.05)
    raise TimeoutError(f"nothing listens on {host}:{port}")


def _tcp_table():
    """(local port, state) of every TCP socket of this machine, read from /proc; states are "0A"
    listening, "01" established."""
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                next(f)
                rows = [line.split() for line in f]
        except OSError:
            continue
        for fields in rows:
            yield int(fields[1].rsplit(":", 1)[1], 16), fields[3]


def _tcp_sockets(port, state):
    """Sockets of this machine in a TCP state whose local port is the port."""
    return sum(1 for local, s in _tcp_table() if local == port and s == state)


def listening_ports():
    """Every TCP port some socket of this machine listens on, read from /proc at once."""
    return {local for local, state in _tcp_table() if state == "0A"}


def listening(port):
    """True when some socket listens on the TCP port (read from /proc, so no connection is made:
    a probe connection would be a client session of its own)."""
    return _tcp_sockets(port, "0A") > 0


def wait_for(predicate, what, timeout=15.0):
    """Polls the predicate until it gives a true value, and returns that value; raises TimeoutError
    naming what was awaited when it has not come within the (scaled) timeout."""
    end = time.time() + scaled(timeout)
    while time.time() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise TimeoutError(what)


def wait_established(port, count=1, timeout=10.0):
    """Waits until a server on the port holds at least count established connections."""
    end = time.time() + scaled(timeout)
    while time.time() < end:
        if _tcp_sockets(port, "01") >= count:
            return True
        time.sleep(0.02)
    raise TimeoutError(f"no connection reached port {port}")


def wait_listening(port, timeout=10.0):
    end = time.time() + scaled(timeout)
    while time.time() < end:
        if listening(port):
            return True
        time.sleep(0.05)
    raise TimeoutError(f"nothing listens on port {port}")


class Upstream:
    """microsocks with user name and password."""

    def __init__(self, user="user1", password="pass1"):
        self.user, self.password = user, password
        self.port = free_port()
        self.proc = subprocess.Popen(
            ["microsocks", "-i", "127.0.0.1", "-p", str(self.port), "-u", user, "-P", password],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_port(self.port)

    @property
    def server(self):
        return f"127.0.0.1:{self.port}"

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def restart(self):
        """Starts microsocks again on the same port (after stop)."""
        self.stop()
        self.proc = subprocess.Popen(
            ["microsocks", "-i", "127.0.0.1", "-p", str(self.port), "-u", self.user, "-P", self.password],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_listening(self.port)


class SocketSite:
    """A site on 127.0.0.1 that speaks over plain sockets: each connection goes to handle(conn) on a
    thread of its own and is closed after it. A broken connection ends its handling quietly."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.sock.settimeout(0.2)
        self.port = self.sock.getsockname()[1]
        self.running = True
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def handle(self, conn):
        raise NotImplementedError

    def _serve(self):
        while self.running:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                continue
            threading.Thread(target=self._client, args=(conn,), daemon=True).start()

    def _client(self, conn):
        with conn:
            conn.settimeout(5)
            try:
                self.handle(conn)
            except OSError:
                pass

    def stop(self):
        self.running = False
        self.thread.join(5)
        self.sock.close()


class DuplexUpstream(SocketSite):
    """A small SOCKS5 upstream with a login that copies each direction on a thread of its own and
    passes the end of one direction on without ending the other (microsocks copies one direction
    at a time and ends both at the first end it sees). It remembers each user name it was given and
    each address asked for (host as sent: a name stays a name), in the order given, and of each
    greeting the methods offered and how many bytes had arrived behind it before it was answered.

    user None: any user name and password is taken. reply_with_first_bytes: the reply waits for what
    the target says first (a banner) and goes out in one piece with it, as a busy server's reply and
    the next bytes may arrive."""

    def __init__(self, user="user1", password="pass1", reply_with_first_bytes=False):
        self.user, self.password = user, password
        self.reply_with_first_bytes = reply_with_first_bytes
        self.users, self.targets, self.offers, self.sent_ahead = [], [], [], []
        super().__init__()

    @property
    def server(self):
        return f"127.0.0.1:{self.port}"

    def handle(self, conn):
        # The relay may stay quiet for long: no time limit on the client's side.
        conn.settimeout(None)
        try:
            _, count = recv_exactly(conn, 2)
            self.offers.append(recv_exactly(conn, count))
            try:
                self.sent_ahead.append(len(conn.recv(4096, socket.MSG_PEEK | socket.MSG_DONTWAIT)))
            except BlockingIOError:
                self.sent_ahead.append(0)
            conn.sendall(b"\x05\x02")
            _, ulen = recv_exactly(conn, 2)
            user = recv_exactly(conn, ulen)
            password = recv_exactly(conn, recv_exactly(conn, 1)[0])
            self.users.append(user.decode("utf-8", "replace"))
            if self.user is not None and (user, password) != (self.user.encode(), self.password.encode()):
                conn.sendall(b"\x01\x01")
                return
            conn.sendall(b"\x01\x00")
            _, _, _, kind = recv_exactly(conn, 4)
            if kind == 1:
                host = socket.inet_ntoa(recv_exactly(conn, 4))
            elif kind == 4:
                host = socket.inet_ntop(socket.AF_INET6, recv_exactly(conn, 16))
            else:
                host = recv_exactly(conn, recv_exactly(conn, 1)[0]).decode()
            port = int.from_bytes(recv_exactly(conn, 2), "big")
            self.targets.append(f"{host}:{port}")
            target = socket.create_connection((host, port), timeout=5)
            target.settimeout(None)
        except OSError:
            return
        first = target.recv(65536) if self.reply_with_first_bytes else b""
        conn.sendall(b"\x05\x00\x00\x01" + bytes(6) + first)

        def copy(src, dst):
            try:
                while True:
                    data = src.recv(65536)
                    if not data:
                        break
                    dst.sendall(data)
                dst.shutdown(socket.SHUT_WR)
            except OSError:
                for s in (src, dst):
                    try:
                        s.shutdown(socket.SHUT_RDWR)
                    except OSError:
                        pass
        threads = [threading.Thread(target=copy, args=(conn, target), daemon=True),
                   threading.Thread(target=copy, args=(target, conn), daemon=True)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        target.close()


def recv_exactly(conn, n):
    """n bytes from the socket; ConnectionError when it ends first."""
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise ConnectionError("closed")
        data += chunk
    return data


class _TargetHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _reply(self, body):
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.server.seen.append(self.path)
        if self.path.startswith("/bytes/"):
            n = int(self.path.split("/")[2])
            body = target_bytes(n)
        else:
            body = f"target {self.command} {self.path} host={self.headers.get('Host')}".encode()
        self._reply(body)

    def _describe(self):
        """Methods other than GET and POST: the X-Seen field names the request line the site saw."""
        self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.send_response(200)
        self.send_header("X-Seen", f"{self.command} {self.path}")
        self.send_header("Content-Length", "0")
        self.end_headers()

    do_HEAD = do_PUT = do_DELETE = do_PATCH = do_PROPFIND = do_OPTIONS = _describe

    def do_POST(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            data = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0], 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass  # trailer lines
                    break
                data += self.rfile.read(size)
                self.rfile.readline()
        else:
            data = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self._reply(b"echo:" + data)


_PATTERN = bytes((i * 7) % 251 for i in range(251))  # the byte at i repeats every 251 bytes


def write_exchange_store(path, count, body_bytes, port, started_ms):
    """An exchange store (http_exchanges.log) of `count` plain-HTTP GETs on `port`, each with a
    text body of `body_bytes`, a millisecond apart from `started_ms` on; written a line at a time
    in the store's own format. Returns the file's size."""
    import base64

    def b64(data):
        return base64.b64encode(data).decode()

    text_type = [[b64(b"Content-Type"), b64(b"text/plain")]]
    with open(path, "w") as f:
        for i in range(count):
            body = (f"exchange {i} ".encode() * (body_bytes // 10 + 1))[:body_bytes]
            f.write(json.dumps({
                "id": f"stored-{i}", "port": port, "started_ms": started_ms + i, "start_time": "", "end_time": "",
                "method": "GET", "url": f"http://site.test/{i}", "request_version": 11, "request_headers": [],
                "request_body": "", "request_body_length": 0, "status_code": 200, "status_text": "OK",
                "response_version": 11, "response_headers": text_type, "response_body": b64(body),
                "response_body_length": len(body), "content_length": len(body), "response_time": 1,
                "blocked_ms": -1, "connect_ms": -1, "send_ms": 0, "wait_ms": 1, "receive_ms": 0}) + "\n")
    os.chmod(path, 0o600)
    return os.path.getsize(path)


def target_bytes(n):
    """The body that GET /bytes/N answers: byte i is (i * 7) % 251."""
    return (_PATTERN * (n // 251 + 1))[:n]


class _V6Server(http.server.ThreadingHTTPServer):
    address_family = socket.AF_INET6


class Target:
    """A small HTTP server: GET /bytes/N answers N known bytes, other GETs describe the request,
    POST echoes the body. With also_v6, the same port also answers on ::1 (so that "localhost"
    reaches it whichever address it resolves to)."""

    def __init__(self, host="127.0.0.1", also_v6=False):
        for _ in range(50):
            cls = _V6Server if ":" in host else http.server.ThreadingHTTPServer
            self.servers = [cls((host, 0), _TargetHandler)]
            self.port = self.servers[0].server_address[1]
            if not also_v6:
                break
            try:
                self.servers.append(_V6Server(("::1", self.port), _TargetHandler))
                break
            except OSError:
                self.servers[0].server_close()
        self.server = self.servers[0]
        self.host = host
        self.seen = []  # the paths of the GETs it answered, in order
        for srv in self.servers:
            srv.seen = self.seen
        self.threads = []
        for srv in self.servers:
            srv.daemon_threads = True
            t = threading.Thread(target=srv.serve_forever, daemon=True)
            t.start()
            self.threads.append(t)

    def stop(self):
        for srv in self.servers:
            srv.shutdown()
            srv.server_close()


def port_record(port, upstream=None, **fields):
    """A port record as the data file holds it."""
    rec = {"port": port, "http_port": 0, "name": f"p{port}", "user": "", "username": "",
           "password": "", "server": "", "black_white": {}, "port_status": 0}
    if upstream is not None:
        rec.update(username=upstream.user, password=upstream.password, server=upstream.server)
    rec.update(fields)
    return rec


# The programs that run at this moment, so that a failing test can show what they printed.
_RUNNING = []


def pytest_configure(config):
    config.addinivalue_line("markers", "windows: also run against the Windows program under Wine")
    if WINDOWS:
        wine.start()


def pytest_unconfigure(config):
    if WINDOWS:
        wine.stop()


class _Wine:
    """Runs the Windows program: wine64 with a prefix made for this run (unless WINEPREFIX names
    one) and a wineserver kept for the run, so that each start takes a second, not a new server."""

    def __init__(self):
        self.program = os.environ.get("VOSTEK_WINE") or shutil.which("wine") or "/usr/lib/wine/wine64"
        self.server = shutil.which("wineserver") or "/usr/lib/wine/wineserver"
        self.own_prefix = None
        self.env = {}

    def start(self):
        prefix = os.environ.get("WINEPREFIX")
        if not prefix:
            self.own_prefix = prefix = tempfile.mkdtemp(prefix="vostek-wine-")
        self.env = {"WINEPREFIX": prefix, "WINEDEBUG": os.environ.get("WINEDEBUG", "-all"),
                    "WINEDLLOVERRIDES": "mscoree,mshtml="}
        env = dict(os.environ, **self.env)
        # Refused (and not needed) when a server already runs for the prefix.
        subprocess.run([self.server, "-p"], env=env, stderr=subprocess.DEVNULL)
        subprocess.run([self.program, "wineboot", "-i"], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        if self.env:
            subprocess.run([self.server, "-k"], env=dict(os.environ, **self.env))
        if self.own_prefix:
            shutil.rmtree(self.own_prefix, ignore_errors=True)

    @staticmethod
    def path(p):
        """A Linux path as the Windows program names it (Wine's drive Z: is the root)."""
        return "Z:" + str(p).replace("/", "\\")


wine = _Wine()


def program_command(args, program=None):
    """The command line that starts the program (this run's build unless another is named) with
    these arguments."""
    return ([wine.program] if WINDOWS else []) + [str(program or BINARY)] + list(args)


def program_env(home, **extra):
    """The environment that gives the program this home: Linux's HOME; on Windows, whose known
    folders follow no variable, the program's VOSTEK_HOME."""
    env = dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=str(pathlib.Path(home) / ".config"), **extra)
    if WINDOWS:
        env.update(wine.env, VOSTEK_HOME=wine.path(home))
    return env


# How much of each console a failure report shows.
_CONSOLE_TAIL = 20000


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """A failing test keeps the console output (standard output and error) of every program that
    was running when it failed, in its report: the homes the programs wrote it to are removed
    after the test."""
    outcome = yield
    report = outcome.get_result()
    if not report.failed:
        return
    for m in list(_RUNNING):
        for name, read in (("stdout", m.stdout), ("stderr", m.stderr)):
            try:
                text = read()
            except OSError as e:
                text = f"(not readable: {e})"
            status = "running" if m.proc.poll() is None else f"ended with {m.proc.returncode}"
            report.sections.append((f"program {m.proc.pid} ({status}, api port {m.api_port}) {name}",
                                    text[-_CONSOLE_TAIL:]))


class Manager:
    """The program, started with a temporary HOME and a given data file."""

    def __init__(self, home, data=None, env=None, args=None, cwd=REPO, user=None, launcher=None, program=None):
        self.home = pathlib.Path(home)
        self.data_dir = self.home / "Documents" / "VeldaManageProxy"
        self.data_dir.mkdir(parents=True, exist_ok=True)
        if data is not None:
            (self.data_dir / "data.json").write_text(data if isinstance(data, str) else json.dumps(data))
        self.api_port = free_port()
        self.monitor_port = free_port()
        self.env = program_env(self.home, VOSTEK_OPEN_BROWSER="0", VOSTEK_STARTUP_PAUSE_MS="0",
                               VOSTEK_MONITOR_PORT=str(self.monitor_port))
        self.env.update(env or {})
        self.stdout_path = self.home / "stdout.txt"
        self.stderr_path = self.home / "stderr.txt"
        self._out = open(self.stdout_path, "wb")
        self._err = open(self.stderr_path, "wb")
        argv = program_command(["-api_port", str(self.api_port)] + (args or []), program)
        if user is not None:  # a DesktopUser (desktop_user.py): the program runs as that user
            user.give(self.home)
            argv = user.command(argv)
        if launcher:  # a command that starts the program, such as prlimit with its limits
            argv = list(launcher) + argv
        self.proc = subprocess.Popen(argv, cwd=cwd, env=self.env, stdout=self._out, stderr=self._err)
        _RUNNING.append(self)

    @property
    def logs_dir(self):
        return self.data_dir / "logs"

    def stdout(self):
        return self.stdout_path.read_text(errors="replace")

    def stderr(self):
        return self.stderr_path.read_text(errors="replace")

    # Console lines reach the files a moment after the call that printed them.
    def wait_stdout(self, text, timeout=10.0):
        return self._wait_printed(self.stdout, text, timeout)

    def wait_stderr(self, text, timeout=10.0):
        return self._wait_printed(self.stderr, text, timeout)

    @staticmethod
    def _wait_printed(read, text, timeout):
        end = time.time() + scaled(timeout)
        while time.time() < end:
            if text in read():
                return True
            time.sleep(0.05)
        raise TimeoutError(f"{text!r} not printed; the console was:\n{read()}")

    def wait_api(self, timeout=15.0):
        wait_port(self.api_port, timeout=timeout)

    def api_raw(self, path, fields=None, method="POST", query=None, headers=None):
        """Calls the management API with URL-encoded form fields (and query); returns the status,
        the headers (lower-case names) and the body as sent."""
        import urllib.parse
        url = f"http://127.0.0.1:{self.api_port}{path}"
        if query:
            url += "?" + urllib.parse.urlencode(query)
        body = urllib.parse.urlencode(fields or {}).encode() if method != "GET" else None
        req = urllib.request.Request(url, data=body, method=method, headers=headers or {})
        if body is not None:
            req.add_header("Content-Type", "application/x-www-form-urlencoded")
        with urllib.request.urlopen(req, timeout=scaled(60)) as r:
            return r.status, {k.lower(): v for k, v in r.headers.items()}, r.read()

    def api(self, path, fields=None, method="POST", headers=None):
        """Calls the management API with URL-encoded form fields; returns the parsed envelope."""
        raw = self.api_raw(path, fields, method, headers=headers)[2]
        try:
            return json.loads(raw)
        except ValueError:
            return raw

    def wait_ports(self, ports, timeout=10.0):
        """Waits until the program listens on the ports, without connecting to them."""
        for p in ports:
            wait_listening(p, timeout=timeout)

    def use_log(self):
        """The complete lines of use.log, parsed (a damaged line gives None). Records are gathered
        for a moment before they are written; any read through the API writes them first."""
        try:
            self.api_raw("/api/log/stats", {})
        except (OSError, urllib.error.URLError):
            pass  # not running (any more): what it gathered was written when it ended
        path = self.logs_dir / "use.log"
        if not path.exists():
            return []
        out = []
        for line in path.read_bytes().split(b"\n")[:-1]:
            try:
                out.append(json.loads(line))
            except ValueError:
                out.append(None)
        return out

    def wait_use_log(self, count, timeout=10.0):
        """Waits until use.log holds at least count records; returns them."""
        end = time.time() + scaled(timeout)
        while time.time() < end:
            recs = self.use_log()
            if len(recs) >= count:
                return recs
            time.sleep(0.05)
        raise TimeoutError(f"use.log has {len(self.use_log())} records, wanted {count}")

    def open_fds(self):
        return len(os.listdir(f"/proc/{self.proc.pid}/fd"))

    def wait_fds(self, limit, timeout=15.0):
        """Waits until the program holds at most limit descriptors (closed sessions may take a
        moment to release theirs); returns the count reached."""
        end = time.time() + scaled(timeout)
        n = self.open_fds()
        while n > limit and time.time() < end:
            time.sleep(0.05)
            n = self.open_fds()
        return n

    def reset_peak_memory(self):
        """Starts the peak (VmHWM) afresh from what the program holds now."""
        with open(f"/proc/{self.proc.pid}/clear_refs", "w") as f:
            f.write("5")

    def peak_memory_mb(self):
        """The most resident memory the program has held (since the last reset), in MB."""
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
        raise AssertionError("no VmHWM in /proc status")

    def data_file(self):
        return json.loads((self.data_dir / "data.json").read_text())

    def stop(self, sig=signal.SIGTERM):
        if self in _RUNNING:
            _RUNNING.remove(self)
        if WINDOWS and sig == signal.SIGTERM:
            # Wine ends a program on SIGTERM without running its handlers; SIGINT reaches it as
            # the console's Ctrl+C, the way Windows asks a console program to stop.
            sig = signal.SIGINT
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
            try:
                self.proc.wait(timeout=scaled(5))
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self._out.close()
        self._err.close()
        return self.proc.returncode


@pytest.fixture
def home():
    d = tempfile.mkdtemp(prefix="vostek-home-")
    yield pathlib.Path(d)
    shutil.rmtree(d, ignore_errors=True)


@pytest.fixture
def desktop_user():
    """An ordinary user to run the program as: start_manager(..., user=desktop_user)."""
    from desktop_user import DesktopUser
    return DesktopUser()


@pytest.fixture
def upstream():
    u = Upstream()
    yield u
    u.stop()


@pytest.fixture
def target():
    t = Target()
    yield t
    t.stop()


@pytest.fixture
def dual_target():
    """The target on 127.0.0.1 and ::1 at the same port."""
    t = Target(also_v6=True)
    yield t
    t.stop()


def proxy_data(records, whitelists="", proxy_whitelists=""):
    """A data file with port records and the global whitelists."""
    return {"default": {"whites": {"whitelists": whitelists, "proxy_whitelists": proxy_whitelists}},
            "proxy_lists": records}


@pytest.fixture
def start_manager(home):
    """start_manager(data=..., env=..., args=...) -> Manager; stopped at the end of the test."""
    started = []

    def start(data=None, env=None, args=None, home_dir=None, cwd=REPO, user=None, launcher=None, program=None):
        m = Manager(home_dir or home, data=data, env=env, args=args, cwd=cwd, user=user, launcher=launcher,
                    program=program)
        started.append(m)
        return m

    yield start
    for m in started:
        m.stop()


class WsPage:
    """A minimal RFC 6455 client over a raw socket, as the monitoring page uses the WebSocket:
    text messages, client frames masked, close with an empty payload."""

    def __init__(self, port, path="/monitoring", headers=None, host="127.0.0.1", timeout=20.0):
        import base64
        import hashlib
        self.sock = socket.create_connection((host, port), timeout=scaled(timeout))
        key = base64.b64encode(os.urandom(16)).decode()
        lines = [f"GET {path} HTTP/1.1", f"Host: {host}:{port}", "Upgrade: websocket",
                 "Connection: Upgrade", f"Sec-WebSocket-Key: {key}", "Sec-WebSocket-Version: 13"]
        lines += [f"{k}: {v}" for k, v in (headers or {}).items()]
        self.sock.sendall(("\r\n".join(lines) + "\r\n\r\n").encode())
        self._buf = b""
        while b"\r\n\r\n" not in self._buf:
            chunk = self.sock.recv(4096)
            if not chunk:
                break
            self._buf += chunk
        head, _, self._buf = self._buf.partition(b"\r\n\r\n")
        status_line, *header_lines = head.decode("latin-1").split("\r\n")
        self.status = int(status_line.split()[1]) if status_line else 0
        self.headers = {}
        for h in header_lines:
            k, _, v = h.partition(":")
            self.headers[k.strip().lower()] = v.strip()
        if self.status == 101:
            expect = base64.b64encode(hashlib.sha1(
                (key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11").encode()).digest()).decode()
            assert self.headers.get("sec-websocket-accept") == expect

    def body(self):
        """The rest of a refusal's body (the server closes after it or sends a length)."""
        n = int(self.headers.get("content-length", "0"))
        while len(self._buf) < n:
            chunk = self.sock.recv(4096)
            if not chunk:
                break
            self._buf += chunk
        return self._buf[:n]

    def _read(self, n):
        while len(self._buf) < n:
            chunk = self.sock.recv(1 << 20)
            if not chunk:
                raise ConnectionError("connection closed")
            self._buf += chunk
        data, self._buf = self._buf[:n], self._buf[n:]
        return data

    def _send_frame(self, opcode, payload):
        import struct
        header = bytes([0x80 | opcode])
        n = len(payload)
        if n < 126:
            header += bytes([0x80 | n])
        elif n < 65536:
            header += bytes([0x80 | 126]) + struct.pack("!H", n)
        else:
            header += bytes([0x80 | 127]) + struct.pack("!Q", n)
        mask = os.urandom(4)
        self.sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def send_text(self, text):
        self._send_frame(0x1, text.encode())

    def send_close(self):
        self._send_frame(0x8, b"")

    def recv(self):
        """The next whole message as (opcode, payload bytes); control frames are returned too."""
        import struct
        opcode, parts = None, []
        while True:
            b0, b1 = self._read(2)
            n = b1 & 0x7F
            if n == 126:
                n = struct.unpack("!H", self._read(2))[0]
            elif n == 127:
                n = struct.unpack("!Q", self._read(8))[0]
            payload = self._read(n)
            op = b0 & 0x0F
            if op >= 0x8:
                return op, payload
            if op != 0:
                opcode = op
            parts.append(payload)
            if b0 & 0x80:
                return opcode, b"".join(parts)

    def recv_text(self):
        op, payload = self.recv()
        assert op == 0x1, f"expected a text message, got opcode {op}"
        return payload.decode()

    def recv_list(self):
        return json.loads(self.recv_text())

    def sync(self):
        """Round trip through the page's own queue: once it returns, the server has made this
        page its current client (the tasks that echo start after that)."""
        self.send_text("sync")
        assert self.recv_text() == "sync"

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


@pytest.fixture
def ws_pages():
    """ws_pages(port, ...) -> WsPage; every page is closed at the end of the test."""
    pages = []

    def open_page(port, **kwargs):
        p = WsPage(port, **kwargs)
        pages.append(p)
        return p

    yield open_page
    for p in pages:
        p.close()


# --- The vendor's account service, faked: get_config / set_config over multipart forms. -------

def parse_multipart(content_type, body):
    """Form fields of a multipart/form-data body (file parts included by name)."""
    import email.parser
    import email.policy
    msg = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body)
    fields = {}
    for part in msg.iter_parts():
        name = part.get_param("name", header="content-disposition")
        if name is not None:
            fields[name] = part.get_payload(decode=True).decode("utf-8", "replace")
    return fields


class AccountService:
    """A small HTTP server on 127.0.0.1 that speaks the account service's two calls.

    mode: "ok" (code 0 with the documents in self.documents), "code1", "garbage", "slow" (answers
    after self.delay seconds), "huge" (the documents with 9 MiB of padding beside them). Every call is recorded as (path, fields) in self.calls."""

    def __init__(self):
        import base64
        self.mode = "ok"
        self.delay = 5.0
        self.documents = {"proxy_lists": {}, "browser_type": {"chrome": [], "edge": []}}
        self.calls = []
        self.cond = threading.Condition()
        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_POST(self):
                n = int(self.headers.get("Content-Length", "0"))
                body = self.rfile.read(n)
                fields = parse_multipart(self.headers.get("Content-Type", ""), body)
                with service.cond:
                    service.calls.append((self.path, fields))
                    service.cond.notify_all()
                    mode = service.mode
                    docs = json.loads(json.dumps(service.documents))
                if mode == "slow":
                    time.sleep(service.delay)
                if mode == "garbage":
                    reply = b"<html>not json"
                elif self.path.endswith("/get_config"):
                    code = 1 if mode == "code1" else 0
                    data = {k: base64.b64encode(json.dumps(v).encode()).decode() for k, v in docs.items()}
                    answer = {"code": code, "success": code == 0, "msg": "ok", "RequestIp": "127.0.0.1",
                              "data": data}
                    if mode == "huge":
                        answer["padding"] = "x" * (9 << 20)
                    reply = json.dumps(answer).encode()
                else:
                    reply = json.dumps({"code": 0, "msg": "saved"}).encode()
                try:
                    self.send_response(200)
                    self.send_header("Content-Type", "application/json")
                    self.send_header("Content-Length", str(len(reply)))
                    self.end_headers()
                    self.wfile.write(reply)
                except OSError:
                    pass  # the caller gave up (time-out)

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        self.url = f"http://127.0.0.1:{self.port}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def env(self, timeout_seconds=2):
        return {"VOSTEK_ACCOUNT_SERVICE_URL": self.url,
                "VOSTEK_ACCOUNT_SERVICE_TIMEOUT_SECONDS": str(timeout_seconds)}

    def pushes(self):
        with self.cond:
            return [f for p, f in self.calls if p == "/proxy_manage/set_config"]

    def fetches(self):
        with self.cond:
            return [f for p, f in self.calls if p == "/proxy_manage/get_config"]

    def wait_push(self, predicate, timeout=15.0):
        """The first set_config whose fields satisfy predicate, waiting up to timeout."""
        end = time.time() + scaled(timeout)
        with self.cond:
            while True:
                for p, f in self.calls:
                    if p == "/proxy_manage/set_config" and predicate(f):
                        return f
                left = end - time.time()
                if left <= 0:
                    raise TimeoutError("no matching push; pushes were:\n" + json.dumps(
                        [f for p, f in self.calls if p == "/proxy_manage/set_config"])[:2000])
                self.cond.wait(left)

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class LocalCA:
    """A throw-away certificate authority made with the openssl command line, and certificates
    it signs for local TLS targets."""

    def __init__(self, directory):
        self.dir = pathlib.Path(directory)
        self.cert = self.dir / "test-ca.pem"
        self.key = self.dir / "test-ca.key"
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", str(self.key),
                        "-out", str(self.cert), "-days", "2", "-subj", "/CN=Vostek Test CA",
                        "-addext", "basicConstraints=critical,CA:TRUE",
                        "-addext", "keyUsage=critical,keyCertSign,cRLSign"],
                       check=True, capture_output=True)

    def issue(self, name, san="IP:127.0.0.1,DNS:localhost"):
        """A server certificate for the given subjectAltName; returns (cert path, key path)."""
        key, csr, cert, ext = (self.dir / f"{name}.{s}" for s in ("key", "csr", "pem", "ext"))
        ext.write_text(f"subjectAltName={san}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
        subprocess.run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", str(key), "-out", str(csr),
                        "-subj", f"/CN={name}"], check=True, capture_output=True)
        subprocess.run(["openssl", "x509", "-req", "-in", str(csr), "-CA", str(self.cert), "-CAkey", str(self.key),
                        "-CAcreateserial", "-out", str(cert), "-days", "2", "-extfile", str(ext)],
                       check=True, capture_output=True)
        return cert, key


class _TlsHandler(_TargetHandler):
    """The target's answers plus: GET /json/... answers a JSON object, GET /reset-mid-body
    announces 5000 bytes and resets the connection after a few."""

    def do_GET(self):
        if self.path.startswith("/json"):
            body = json.dumps({"ok": True, "path": self.path}).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        if self.path.startswith("/reset-mid-body"):
            self.send_response(200)
            self.send_header("Content-Length", "5000")
            self.end_headers()
            self.wfile.write(b"x" * 100)
            self.wfile.flush()
            import struct
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.close_connection = True
            self.connection.close()
            return
        super().do_GET()


class TlsTarget:
    """An HTTPS server on 127.0.0.1 with the given certificate."""

    def __init__(self, cert, key):
        import ssl
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), _TlsHandler)
        self.server.daemon_threads = True
        self.server.seen = []  # the paths of the plain GETs it answered, as the Target keeps them
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(str(cert), str(key))
        self.server.socket = ctx.wrap_socket(self.server.socket, server_side=True)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path="/"):
        return f"https://127.0.0.1:{self.port}{path}"

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


@pytest.fixture
def account_service():
    s = AccountService()
    yield s
    s.stop()


def http_raw(port, method, path, body=None, headers=None, host=None, timeout=30):
    """One request on its own connection: (status, headers dict with lower-case names, body).
    Paths are sent as given (no normalisation); host replaces the Host header."""
    import http.client
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=scaled(timeout))
    try:
        conn.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
        conn.putheader("Host", host if host is not None else f"127.0.0.1:{port}")
        for k, v in (headers or {}).items():
            conn.putheader(k, v)
        if body is not None:
            conn.putheader("Content-Length", str(len(body)))
        conn.endheaders(body)
        r = conn.getresponse()
        return r.status, {k.lower(): v for k, v in r.getheaders()}, r.read()
    finally:
        conn.close()


def multipart(fields, boundary="----vostekTestBoundary7MA4YWxk"):
    """(content type, body) of a multipart/form-data form."""
    out = b""
    for k, v in fields.items():
        out += (f"--{boundary}\r\nContent-Disposition: form-data; name=\"{k}\"\r\n\r\n").encode() + v.encode() + b"\r\n"
    out += f"--{boundary}--\r\n".encode()
    return f"multipart/form-data; boundary={boundary}", out


@pytest.fixture(scope="module")
def test_ca():
    d = tempfile.mkdtemp(prefix="vostek-ca-")
    yield LocalCA(d)
    shutil.rmtree(d, ignore_errors=True)


@pytest.fixture
def tls_target(test_ca):
    cert, key = test_ca.issue("site")
    t = TlsTarget(cert, key)
    yield t
    t.stop()


def read_json_lines(path):
    """The JSON objects of a JSON-lines file; an absent file reads as none. A last line without its
    line end is still being written (a large line is not written in one piece) and is left out."""
    try:
        text = pathlib.Path(path).read_text()
    except FileNotFoundError:
        return []
    whole = text[:text.rfind("\n") + 1]
    return [json.loads(line) for line in whole.splitlines() if line.strip()]
