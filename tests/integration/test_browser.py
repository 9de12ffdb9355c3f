"""Opening and closing per-port browsers through the API, with a stand-in browser (a small program
that records its arguments and waits) found on PATH as chromium."""
import os
import pathlib
import shutil
import socket
import signal
import subprocess
import time

import pytest

from conftest import TOOLS, free_port_pair, port_record

FAKE = TOOLS / "fake_browser"


def processes_under(folder):
    """pids of this user's processes whose executable lies in the folder."""
    pids = []
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            exe = os.readlink(entry / "exe")
        except OSError:
            continue
        if exe.startswith(str(folder) + "/"):
            pids.append(int(entry.name))
    return pids


def alive(pid):
    try:
        return os.readlink(f"/proc/{pid}/exe") != ""
    except OSError:
        return False


class Browsers:
    def __init__(self, home):
        self.dir = home / "browser"      # where the "installed" browser lives
        self.bin = home / "bin"          # put first on PATH
        self.log = home / "browser-log"  # one file per started browser
        for d in (self.dir, self.bin, self.log):
            d.mkdir()
        self.exe = self.dir / "fakechrome"
        shutil.copy(FAKE, self.exe)
        (self.bin / "chromium").symlink_to(self.exe)
        self.env = {"PATH": f"{self.bin}:/usr/bin:/bin", "FAKE_BROWSER_LOG": str(self.log)}

    def started(self, name, count=1, timeout=10):
        """Argument lists of the browsers started under that file name."""
        end = time.time() + timeout
        while time.time() < end:
            files = [f for f in self.log.glob(name + ".*") if not f.name.endswith(".tmp")]
            if len(files) >= count:
                return [f.read_text().split("\n")[:-1] for f in sorted(files)]
            time.sleep(0.05)
        raise TimeoutError(f"{name} was not started")

    def running(self, name):
        return [p for p in processes_under(self.dir) if os.readlink(f"/proc/{p}/exe") == str(self.dir / name)]

    def stop_all(self):
        for pid in processes_under(self.dir):
            os.kill(pid, signal.SIGKILL)


@pytest.fixture
def browsers(home):
    if shutil.which("google-chrome") or shutil.which("google-chrome-stable"):
        pytest.skip("a real Chrome would be found before the stand-in")
    assert FAKE.exists(), "build the tools first"
    b = Browsers(home)
    yield b
    b.stop_all()


def internal_ip(m):
    m.wait_stdout("Host Name:")
    line = [l for l in m.stdout().splitlines() if l.startswith("Host Name:")][0]
    return line[len("Host Name: "):] or "127.0.0.1"


def test_open_twice_close_and_defaults(start_manager, browsers, home):
    data = {"default": {"test_url": "http://127.0.0.1:1/start"},
            "proxy_lists": [port_record(10001), port_record(10002)]}
    m = start_manager(data=data, env=browsers.env)
    m.wait_api()
    ip = internal_ip(m)
    docs = m.data_dir

    assert m.api("/api/open", {"port": "10001", "browse": "chrome"}) == {"code": 0, "data": {}, "msg": "success"}
    (args,) = browsers.started("chrome_10001")
    assert args == [str(browsers.dir / "chrome_10001"), f"--proxy-server=SOCKS5://{ip}:10001",
                    "http://127.0.0.1:1/start", "--lang=zh-TW", "--incognito", "--user-agent=",
                    f"--user-data-dir={docs}/10001/data", f"--disk-cache-dir={docs}/10001/cache"]
    assert (browsers.dir / "chrome_10001").stat().st_mode == browsers.exe.stat().st_mode

    # The copy is in use while the browser runs.
    assert m.api("/api/open", {"port": "10001"}) == {"code": -1012, "data": {}, "msg": "It's already open"}
    m.wait_stdout("err: failed to create destination file")
    assert len(browsers.running("chrome_10001")) == 1

    # A GET carries no form: Chrome for port 10001 ... which is open already; close it first.
    assert m.api("/api/close", {"port": "10001", "browse": "chrome"})["msg"] == "success"
    assert browsers.running("chrome_10001") == []
    assert m.api("/api/open", method="GET")["msg"] == "success"
    assert len(browsers.started("chrome_10001", count=2)) == 2

    for path in ("/api/open", "/api/close"):
        assert m.api(path, {"port": "0", "browse": "chrome"}) == {"code": -1, "data": {}, "msg": "Port Empty"}
    assert m.api("/api/close", {"browse": "chrome"})["msg"] == "Port Empty"


