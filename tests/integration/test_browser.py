"""Opening and closing per-port browsers through the API as an ordinary desktop user: the browser
is installed in a folder only root may write, as a packaged one is. A stand-in browser (a small
program that records its arguments, holds its profile as Chrome does and waits) covers the
launcher's behaviour; Debian's real chromium shows that pages load through the port in each mode."""
import os
import pathlib
import shutil
import signal
import socket
import subprocess
import tempfile
import time

import pytest

from conftest import TOOLS, free_port_pair, port_record, scaled, wait_for

FAKE = TOOLS / "fake_browser"


def argument_processes(argument):
    """pids of processes started with exactly this argument."""
    pids = []
    for entry in pathlib.Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                if argument.encode() in (entry / "cmdline").read_bytes().split(b"\0"):
                    pids.append(int(entry.name))
            except OSError:
                pass
    return pids


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
    except OSError:
        return False


class Browsers:
    """The stand-in installed as root installs a package: its folder is root's, mode 0755, and
    only a link named chromium (or microsoft-edge) on PATH leads to it."""

    def __init__(self, home, user, command="chromium", exe_name="fakechrome"):
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="vostek-browser-"))  # root's when root runs
        self.dir.chmod(0o755)
        self.bin = home / "bin"          # put first on PATH
        self.log = home / "browser-log"  # one file per started browser
        for d in (self.bin, self.log):
            d.mkdir()
        self.exe = self.dir / exe_name
        shutil.copy(FAKE, self.exe)
        (self.bin / command).symlink_to(self.exe)
        user.give(self.log)
        self.env = {"PATH": f"{self.bin}:/usr/bin:/bin", "FAKE_BROWSER_LOG": str(self.log)}

    def started(self, name=None, count=1, timeout=10):
        """Argument lists of the browsers started, in the order of their files' names."""
        name = name or self.exe.name
        end = time.time() + scaled(timeout)
        while time.time() < end:
            files = [f for f in self.log.glob(name + ".*") if not f.name.endswith(".tmp")]
            if len(files) >= count:
                return [f.read_text().split("\n")[:-1] for f in sorted(files, key=lambda f: f.stat().st_mtime)]
            time.sleep(0.05)
        raise TimeoutError(f"{name} was not started")

    def of_profile(self, profile):
        """The stand-in's processes on that profile (not a setpriv that is about to start one)."""
        def runs_browser(pid):
            try:
                return os.readlink(f"/proc/{pid}/exe") == str(self.exe)
            except OSError:
                return False
        return [p for p in argument_processes(f"--user-data-dir={profile}") if alive(p) and runs_browser(p)]

    def stop_all(self):
        for entry in pathlib.Path("/proc").iterdir():
            if entry.name.isdigit():
                try:
                    if os.readlink(entry / "exe") == str(self.exe):
                        os.kill(int(entry.name), signal.SIGKILL)
                except OSError:
                    pass
        shutil.rmtree(self.dir, ignore_errors=True)


@pytest.fixture
def browsers(home, desktop_user):
    if shutil.which("google-chrome") or shutil.which("google-chrome-stable"):
        pytest.skip("a real Chrome would be found before the stand-in")
    assert FAKE.exists(), "build the tools first"
    b = Browsers(home, desktop_user)
    yield b
    b.stop_all()


def listed(m):
    return {r["port"]: r for r in m.api("/api/account_list", {})["data"]["list"]}


