"""The Debian package as a user meets it: installed into this machine with apt-get (no
recommended packages), the program started from / by an ordinary user with a temporary HOME, its
interface loaded in Chromium, a port made in it carrying a request through a real microsocks
upstream, and the package removed again, leaving the user's data folder and key. Run by
scripts/test-package.sh, which builds the package and names it in VOSTEK_PACKAGE."""
import hashlib
import os
import pathlib
import re
import shutil
import subprocess
import urllib.request

import pytest

from conftest import BINARY, scaled, wait_port

DEB = os.environ.get("VOSTEK_PACKAGE")
NAME = "vostek-proxy-manager"
PROGRAM = f"/usr/bin/{NAME}"
SHARE = pathlib.Path(f"/usr/share/{NAME}")

pytestmark = pytest.mark.skipif(not DEB, reason="run by scripts/test-package.sh with the package it builds")


def apt_get(*args):
    r = subprocess.run(["apt-get", "-y", *args], env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"),
                       capture_output=True, text=True, timeout=900)
    assert r.returncode == 0, r.stdout + r.stderr


def installed_files():
    r = subprocess.run(["dpkg-query", "-L", NAME], capture_output=True, text=True)
    return r.stdout.split() if r.returncode == 0 else []


@pytest.fixture
def installed():
    apt_get("install", "--no-install-recommends", os.path.abspath(DEB))
    yield
    if installed_files():
        apt_get("remove", NAME)


def get(port, path):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}{path}", timeout=scaled(30)) as r:
        return r.status, r.read()


def digest(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


def test_installed_package_serves_a_user_from_anywhere_and_leaves_their_data_on_removal(
        installed, start_manager, home, desktop_user, upstream, target):
    assert str(BINARY) == PROGRAM, "VOSTEK_BINARY must name the installed program"
    files = set(installed_files())
    for want in [PROGRAM, f"{SHARE}/views/index.html", f"{SHARE}/views/static/js/app.js",
                 f"{SHARE}/config/language.json", f"{SHARE}/config/settings.json", f"{SHARE}/config/autostart.desktop",
                 f"/usr/share/applications/{NAME}.desktop", f"/usr/share/icons/hicolor/48x48/apps/{NAME}.png",
                 f"/usr/share/icons/hicolor/scalable/apps/{NAME}.svg", f"/usr/share/doc/{NAME}/copyright",
                 f"/usr/share/doc/{NAME}/changelog.gz"]:
        assert want in files, want
    version = re.match(rf"{NAME}_([^_]+)_", os.path.basename(DEB)).group(1)
    r = subprocess.run([PROGRAM, "--version"], cwd="/", capture_output=True, text=True, timeout=scaled(10))
    assert r.stdout == f"Vostek Proxy Manager {version}\n"

    m = start_manager(cwd="/", user=desktop_user)
    m.wait_api()
    m.wait_stdout(f"The interface is at http://127.0.0.1:{m.api_port}/", timeout=30)
    status, page = get(m.api_port, "/")
    assert status == 200 and b"<title>Vostek Proxy Manager</title>" in page
    assert get(m.api_port, "/static/js/app.js")[0] == 200
    assert any(entry["code"] == "zh-TW" for entry in m.api("/api/get_language")["data"])

    # The interface itself, drawn by its scripts in Debian's Chromium run by the same user.
    chromium = shutil.which("chromium")
    assert chromium, "chromium is installed by scripts/setup.sh for the tests"
    profile = home / "chromium-profile"
    profile.mkdir()
    desktop_user.give(profile)
    dom = desktop_user.run([chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                            f"--user-data-dir={profile}", "--virtual-time-budget=15000", "--dump-dom",
                            f"http://127.0.0.1:{m.api_port}/Dashboard/ProxyServer"],
                           env=dict(os.environ, HOME=str(home)), capture_output=True, text=True,
                           timeout=scaled(120)).stdout
    assert 'class="nav-link' in dom and 'data-view="' in dom, dom[-2000:]

    # A port made in the interface carries a request through the upstream.
    made = m.api("/api/set_port", {"username": upstream.user, "password": upstream.password,
                                   "server": upstream.server, "name": "packaged"})
    assert made["code"] == 0, made
    port = made["data"]["port"]
    wait_port(port)
    for proxy in (f"socks5h://127.0.0.1:{port}", f"http://127.0.0.1:{port}"):
        out = subprocess.run(["curl", "-s", "-m", "20", "-x", proxy, f"http://127.0.0.1:{target.port}/hello"],
                             capture_output=True, text=True).stdout
        assert out.startswith("target GET"), (proxy, out)
    assert m.stop() == 0

    data_file = m.data_dir / "data.json"
    key_file = home / ".config" / NAME / "secret.key"
    assert f'"port": {port}' in data_file.read_text()
    before = {p: digest(p) for p in (data_file, key_file)}
    apt_get("remove", NAME)
    assert not installed_files() and not os.path.exists(PROGRAM)
    # Removing the program leaves what belongs to the user as it was.
    assert {p: digest(p) for p in before} == before
