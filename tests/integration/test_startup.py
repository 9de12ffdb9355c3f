"""Start-up with real files: folders and logs made, banner, listeners, bad files, saves and quit."""
import json
import os
import random
import re
import signal
import socket
import stat
import subprocess
import time

import pytest

from conftest import BINARY, REPO, Manager, free_port, free_port_pair, port_record, wait_port


def connect_ok(port):
    with socket.create_connection(("127.0.0.1", port), timeout=2):
        return True


def test_first_start_creates_folders_logs_banner_and_listeners(start_manager, home):
    free_a, closed, dup = free_port_pair(), free_port_pair(), free_port_pair()
    held = socket.socket()
    held.bind(("0.0.0.0", 0))
    held.listen()
    held_port = held.getsockname()[1]
    try:
        data = {"proxy_lists": [port_record(free_a), port_record(closed, port_status=1),
                                port_record(dup, name="first"), port_record(held_port),
                                port_record(dup, name="second")]}
        m = start_manager(data=data)
        m.wait_stdout("Host Name:")
        out = m.stdout()
        lines = out.splitlines()
        i = lines.index("Started Run Vostek Proxy Manager")
        assert re.fullmatch(r"Started Date: \d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} \S+", lines[i + 1])
        assert re.fullmatch(r"Host Name: (\d+\.\d+\.\d+\.\d+)?", lines[i + 2])
        for p in (free_a, closed, dup):
            wait_port(p)
            assert connect_ok(p)
        # IPv6 as well: listeners take every address.
        with socket.create_connection(("::1", free_a), timeout=2):
            pass
        logs = m.logs_dir
        assert logs.is_dir()
        assert stat.S_IMODE(logs.stat().st_mode) == 0o700
        assert list(logs.glob("proxy-????????.log"))
        # The first save pass (after the product service calls) rewrites the data file privately.
        end = time.time() + 10
        while stat.S_IMODE((m.data_dir / "data.json").stat().st_mode) != 0o600 and time.time() < end:
            time.sleep(0.05)
        assert stat.S_IMODE((m.data_dir / "data.json").stat().st_mode) == 0o600
        # The port another program holds is still theirs.
        assert m.proc.poll() is None
    finally:
        held.close()


def test_without_data_file_starts_empty_and_creates_it(start_manager, home):
    m = start_manager()
    m.wait_stdout("Host Name:")
    assert (m.data_dir / "data.json").exists()
    assert m.proc.poll() is None


@pytest.mark.parametrize("data,init,columns,kept", [
    ("", None, None, False),
    ('{"proxy_lists": [{"port": 1', None, None, True),
    ("[1,2,3]", "not json", "{}", True),
    ('{"default": 5, "proxy_lists": "x", "columns": [], "browser_type": 3}', '{"version": 7}',
     '[{"id": "x"}, 5]', False),
])
def test_bad_files_never_stop_startup(start_manager, tmp_path, data, init, columns, kept):
    # init.json and columns.json are read from the shipped config folder: run with a copy of the
    # layout as the resource folder.
    work = tmp_path / "work"
    (work / "config").mkdir(parents=True)
    for name in ("init.json", "columns.json", "settings.json"):
        if (REPO / "config" / name).exists():
            (work / "config" / name).write_bytes((REPO / "config" / name).read_bytes())
    (work / "views").symlink_to(REPO / "views")
    if init is not None:
        (work / "config" / "init.json").write_text(init)
    if columns is not None:
        (work / "config" / "columns.json").write_text(columns)
    m = start_manager(data=data, env={"VOSTEK_RESOURCE_DIR": str(work)})
    m.wait_stdout("Host Name:")
    time.sleep(0.5)
    assert m.proc.poll() is None, "start-up stopped on a bad file"
    assert m.stop() == 0
    copies = list(m.data_dir.glob("data.json.unreadable-*"))
    if kept:
        assert len(copies) == 1 and copies[0].read_text() == data
        assert data in m.stdout() or copies[0].name in m.stdout()
    else:
        assert not copies