def test_open_already_open_state_and_close_as_a_desktop_user(start_manager, browsers, home, desktop_user):
    a, b = free_port_pair(), free_port_pair()
    data = {"default": {"test_url": "http://127.0.0.1:1/start"}, "proxy_lists": [port_record(a), port_record(b)]}
    m = start_manager(data=data, env=browsers.env, user=desktop_user)
    m.wait_api()
    docs = m.data_dir

    assert m.api("/api/open", {"port": str(a), "browse": "chrome"}) == {"code": 0, "data": {}, "msg": "success"}
    (args,) = browsers.started()
    # The installed executable itself, with the port's proxy on loopback and its profile.
    assert args == [str(browsers.exe), f"--proxy-server=socks5://127.0.0.1:{a}",
                    "http://127.0.0.1:1/start", "--lang=zh-TW", "--incognito", "--user-agent=",
                    f"--user-data-dir={docs}/{a}/data", f"--disk-cache-dir={docs}/{a}/cache"]
    assert os.listdir(browsers.dir) == [browsers.exe.name]  # nothing was written beside it
    (pid,) = browsers.of_profile(f"{docs}/{a}/data")
    assert desktop_user.owns(pid)
    rows = listed(m)
    assert (rows[a]["chrome_open_status"], rows[b]["chrome_open_status"]) == (1, 0)
    assert rows[a]["edge_open_status"] == 0

    # Open again while it runs: told so, and nothing else is started.
    assert m.api("/api/open", {"port": str(a)}) == {"code": -1012, "data": {}, "msg": "It's already open"}
    assert browsers.of_profile(f"{docs}/{a}/data") == [pid]

    assert m.api("/api/open", {"port": str(b)})["msg"] == "success"
    (pid_b,) = wait_for(lambda: browsers.of_profile(f"{docs}/{b}/data"), "port b's browser", 10)
    # Closing ends that port's browser only.
    assert m.api("/api/close", {"port": str(a), "browse": "chrome"}) == {"code": 0, "data": {}, "msg": "success"}
    assert not alive(pid) and alive(pid_b)
    rows = listed(m)
    assert (rows[a]["chrome_open_status"], rows[b]["chrome_open_status"]) == (0, 1)
    # Closing Edge of port b leaves its Chrome alone; a port text that is no number closes nothing.
    assert m.api("/api/close", {"port": str(b)})["msg"] == "success"
    assert m.api("/api/close", {"port": "abc", "browse": "chrome"})["msg"] == "success"
    assert alive(pid_b)

    # Opened again after the close: a new browser on the same profile.
    assert m.api("/api/open", {"port": str(a)})["msg"] == "success"
    assert len(browsers.started(count=3)) == 3

    # A GET carries no form: port 10001, which has no record here, so nothing starts.
    assert m.api("/api/open", method="GET")["code"] == -1
    assert len(browsers.started(count=3)) == 3
    assert browsers.of_profile(f"{docs}/10001/data") == []

    for path in ("/api/open", "/api/close"):
        assert m.api(path, {"port": "0", "browse": "chrome"}) == {"code": -1, "data": {}, "msg": "Port Empty"}
    assert m.api("/api/close", {"browse": "chrome"})["msg"] == "Port Empty"


