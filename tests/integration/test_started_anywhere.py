"""The manager as a desktop starts it: from any folder (a menu entry, autostart, a user in their
home), with its pages and lookup lists found from the program's own location; the settings in
their order (shipped file < the user's file < environment); --version; the console line that says
where the interface is, with the address opener's own output kept off the console; and the
autostart entry the general settings turn on and off."""
import json
import os
import pathlib
import re
import shutil
import subprocess
import urllib.request

import pytest

from conftest import BINARY, REPO, scaled


def get(manager, path):
    with urllib.request.urlopen(f"http://127.0.0.1:{manager.api_port}{path}", timeout=scaled(30)) as r:
        return r.status, r.headers.get("Content-Type", ""), r.read()


def shipped_copy(tmp, settings=None):
    """A copy of the shipped views/ and config/, for VOSTEK_RESOURCE_DIR."""
    root = pathlib.Path(tmp) / "resources"
    shutil.copytree(REPO / "views", root / "views")
    shutil.copytree(REPO / "config", root / "config")
    if settings:
        path = root / "config" / "settings.json"
        path.write_text(json.dumps({**json.loads(path.read_text()), **settings}))
    return root


@pytest.mark.parametrize("where", ["root", "home", "decoy"])
def test_pages_and_lookup_lists_do_not_depend_on_the_working_folder(start_manager, home, desktop_user, where):
    cwd = {"root": "/", "home": home, "decoy": home / "decoy"}[where]
    if where == "decoy":
        # A folder that looks like the shipped one, with other content: it must play no part.
        (cwd / "views" / "static" / "js").mkdir(parents=True)
        (cwd / "views" / "index.html").write_text("DECOY")
        (cwd / "config").mkdir()
        (cwd / "config" / "language.json").write_text("[]")
    m = start_manager(cwd=str(cwd), user=desktop_user)
    m.wait_api()
    m.wait_stdout(f"The interface is at http://127.0.0.1:{m.api_port}/", timeout=30)
    status, kind, page = get(m, "/")
    assert status == 200 and b"<title>Vostek Proxy Manager</title>" in page
    assert b"DECOY" not in page
    for path, want in (("/static/js/app.js", "javascript"), ("/static/icons/vostek-proxy-manager.svg", "image/svg+xml"),
                       ("/static/icons/32/vostek-proxy-manager.png", "image/png")):
        status, kind, body = get(m, path)
        assert status == 200 and want in kind and body, path
    languages = m.api("/api/get_language")["data"]
    assert any(entry["code"] == "zh-TW" for entry in languages)
    assert m.api("/api/get_timezone")["data"] and m.api("/api/user_agent")["data"]
    assert m.api("/api/info/columns", {"lang": "en"})["data"]["columns_list"]


CASES = [
    # (user's settings.json content or None, environment, help_center_url the manager uses)
    (None, {}, "https://shipped.example"),
    ('{"help_center_url": "https://user.example"}', {}, "https://user.example"),
    ('{"help_center_url": "https://user.example"}', {"VOSTEK_HELP_CENTER_URL": "https://env.example"},
     "https://env.example"),
    ('{"monitor_port": 1}', {}, "https://shipped.example"),  # a key the user's file lacks stays shipped
    ("{not json", {}, "https://shipped.example"),  # a damaged file is passed over
]


@pytest.mark.parametrize("user_file,env,want", CASES)
def test_user_settings_override_the_shipped_file_and_the_environment_overrides_both(start_manager, home, user_file,
                                                                                      env, want):
    resources = shipped_copy(home, {"help_center_url": "https://shipped.example"})
    if user_file is not None:
        (home / ".config" / "vostek-proxy-manager").mkdir(parents=True)
        (home / ".config" / "vostek-proxy-manager" / "settings.json").write_text(user_file)
    m = start_manager(cwd="/", env={"VOSTEK_RESOURCE_DIR": str(resources), **env})
    m.wait_api()
    assert m.api("/api/app_info")["data"]["help_center_url"] == want


