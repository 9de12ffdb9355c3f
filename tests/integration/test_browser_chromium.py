"""Debian's real chromium, started by the manager as an ordinary desktop user, loads its start
page through the port in every proxy mode; HTTPS pages through the inspection port load once the
inspection certificate is trusted in the browsers' own store, and fail before."""
import os
import pathlib
import shutil
import signal
import tempfile

import pytest

from conftest import free_port_pair, port_record, read_json_lines, wait_for

pytestmark = pytest.mark.skipif(not os.path.exists("/usr/lib/chromium/chromium"),
                                reason="Debian's chromium is not installed")

NO_PROXY_ENV = {"HTTP_PROXY": "", "http_proxy": "", "HTTPS_PROXY": "", "https_proxy": "",
                "NO_PROXY": "", "no_proxy": ""}

# The installed browser, made headless: Debian's chromium given the launcher's arguments. Without
# <-loopback> Chromium never sends a loopback address through a proxy. Written in Python so that
# the launcher, which follows shell launcher scripts, takes it as the browser itself.
WRAPPER = r"""#!/usr/bin/python3
import os, sys
flags = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--proxy-bypass-list=<-loopback>"]
os.execv("/usr/lib/chromium/chromium", ["chromium"] + flags + [a for a in sys.argv[1:] if a])
"""


@pytest.fixture
def chromium(home):
    """A root-owned folder holding the wrapper as chromium; the PATH that finds it."""
    folder = pathlib.Path(tempfile.mkdtemp(prefix="vostek-chromium-"))
    folder.chmod(0o755)
    (folder / "chromium").write_text(WRAPPER)
    (folder / "chromium").chmod(0o755)
    yield {"PATH": f"{folder}:/usr/bin:/bin"}
    shutil.rmtree(folder, ignore_errors=True)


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


def kill_browsers(home, manager):
    for pid in processes_with_home(home):
        if pid != manager.proc.pid:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass


def chrome_setting(port, mode):
    return {"port": port, "browser": "chrome", "browser_address": "", "incognito": 0, "close_other": 0,
            "header": "", "language": "en", "mode": mode}


@pytest.mark.parametrize("mode,own_http_port", [("SOCKS5", False), ("socks5", False), ("HTTP", False),
                                                ("HTTPS", False), ("HTTPS", True)])
def test_real_chromium_loads_its_start_page_through_the_port(start_manager, home, desktop_user, chromium, upstream,
                                                             target, mode, own_http_port):
    port = free_port_pair()
    http_port = free_port_pair() if own_http_port else 0
    start = f"http://127.0.0.1:{target.port}/start-page"
    data = {"default": {"test_url": start}, "proxy_lists": [port_record(port, upstream, http_port=http_port)],
            "browser_type": {"chrome": [chrome_setting(port, mode)]}}
    m = start_manager(data=data, env=dict(NO_PROXY_ENV, **chromium), user=desktop_user)
    try:
        m.wait_api()
        m.wait_ports([port, http_port or port + 2000])
        answer = m.api("/api/open", {"port": str(port), "browse": "chrome"})
        assert answer["code"] == 0, answer
        wait_for(lambda: "/start-page" in target.seen, "the browser did not load its start page", 60)
        assert m.api("/api/account_list", {})["data"]["list"][0]["chrome_open_status"] == 1
        assert m.api("/api/close", {"port": str(port), "browse": "chrome"})["msg"] == "success"
        # Closing ended that browser: none of its processes outlives it for long.
        wait_for(lambda: processes_with_home(home) == [m.proc.pid], "the browser's processes to end", 15)
        assert m.api("/api/account_list", {})["data"]["list"][0]["chrome_open_status"] == 0

        # The page came through the port (and its upstream).
        def through_port():
            recs = [r for r in read_json_lines(m.logs_dir / "use.log") if r.get("port") == port and r.get("code") == 200]
            if mode.lower() == "socks5":
                return [r for r in recs if r["use_protocol"] == "socks5" and r["host"] == f"127.0.0.1:{target.port}"]
            return [r for r in recs if r["use_protocol"] == "http" and r["url"] == start]
        wait_for(through_port, "no usage record of the page on the port", 30)
    finally:
        kill_browsers(home, m)


@pytest.mark.skipif(not shutil.which("certutil"), reason="certutil (libnss3-tools) is not installed")
def test_https_page_loads_in_an_inspection_mode_once_the_certificate_is_trusted(
        start_manager, home, desktop_user, chromium, upstream, test_ca, tls_target):
    port = free_port_pair()
    page = tls_target.url("/json/secure-page")
    tls_target.server.seen = []  # where the site notes other paths the browser asks for (the icon)
    # The inspection port checks the site's certificate against the test CA: a copy the user reads.
    site_ca = home / "site-ca.pem"
    shutil.copy(test_ca.cert, site_ca)
    data = {"default": {"test_url": page}, "proxy_lists": [port_record(port, upstream)],
            "browser_type": {"chrome": [chrome_setting(port, "HTTPS")]}}
    env = dict(NO_PROXY_ENV, VOSTEK_INSPECT_EXTRA_CA_FILE=str(site_ca), **chromium)
    m = start_manager(data=data, env=env, user=desktop_user)
    nssdb = home / ".pki" / "nssdb"

    def loaded():
        return [r for r in read_json_lines(m.logs_dir / "use.log") if r.get("url") == page and r.get("code") == 200]

    try:
        m.wait_api()
        m.wait_ports([port, port + 2000])
        # The check answers for the browsers' store, and says which store that is.
        assert m.api("/api/check_cert") == {"code": 0, "data": False, "msg": "Fail"}
        state = m.api("/api/cert/browser_trust", {})
        assert state["code"] == 0 and state["data"]["trusted"] is False
        assert str(nssdb) in state["data"]["store"]

        # Before: the browser is started, the answer says the certificate is not trusted, and the
        # page fails (Chromium reports net_error -202, ERR_CERT_AUTHORITY_INVALID).
        answer = m.api("/api/open", {"port": str(port), "browse": "chrome"})
        assert answer["code"] == 0 and answer["data"]["ca_trusted"] is False, answer
        output = m.data_dir / str(port) / "browser-output.log"
        try:
            wait_for(lambda: output.exists() and "net_error -202" in output.read_text(errors="replace"),
                     "chromium's certificate error", 30)
        except TimeoutError:
            pass  # a quieter chromium: the page must still not have loaded by now
        assert loaded() == []
        assert m.api("/api/close", {"port": str(port), "browse": "chrome"})["msg"] == "success"

        # The trust action, then the same page loads.
        trust = m.api("/api/cert/browser_trust", {"action": "trust"})
        assert trust["code"] == 0 and trust["data"]["trusted"] is True, trust
        assert m.api("/api/check_cert") == {"code": 0, "data": True, "msg": "OK"}
        assert desktop_user.owns_path(nssdb / "cert9.db")
        answer = m.api("/api/open", {"port": str(port), "browse": "chrome"})
        assert answer == {"code": 0, "data": {}, "msg": "success"}, answer
        wait_for(loaded, "the HTTPS page did not load after the trust action", 60)
        assert m.api("/api/close", {"port": str(port), "browse": "chrome"})["msg"] == "success"

        # And its undo.
        undo = m.api("/api/cert/browser_trust", {"action": "untrust"})
        assert undo["code"] == 0 and undo["data"]["trusted"] is False
        assert m.api("/api/check_cert") == {"code": 0, "data": False, "msg": "Fail"}
    finally:
        kill_browsers(home, m)