def test_modes_http_port_and_close_other_spare_the_users_own_browser(start_manager, browsers, home, desktop_user):
    a, b, c = free_port_pair(), free_port_pair(), free_port_pair()
    http_port_c = free_port_pair()
    chrome = [{"port": b, "browser": "chrome", "browser_address": "", "incognito": 0, "close_other": 1,
               "header": "Agent/2 (X)", "language": "fr", "mode": "HTTPS"},
              {"port": c, "browser": "chrome", "browser_address": "", "incognito": 1, "close_other": 0,
               "header": "", "language": "", "mode": "http"}]
    # The default test URL is the plain-HTTP IP-information page: the HTTPS form is opened instead.
    data = {"default": {"test_url": "http://ip.test/where"},
            "proxy_lists": [port_record(a), port_record(b), port_record(c, http_port=http_port_c)],
            "browser_type": {"chrome": chrome}}
    env = dict(browsers.env, VOSTEK_IP_INFO_URL="http://ip.test/where")
    m = start_manager(data=data, env=env, user=desktop_user)
    m.wait_api()
    docs = m.data_dir

    assert m.api("/api/open", {"port": str(a)})["msg"] == "success"
    (pid_a,) = wait_for(lambda: browsers.of_profile(f"{docs}/{a}/data"), "port a's browser", 10)
    # The user's own browser, with its own profile, started by the user.
    own_profile = home / ".config" / "chromium"
    own = subprocess.Popen(desktop_user.command([str(browsers.exe), f"--user-data-dir={own_profile}"]),
                           env=dict(os.environ, FAKE_BROWSER_LOG=str(browsers.log)))
    try:
        wait_for(lambda: browsers.of_profile(own_profile), "the user's own browser", 10)
        # close_other ends the other ports' browsers, never the user's own.
        answer = m.api("/api/open", {"port": str(b)})
        assert answer["code"] == 0, answer
        args = [x for x in browsers.started(count=3) if f"--user-data-dir={docs}/{b}/data" in x][0]
        assert args[1:] == [f"--proxy-server=http://127.0.0.1:{b + 2000}", "https://ip.test/where", "--lang=fr", "",
                            "--user-agent=Agent/2 (X)", f"--user-data-dir={docs}/{b}/data",
                            f"--disk-cache-dir={docs}/{b}/cache"]
        assert not alive(pid_a)
        assert own.poll() is None
        # Mode HTTPS goes through the inspection port: the answer says whether the browsers trust
        # its certificate, so that the page can offer to.
        assert answer["data"].get("ca_trusted") in (False, None)

        # A record with its own inspection port: the browser is sent there.
        assert m.api("/api/open", {"port": str(c)})["code"] == 0
        args = [x for x in browsers.started(count=4) if f"--user-data-dir={docs}/{c}/data" in x][0]
        assert args[1] == f"--proxy-server=http://127.0.0.1:{http_port_c}"
    finally:
        own.kill()
        own.wait()


def test_failures_say_what_to_do(start_manager, browsers, home, desktop_user):
    port = free_port_pair()
    m = start_manager(data={"proxy_lists": [port_record(port)]}, env=browsers.env, user=desktop_user)
    m.wait_api()
    # A browser that ends at once (a missing library) is reported with its last line, not as open.
    (browsers.log / "fail").write_text("chromium: error while loading shared libraries: libnss3.so")
    answer = m.api("/api/open", {"port": str(port), "browse": "chrome"})
    assert answer == {"code": -1012, "data": {},
                      "msg": "Failed to start chromium: error while loading shared libraries: libnss3.so"}
    assert listed(m)[port]["chrome_open_status"] == 0
    (browsers.log / "fail").unlink()

    # A profile that another browser already holds (started by the user, outside the manager): the
    # new start hands over and ends; the port's browser is that one, so it counts as open.
    profile = m.data_dir / str(port) / "data"
    holder = subprocess.Popen(desktop_user.command([str(browsers.exe), f"--user-data-dir={profile}"]),
                              env=dict(os.environ, FAKE_BROWSER_LOG=str(browsers.log)))
    try:
        wait_for(lambda: browsers.of_profile(profile), "the holder", 10)
        assert m.api("/api/open", {"port": str(port)})["msg"] == "It's already open"
        assert listed(m)[port]["chrome_open_status"] == 1
    finally:
        holder.kill()
        holder.wait()