def test_modes_close_other_and_closing_every_chrome(start_manager, browsers, home):
    chrome_settings = [{"port": 10002, "browser": "chrome", "browser_address": "", "incognito": 0, "close_other": 1,
                        "header": "Agent/2 (X)", "language": "fr", "mode": "http"}]
    # The default test URL is the plain-HTTP IP-information page: the HTTPS form is opened instead.
    data = {"default": {"test_url": "http://ip.test/where"}, "proxy_lists": [port_record(10001), port_record(10002)],
            "browser_type": {"chrome": chrome_settings}}
    env = dict(browsers.env, VOSTEK_IP_INFO_URL="http://ip.test/where")
    m = start_manager(data=data, env=env)
    m.wait_api()
    ip = internal_ip(m)

    assert m.api("/api/open", {"port": "10001"})["msg"] == "success"
    browsers.started("chrome_10001")
    ordinary = subprocess.Popen([str(browsers.exe)], env=dict(os.environ, FAKE_BROWSER_LOG=str(browsers.log)))
    try:
        browsers.started("fakechrome")
        # close_other ends the ordinary browser, not the other port's copy.
        assert m.api("/api/open", {"port": "10002"})["msg"] == "success"
        (args,) = browsers.started("chrome_10002")
        assert args[1:] == [f"--proxy-server=http://{ip}:12002", "https://ip.test/where", "--lang=fr", "",
                            "--user-agent=Agent/2 (X)", f"--user-data-dir={m.data_dir}/10002/data",
                            f"--disk-cache-dir={m.data_dir}/10002/cache"]
        ordinary.wait(timeout=10)
        assert len(browsers.running("chrome_10001")) == 1

        # A port text that is no number closes every ordinary browser, again sparing the copies.
        again = subprocess.Popen([str(browsers.exe)])
        assert m.api("/api/close", {"port": "abc", "browse": "chrome"})["msg"] == "success"
        again.wait(timeout=10)
        assert len(browsers.running("chrome_10001")) == 1 and len(browsers.running("chrome_10002")) == 1
    finally:
        for p in (ordinary,):
            if p.poll() is None:
                p.kill()
                p.wait()


def test_edge_and_missing_browsers(start_manager, home):
    empty = home / "empty-bin"
    empty.mkdir()
    # The port is held elsewhere, so no listener and no inspection port start: the console log,
    # which the first inspection port switches off, stays on for the launcher's line.
    held = socket.socket()
    held.bind(("0.0.0.0", 0))
    held.listen()
    port = str(held.getsockname()[1])
    try:
        m = start_manager(data={"proxy_lists": [port_record(int(port))]}, env={"PATH": str(empty)})
        m.wait_api()
        chrome = m.api("/api/open", {"port": port, "browse": "chrome"})
        assert chrome["code"] == -1011 and "Chrome was not found" in chrome["msg"]
        edge = m.api("/api/open", {"port": port, "browse": "edge"})
        assert edge["code"] == -1011 and "Edge was not found" in edge["msg"]
        # Closing without "browse" closes Edge; with none running it still succeeds.
        assert m.api("/api/close", {"port": port}) == {"code": 0, "data": {}, "msg": "success"}
        assert m.proc.poll() is None
        m.wait_stderr("Not Found Edge")
    finally:
        held.close()