@pytest.mark.windows
def test_plain_secrets_are_protected_by_the_save_pass(start_manager, home, upstream):
    port = free_port_pair()
    rec = port_record(port, upstream, password="pl@in pass<&>")
    m = start_manager(data={"default": {"session": "plain-session-token"}, "proxy_lists": [rec]})
    m.wait_stdout("Host Name:")
    deadline = time.time() + 10
    text = ""
    while time.time() < deadline:
        text = (m.data_dir / "data.json").read_text()
        if "plain-session-token" not in text:
            break
        time.sleep(0.1)
    assert "plain-session-token" not in text
    assert "pl@in" not in text
    doc = json.loads(text)
    assert doc["proxy_lists"][0]["password"] not in ("", "pl@in pass<&>")
    assert doc["default"]["session"]
    assert not text.endswith("\n")
    assert text.startswith('{\n  "default": {\n    "version": ')
    # A second start reads the protected values back and keeps them protected (not doubly wrapped:
    # the protected text stays the same length).
    assert m.stop() == 0
    m2 = start_manager(data=None)
    m2.wait_stdout("Host Name:")
    time.sleep(0.5)
    assert m2.stop() == 0
    doc2 = m2.data_file()
    assert len(doc2["default"]["session"]) == len(doc["default"]["session"])
    assert len(doc2["proxy_lists"][0]["password"]) == len(doc["proxy_lists"][0]["password"])


@pytest.mark.windows
def test_quit_saves_once_and_exits_zero(start_manager):
    port = free_port_pair()
    m = start_manager(data={"proxy_lists": [port_record(port)]})
    m.wait_stdout("Host Name:")
    assert m.stop(signal.SIGINT) == 0


def test_killed_during_saves_never_leaves_a_torn_data_file(home):
    ports = sorted(free_port_pair() for _ in range(3))
    recs = [port_record(p, password="x" * 200, name="n" * 500) for p in ports]
    first = Manager(home, data={"proxy_lists": recs})
    first.wait_stdout("Host Name:")
    first.stop()
    path = home / "Documents" / "VeldaManageProxy" / "data.json"
    rng = random.Random(7)
    for _ in range(25):
        m = Manager(home)
        time.sleep(rng.uniform(0.0, 0.08))
        m.stop(signal.SIGKILL)
        doc = json.loads(path.read_text())
        assert [r["port"] for r in doc["proxy_lists"]] == sorted(ports)
    names = [p.name for p in path.parent.iterdir()]
    # No start met a data file it could not read (it would have kept it aside).
    assert not [name for name in names if ".unreadable-" in name], names
    # A kill between write and rename can leave a temporary file beside the file it was to replace
    # (the data file, or the inspection CA that a first start makes), never a torn data file.
    leftovers = [name for name in names if ".tmp-" in name]
    assert all(re.fullmatch(r"(data\.json|inspection-ca\.(key|pem))\.tmp-\d+-\d+", name) for name in leftovers), names


def test_a_port_held_for_a_moment_is_listened_on_once_free_and_a_held_one_is_reported(start_manager):
    briefly, always = free_port_pair(), free_port_pair()
    holders = []
    for p in (briefly, always):
        s = socket.socket()
        s.bind(("127.0.0.1", p))
        s.listen()
        holders.append(s)
    m = start_manager(data={"proxy_lists": [port_record(briefly), port_record(always)]})
    m.wait_stdout("Host Name:")
    time.sleep(0.5)
    holders[0].close()
    # The first port is taken as soon as its holder lets go; the other is never free, and the
    # console says so instead of leaving the port silently dead.
    wait_port(briefly)
    with socket.create_connection(("127.0.0.1", briefly)) as c:
        c.sendall(b"\x05\x01\x00")
        assert c.recv(2) == b"\x05\x00"
    m.wait_stdout(f"The proxy port {always} cannot listen: Address already in use", timeout=20)
    holders[1].close()