def test_no_browser_found_names_what_was_looked_for(start_manager, home, desktop_user):
    empty = home / "empty-bin"
    empty.mkdir()
    # The port is held elsewhere, so no listener and no inspection port start: the console log,
    # which the first inspection port switches off, stays on for the launcher's line.
    held = socket.socket()
    held.bind(("0.0.0.0", 0))
    held.listen()
    port = str(held.getsockname()[1])
    try:
        m = start_manager(data={"proxy_lists": [port_record(int(port))]}, env={"PATH": str(empty)}, user=desktop_user)
        m.wait_api()
        chrome = m.api("/api/open", {"port": port, "browse": "chrome"})
        assert chrome["code"] == -1011
        for part in ("Chrome was not found", "google-chrome, google-chrome-stable, chromium, chromium-browser",
                     "Program path"):
            assert part in chrome["msg"], chrome["msg"]
        edge = m.api("/api/open", {"port": port, "browse": "edge"})
        assert edge["code"] == -1011 and "microsoft-edge" in edge["msg"] and "Program path" in edge["msg"]
        # Closing without "browse" closes Edge; with none running it still succeeds.
        assert m.api("/api/close", {"port": port}) == {"code": 0, "data": {}, "msg": "success"}
        assert m.proc.poll() is None
        m.wait_stderr("Not Found Edge")
        # Without certutil the browsers' store can be neither read nor changed: the answers say
        # which package to install.
        missing = "certutil was not found: install the package libnss3-tools"
        assert m.api("/api/check_cert") == {"code": 0, "data": False, "msg": missing}
        trust = m.api("/api/cert/browser_trust", {"action": "trust"})
        assert (trust["code"], trust["msg"], trust["data"]["trusted"]) == (-1, missing, False)
        assert not (home / ".pki" / "nssdb" / "cert9.db").exists()
    finally:
        held.close()


def test_edge_is_started_with_inprivate_and_its_own_profile(start_manager, home, desktop_user):
    if not FAKE.exists():
        pytest.skip("build the tools first")
    edge = Browsers(home, desktop_user, command="microsoft-edge", exe_name="msedge")
    try:
        port = free_port_pair()
        m = start_manager(data={"proxy_lists": [port_record(port)]}, env=edge.env, user=desktop_user)
        m.wait_api()
        assert m.api("/api/open", {"port": str(port), "browse": "edge"})["msg"] == "success"
        (args,) = edge.started()
        assert args[0] == str(edge.exe) and args[4] == "--inprivate"
        assert args[6] == f"--user-data-dir={m.data_dir}/{port}/edge/data"
        assert args[1] == f"--proxy-server=socks5://127.0.0.1:{port}"
        rows = listed(m)
        assert (rows[port]["edge_open_status"], rows[port]["chrome_open_status"]) == (1, 0)
        # Closing Chrome of the port leaves its Edge alone; closing Edge ends it.
        assert m.api("/api/close", {"port": str(port), "browse": "chrome"})["msg"] == "success"
        assert edge.of_profile(f"{m.data_dir}/{port}/edge/data")
        assert m.api("/api/close", {"port": str(port), "browse": "edge"})["msg"] == "success"
        assert edge.of_profile(f"{m.data_dir}/{port}/edge/data") == []
        assert listed(m)[port]["edge_open_status"] == 0
    finally:
        edge.stop_all()


@pytest.mark.skipif(not shutil.which("certutil"), reason="certutil (libnss3-tools) is not installed")
def test_the_certificate_check_finds_the_certificate_by_its_content_under_any_name(start_manager, home, test_ca):
    m = start_manager()
    m.wait_api()
    ours = home / "ours.pem"
    ours.write_bytes(m.api_raw("/api/cert/download", method="GET")[2])
    db = home / ".pki" / "nssdb"
    db.mkdir(parents=True)

    def certutil(*args):
        subprocess.run(["certutil", "-d", f"sql:{db}", *args], check=True, capture_output=True)

    certutil("-N", "--empty-password")
    # Another authority under the manager's own name proves nothing about ours.
    certutil("-A", "-n", "Vostek Proxy Manager inspection CA", "-t", "C,,", "-i", str(test_ca.cert))
    # Ours as a browser's certificate settings import it: a name of their own choosing.
    certutil("-A", "-n", "Imported in Chromium (CA)", "-t", ",,", "-i", str(ours))
    assert m.api("/api/check_cert") == {"code": 0, "data": False, "msg": "Fail"}
    # Trusted for web sites under that name: trusted.
    certutil("-M", "-n", "Imported in Chromium (CA)", "-t", "C,,")
    assert m.api("/api/check_cert") == {"code": 0, "data": True, "msg": "OK"}
    assert m.api("/api/cert/browser_trust")["data"]["trusted"] is True