def test_edge_is_started_with_inprivate(start_manager, home):
    if not FAKE.exists():
        pytest.skip("build the tools first")
    b = home / "edge"
    b.mkdir()
    shutil.copy(FAKE, b / "msedge")
    (b / "microsoft-edge").symlink_to(b / "msedge")
    log = home / "edge-log"
    log.mkdir()
    m = start_manager(data={"proxy_lists": [port_record(10001)]},
                      env={"PATH": f"{b}:/bin", "FAKE_BROWSER_LOG": str(log)})
    try:
        m.wait_api()
        assert m.api("/api/open", {"port": "10001", "browse": "edge"})["msg"] == "success"
        end = time.time() + 10
        while not [f for f in log.glob("msedge.*") if not f.name.endswith(".tmp")] and time.time() < end:
            time.sleep(0.05)
        (f,) = [f for f in log.glob("msedge.*") if not f.name.endswith(".tmp")]
        args = f.read_text().split("\n")[:-1]
        assert args[0] == str(b / "msedge") and args[4] == "--inprivate"
        assert args[6] == f"--user-data-dir={m.data_dir}/10001/edge/data"
        assert m.api("/api/close", {"port": "10001", "browse": "edge"})["msg"] == "success"
        assert processes_under(b) == []
    finally:
        for pid in processes_under(b):
            os.kill(pid, signal.SIGKILL)


# Stands in for the installed browser: Debian's chromium, headless, given the launcher's arguments.
# The proxy host (the machine's network address) is moved to loopback so that the test's traffic
# stays on this machine, and loopback is not exempt from the proxy as it is by default. Written in
# Python so that the launcher, which follows shell launcher scripts, takes it as the browser itself.
CHROMIUM_WRAPPER = r"""#!/usr/bin/python3
import os, re, sys
args = [re.sub(r"//[^/]+:", "//127.0.0.1:", a) if a.startswith("--proxy-server=") else a for a in sys.argv[1:] if a]
flags = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--proxy-bypass-list=<-loopback>"]
os.execv("/usr/lib/chromium/chromium", ["chromium"] + flags + args)
"""


def processes_with_home(home):
    pids = []
    for entry in pathlib.Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                if f"HOME={home}\0".encode() in (entry / "environ").read_bytes():
                    pids.append(int(entry.name))
            except OSError:
                pass
    return pids


def kill_all(pids, spare):
    for pid in pids:
        if pid != spare:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass


@pytest.mark.skipif(not os.path.exists("/usr/bin/chromium"), reason="Debian's chromium is not installed")
def test_real_chromium_loads_its_start_page_through_the_port(start_manager, home, upstream, target):
    bindir = home / "chromium-bin"
    bindir.mkdir()
    wrapper = bindir / "chromium"
    wrapper.write_text(CHROMIUM_WRAPPER)
    wrapper.chmod(0o755)
    port = free_port_pair()
    start = f"http://127.0.0.1:{target.port}/start-page"
    m = start_manager(data={"default": {"test_url": start}, "proxy_lists": [port_record(port, upstream)]},
                      env={"PATH": f"{bindir}:/usr/bin:/bin"})
    try:
        m.wait_api()
        m.wait_ports([port])
        assert m.api("/api/open", {"port": str(port), "browse": "chrome"})["msg"] == "success"
        assert (bindir / f"chrome_{port}").exists()
        end = time.time() + 60
        while "/start-page" not in target.seen and time.time() < end:
            time.sleep(0.1)
        assert "/start-page" in target.seen, "the browser did not load its start page"
        # This browser runs under chromium's own name, which closing by the copy's name does not
        # find (the stand-in tests above cover closing): end it here.
        kill_all(processes_with_home(home), spare=m.proc.pid)
        # The page came through the port and the upstream: once the browser is gone, the port's
        # SOCKS5 session is in the use log with the start page's address.
        end = time.time() + 30
        while time.time() < end:
            ours = [r for r in m.use_log() if r and r["port"] == port and r["host"] == f"127.0.0.1:{target.port}"]
            if ours:
                break
            time.sleep(0.1)
        assert ours and ours[0]["code"] == 200 and ours[0]["use_protocol"] == "socks5", [(r["host"], r["code"], r["troubleshooting"]) for r in m.use_log()]
    finally:
        kill_all(processes_with_home(home), spare=m.proc.pid)