def test_version_is_the_projects_and_asking_for_it_writes_nothing(home):
    cache = (BINARY.parent / "CMakeCache.txt").read_text()
    version = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.+)$", cache, re.M).group(1)
    env = dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"))
    for flag in ("--version", "-version"):
        r = subprocess.run([str(BINARY), flag], cwd="/", env=env, capture_output=True, text=True, timeout=scaled(10))
        assert (r.returncode, r.stdout, r.stderr) == (0, f"Vostek Proxy Manager {version}\n", ""), flag
    assert list(home.iterdir()) == []


@pytest.mark.parametrize("opener_exit,console_line", [
    (3, "xdg-open: no program to open web pages was found"),
    (0, "<nil>"),
])
def test_opening_the_interface_keeps_the_openers_output_off_the_console(start_manager, home, opener_exit,
                                                                       console_line):
    bindir = home / "bin"
    bindir.mkdir()
    opened = home / "opened.txt"
    (bindir / "xdg-open").write_text(f'#!/bin/sh\necho "$1" >> "{opened}"\necho "OPENER NOISE OUT"\n'
                                     f'echo "OPENER NOISE ERR" >&2\nexit {opener_exit}\n')
    (bindir / "xdg-open").chmod(0o755)
    m = start_manager(cwd="/", env={"VOSTEK_OPEN_BROWSER": "1", "PATH": f"{bindir}:{os.environ['PATH']}"})
    m.wait_api()
    m.wait_stdout(console_line, timeout=30)
    address = f"http://127.0.0.1:{m.api_port}/"
    assert opened.read_text() == address + "\n"
    if opener_exit != 0:
        m.wait_stdout(f"The interface is at {address}")
    else:  # the line would have come right after "<nil>"
        assert "The interface is at" not in m.stdout()
    assert "NOISE" not in m.stdout() + m.stderr()


def autostart(m, enabled=None):
    if enabled is None:
        return m.api("/api/info/autostart")
    return m.api("/api/setting/autostart", {"enabled": enabled})


def test_autostart_entry_is_written_from_the_template_and_removed(start_manager, home):
    m = start_manager(cwd="/")
    m.wait_api()
    entry = home / ".config" / "autostart" / "vostek-proxy-manager.desktop"
    off = {"code": 0, "msg": "OK", "data": {"enabled": False, "file": str(entry)}}
    on = {"code": 0, "msg": "OK", "data": {"enabled": True, "file": str(entry)}}
    assert autostart(m) == off
    assert autostart(m, "1") == on
    text = entry.read_text()
    lines = text.splitlines()
    assert lines[0] == "[Desktop Entry]" and "Type=Application" in lines
    # The desktop starts it by its full path, from wherever it starts it.
    assert [line for line in lines if line.startswith("Exec=")] == [f"Exec={os.path.realpath(BINARY)}"]
    assert oct(entry.stat().st_mode & 0o777) == "0o644"
    assert autostart(m) == on
    assert autostart(m, "true") == on and entry.read_text() == text  # on again: the same entry
    assert autostart(m, "0") == off and not entry.exists()
    assert autostart(m, "false") == off  # off again: nothing to remove is no error
    bad = autostart(m, "maybe")
    assert bad["code"] == -1 and bad["data"] == off["data"]


def test_autostart_without_its_template_says_so_and_writes_nothing(start_manager, home):
    resources = shipped_copy(home)
    (resources / "config" / "autostart.desktop").unlink()
    m = start_manager(cwd="/", env={"VOSTEK_RESOURCE_DIR": str(resources)})
    m.wait_api()
    reply = autostart(m, "1")
    assert reply["code"] == -1 and "autostart template" in reply["msg"] and "reinstall" in reply["msg"]
    assert reply["data"]["enabled"] is False
    assert not (home / ".config" / "autostart").exists()
