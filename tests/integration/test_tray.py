"""The tray icon on a real X display (Xvfb) with a real tray host (trayer): the icon shows, its
menu opens, "Open" and "Help" open their addresses after the pause and drop clicks made meanwhile,
and "Quit" saves and ends the program with status 0."""
import os
import pathlib
import shutil
import subprocess
import time

import pytest

from conftest import port_record

TOOLS = ("Xvfb", "trayer", "xdotool")
pytestmark = pytest.mark.skipif(not all(shutil.which(t) for t in TOOLS),
                                reason="needs Xvfb, trayer and xdotool")


@pytest.fixture
def display():
    """A fresh X display with a tray host on it."""
    number = next(n for n in range(90, 200) if not pathlib.Path(f"/tmp/.X11-unix/X{n}").exists()
                  and not pathlib.Path(f"/tmp/.X{n}-lock").exists())
    name = f":{number}"
    xvfb = subprocess.Popen(["Xvfb", name, "-screen", "0", "640x200x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, DISPLAY=name)
    procs = [xvfb]
    try:
        end = time.time() + 10
        while subprocess.run(["xdotool", "getmouselocation"], env=env, capture_output=True).returncode != 0:
            assert time.time() < end, "Xvfb did not start"
            time.sleep(0.1)
        procs.append(subprocess.Popen(["trayer", "--edge", "top", "--align", "left", "--widthtype", "pixel",
                                       "--width", "64", "--height", "32", "--transparent", "false"],
                                      env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        yield name
    finally:
        for p in reversed(procs):
            p.kill()
            p.wait()


def xdotool(display, *args):
    out = subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=display),
                         capture_output=True, text=True, timeout=10)
    return out.stdout.strip()


def wait_icon(display, timeout=15):
    end = time.time() + timeout
    while time.time() < end:
        found = xdotool(display, "search", "--onlyvisible", "--name", "^Vostek Proxy Manager$")
        if found:
            return found.split()[0]
        time.sleep(0.1)
    raise TimeoutError("no tray icon appeared")


def choose(display, icon, entry):
    """Opens the icon's menu with a click and picks the entry by keyboard (Open, Help, Quit)."""
    xdotool(display, "mousemove", "--window", icon, "10", "10", "click", "1")
    time.sleep(0.5)
    steps = {"Open": 1, "Help": 2, "Quit": 3}[entry]
    xdotool(display, "key", *(["Down"] * steps), "Return")


def lines(path):
    return path.read_text().split("\n")[:-1] if path.exists() else []


def test_tray_menu_opens_addresses_and_quits(start_manager, home, display):
    bindir = home / "bin"
    bindir.mkdir()
    opened = home / "opened.txt"
    (bindir / "xdg-open").write_text(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{opened}"\n')
    (bindir / "xdg-open").chmod(0o755)
    m = start_manager(data={"proxy_lists": [port_record(10001)]},
                      env={"DISPLAY": display, "WAYLAND_DISPLAY": "", "PATH": f"{bindir}:{os.environ['PATH']}",
                           "VOSTEK_HELP_CENTER_URL": "http://help.test/", "VOSTEK_STARTUP_PAUSE_MS": "3000"})
    m.wait_api()
    icon = wait_icon(display)

    # Two "Open" clicks within the pause: one address is opened, 3 seconds after the first.
    choose(display, icon, "Open")
    clicked = time.time()
    choose(display, icon, "Open")
    end = time.time() + 10
    while not lines(opened) and time.time() < end:
        time.sleep(0.05)
    assert time.time() - clicked >= 2.5
    time.sleep(1.5)
    assert lines(opened) == [f"http://127.0.0.1:{m.api_port}/"]

    choose(display, icon, "Help")
    end = time.time() + 10
    while len(lines(opened)) < 2 and time.time() < end:
        time.sleep(0.05)
    assert lines(opened)[1] == "http://help.test/help/user_guide/164"

    # Quit saves once and ends with status 0.
    data_file = m.data_dir / "data.json"
    before = data_file.stat().st_mtime_ns if data_file.exists() else 0
    choose(display, icon, "Quit")
    assert m.proc.wait(timeout=15) == 0
    assert data_file.stat().st_mtime_ns != before
    assert "Quit clicked" in m.stdout()


def test_help_without_a_help_centre_opens_the_managers_own_page(start_manager, home, display):
    import urllib.request
    bindir = home / "bin"
    bindir.mkdir()
    opened = home / "opened.txt"
    (bindir / "xdg-open").write_text(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{opened}"\n')
    (bindir / "xdg-open").chmod(0o755)
    m = start_manager(env={"DISPLAY": display, "WAYLAND_DISPLAY": "", "PATH": f"{bindir}:{os.environ['PATH']}",
                           "VOSTEK_HELP_CENTER_URL": ""})
    m.wait_api()
    icon = wait_icon(display)
    choose(display, icon, "Help")
    end = time.time() + 15
    while not lines(opened) and time.time() < end:
        time.sleep(0.05)
    page = f"http://127.0.0.1:{m.api_port}/Dashboard/UserFeedback"
    assert lines(opened) == [page]
    # The page is served by the manager itself, with the guide's texts.
    with urllib.request.urlopen(page, timeout=10) as r:
        assert r.status == 200 and b"/static/" in r.read()
    with urllib.request.urlopen(f"http://127.0.0.1:{m.api_port}/static/js/help_texts.js", timeout=10) as r:
        texts = r.read().decode()
    for lang in ("en:", "'zh-tw':", "fr:", "vi:", "es:"):
        assert lang in texts
