"""What the program leaves on disk and prints: no upstream password or session token in clear in
any log or on the console, and logs, the data file, the secret key and the signing CA's key
readable by the user only. What a program may create and read depends on who runs it, so the test
also runs the program as an ordinary desktop user."""
import signal
import stat
import subprocess
import time

import pytest

from conftest import free_port_pair, port_record, proxy_data, scaled
from proxy_clients import recv_all, socks5_open, socks5_reply

PASSWORD = "Up5tream-Secret-Pw"
SESSION = "Session-Token-Q7Z"


@pytest.mark.parametrize("as_desktop_user", [False, True], ids=["test-runner", "desktop-user"])
def test_secrets_stay_out_of_logs_and_console_and_logs_are_private(start_manager, upstream, target, home,
                                                                   desktop_user, as_desktop_user):
    upstream.password = PASSWORD
    upstream.restart()
    ok, refused = free_port_pair(), free_port_pair()
    data = proxy_data([port_record(ok, upstream),
                       port_record(refused, upstream, password=PASSWORD + "-wrong")])
    data["default"]["session"] = SESSION
    m = start_manager(data=data, user=desktop_user if as_desktop_user else None)
    m.wait_ports([ok, refused])
    # A relayed SOCKS5 session, a plain HTTP session, and a login the upstream refuses.
    r = subprocess.run(["curl", "-sS", "--max-time", "20", "--socks5", f"127.0.0.1:{ok}",
                        f"http://127.0.0.1:{target.port}/x"], capture_output=True)
    assert r.returncode == 0, r.stderr
    r = subprocess.run(["curl", "-sS", "--max-time", "20", "-x", f"http://127.0.0.1:{ok}",
                        f"http://127.0.0.1:{target.port}/y"], capture_output=True)
    assert r.returncode == 0, r.stderr
    s, _ = socks5_open(refused, "127.0.0.1", target.port)
    assert recv_all(s) == socks5_reply(1)  # the upstream refused the login: general failure
    s.close()
    m.wait_use_log(2)
    # The first save pass rewrites the data file privately; the signing CA is made beside the
    # start-up.
    end = time.time() + scaled(15)
    while time.time() < end and (stat.S_IMODE((m.data_dir / "data.json").stat().st_mode) != 0o600
                                 or not (m.data_dir / "inspection-ca.pem").exists()):
        time.sleep(0.05)
    assert m.stop(signal.SIGINT) == 0

    logs = sorted(m.logs_dir.iterdir())
    assert {p.name for p in logs} >= {"use.log"} and any(p.name.startswith("proxy-") for p in logs)
    places = logs + [m.data_dir / "data.json", m.stdout_path, m.stderr_path]
    for path in places:
        text = path.read_bytes()
        for secret in (PASSWORD, SESSION):
            assert secret.encode() not in text, (secret, path.name)
    for path in logs:
        assert stat.S_IMODE(path.stat().st_mode) & 0o077 == 0, path.name
    assert stat.S_IMODE(m.logs_dir.stat().st_mode) & 0o077 == 0
    # The data file (rewritten by the save pass), the key that protects its secrets and the
    # inspection ports' signing key: the user's own, and only the user's.
    key_dir = home / ".config" / "vostek-proxy-manager"
    private = {m.data_dir / "data.json": 0o600, key_dir / "secret.key": 0o600, key_dir: 0o700,
               m.data_dir / "inspection-ca.key": 0o600}
    for path, mode in private.items():
        assert stat.S_IMODE(path.stat().st_mode) == mode, path
        if as_desktop_user:
            assert path.stat().st_uid == desktop_user.uid, path
    assert stat.S_IMODE((m.data_dir / "inspection-ca.pem").stat().st_mode) & 0o022 == 0
