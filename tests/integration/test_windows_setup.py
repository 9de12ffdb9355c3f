"""The Windows setup program under Wine: a silent install puts the program, its pages, its icon and
a Start-menu entry in place; the installed program serves its page and carries a request; the
silent uninstall takes away what the setup put there and leaves the user's data folder."""
import os
import pathlib
import subprocess
import time
import urllib.request

import pytest

from conftest import BINARY, WINDOWS, free_port, port_record, proxy_data, scaled, wine

pytestmark = [pytest.mark.windows,
              pytest.mark.skipif(not WINDOWS, reason="the setup program is the Windows build's")]

PRODUCT = "Vostek Proxy Manager"


def setup_program():
    found = sorted(BINARY.parent.glob("VostekProxyManagerSetup-*.exe"))
    assert found, f"no setup program in {BINARY.parent}: run scripts/package-windows.sh first"
    return found[-1]


def drive_c():
    return pathlib.Path(wine.env["WINEPREFIX"]) / "drive_c"


def wine_run(*argv):
    return subprocess.run([wine.program, *map(str, argv)], env=dict(os.environ, **wine.env),
                          capture_output=True, timeout=scaled(120))


def wait_gone(path, timeout=60):
    # The uninstaller copies itself to the temporary folder and goes on from there, so its first
    # process ends before the files are gone.
    end = time.time() + scaled(timeout)
    while path.exists() and time.time() < end:
        time.sleep(0.2)
    return not path.exists()


def test_setup_installs_silently_and_the_uninstaller_keeps_the_data(start_manager, home, upstream, target):
    installed = drive_c() / "Program Files" / PRODUCT
    shortcut = drive_c() / "ProgramData/Microsoft/Windows/Start Menu/Programs" / f"{PRODUCT}.lnk"
    assert wine_run(setup_program(), "/S").returncode == 0
    for part in ("vostek-proxy-manager.exe", "vostek-proxy-manager.ico", "uninstall.exe", "copyright.txt",
                 "views/index.html", "config"):
        assert (installed / part).exists(), part
    assert shortcut.exists()

    port = free_port()
    m = start_manager(data=proxy_data([port_record(port, upstream)]), program=installed / "vostek-proxy-manager.exe")
    m.wait_api()
    with urllib.request.urlopen(f"http://127.0.0.1:{m.api_port}/", timeout=scaled(10)) as page:
        assert b"<html" in page.read().lower()
    m.wait_ports([port])
    r = subprocess.run(["curl", "-s", "-m", str(scaled(10)), "-x", f"socks5h://127.0.0.1:{port}",
                        f"http://127.0.0.1:{target.port}/hello"], capture_output=True, text=True)
    assert r.stdout.startswith("target GET /hello")
    assert m.stop() == 0

    assert wine_run(installed / "uninstall.exe", "/S").returncode == 0
    assert wait_gone(installed)
    assert not shortcut.exists()
    assert (home / "Documents/VeldaManageProxy/data.json").exists()
