"""Who may use the ports: this computer only, or the local network with the client lists deciding.
The other machine is a network namespace of the test's own, joined to this one by a veth pair with
addresses from the benchmarking range (198.18.0.0/15) that exist only on that pair while the test
runs; every connection stays on the pair or on the loopback."""
import json
import os
import shutil
import subprocess

import pytest

from conftest import free_port_pair, port_record, scaled, wait_for

HOST_ADDR, OTHER_ADDR = "198.18.27.1", "198.18.27.2"


def _ip(*args, check=True):
    return subprocess.run(["ip", *args], capture_output=True, text=True, check=check)


def _netns_usable():
    if os.geteuid() != 0 or not shutil.which("ip"):
        return False
    return _ip("netns", "list", check=False).returncode == 0


class OtherMachine:
    """A network namespace joined to this one by a veth pair: HOST_ADDR here, OTHER_ADDR there."""

    def __init__(self):
        tag = str(os.getpid())
        self.ns, self.here, self.there = f"vostek-t{tag}", f"vth{tag}"[:15], f"vto{tag}"[:15]
        _ip("netns", "add", self.ns)
        try:
            _ip("link", "add", self.here, "type", "veth", "peer", "name", self.there)
            _ip("link", "set", self.there, "netns", self.ns)
            _ip("addr", "add", f"{HOST_ADDR}/30", "dev", self.here)
            _ip("link", "set", self.here, "up")
            for args in (["addr", "add", f"{OTHER_ADDR}/30", "dev", self.there], ["link", "set", self.there, "up"],
                         ["link", "set", "lo", "up"]):
                _ip("netns", "exec", self.ns, "ip", *args)
        except subprocess.CalledProcessError:
            self.remove()
            raise

    def curl(self, *args):
        """curl run on the other machine: its exit code and what it printed."""
        r = subprocess.run(["ip", "netns", "exec", self.ns, "curl", "-s", "-m", str(scaled(10)), *args],
                           capture_output=True, text=True)
        return r.returncode, r.stdout

    def remove(self):
        _ip("link", "del", self.here, check=False)
        _ip("netns", "del", self.ns, check=False)


@pytest.fixture
def other_machine():
    if not _netns_usable():
        pytest.skip("needs root and `ip netns` for a network namespace of the test's own")
    try:
        m = OtherMachine()
    except subprocess.CalledProcessError as e:
        pytest.skip(f"no network namespace could be made: {e.stderr.strip()}")
    yield m
    m.remove()


def through(client, proxy, target, path):
    """(exit code, body) of a GET of the target's path through the proxy address, run by client
    (the other machine, or this one)."""
    args = ["-x", proxy, f"http://127.0.0.1:{target.port}{path}"]
    if client is None:
        r = subprocess.run(["curl", "-s", "-m", str(scaled(10)), *args], capture_output=True, text=True)
        return r.returncode, r.stdout
    return client.curl(*args)


def scope(m):
    g = m.api("/api/info/general")["data"]
    return g["accept_clients"], g["accept_clients_chosen"]


def test_the_other_machine_is_refused_until_the_local_network_is_let_in(start_manager, home, upstream, target,
                                                                          other_machine):
    port = free_port_pair()
    m = start_manager(data={"proxy_lists": [port_record(port, upstream)]})
    m.wait_api()
    m.wait_ports([port, port + 2000])
    socks_here, socks_there = f"socks5h://127.0.0.1:{port}", f"socks5h://{HOST_ADDR}:{port}"
    inspect_there = f"http://{HOST_ADDR}:{port + 2000}"
    # Nothing chosen and no client list: this computer only. Both address families of this
    # computer are served; the other machine is closed on before a byte is read.
    assert scope(m) == ("this_computer", False)
    assert through(None, socks_here, target, "/here") == (0, f"target GET /here host=127.0.0.1:{target.port}")
    assert through(None, f"socks5h://[::1]:{port}", target, "/v6")[0] == 0
    # A program here that dials another address of this computer comes from that address.
    assert through(None, socks_there, target, "/own-address")[0] == 0
    code, body = through(other_machine, socks_there, target, "/there")
    assert code != 0 and body == ""
    code, body = through(other_machine, inspect_there, target, "/there")
    assert code != 0 and body == ""
    m.wait_stdout(f"port {port} refused a client from ")

    # The choice applies to the next connection, on the proxy and the inspection port alike.
    reply = m.api("/api/setting/accept_clients", {"accept_clients": "local_network"})
    assert (reply["code"], reply["data"]) == (0, {"accept_clients": "local_network", "accept_clients_chosen": True})
    assert through(other_machine, socks_there, target, "/there") == (
        0, f"target GET /there host=127.0.0.1:{target.port}")
    code, _ = other_machine.curl("-o", "/dev/null", "-w", "%{http_code}", "-x", inspect_there,
                                 f"http://127.0.0.1:{target.port}/inspected")
    assert code == 0
    settings = json.loads((home / ".config" / "vostek-proxy-manager" / "settings.json").read_text())
    assert settings["accept_clients"] == "local_network"

    assert m.api("/api/setting/accept_clients", {"accept_clients": "this_computer"})["code"] == 0
    assert through(other_machine, socks_there, target, "/again")[0] != 0
    bad = m.api("/api/setting/accept_clients", {"accept_clients": "everyone"})
    assert bad["code"] == -1 and "this_computer" in bad["msg"] and "local_network" in bad["msg"]
    assert scope(m) == ("this_computer", True)

    # The choice is the user's and outlives the program.
    assert m.stop() == 0
    again = start_manager(data=None)
    again.wait_api()
    assert scope(again) == ("this_computer", True)


def test_without_a_choice_a_client_list_lets_the_local_network_in(start_manager, upstream, target, other_machine):
    port = free_port_pair()
    m = start_manager(data={"proxy_lists": [port_record(port, upstream)]})
    m.wait_api()
    m.wait_ports([port])
    socks_there = f"socks5h://{HOST_ADDR}:{port}"
    assert through(other_machine, socks_there, target, "/none")[0] != 0
    cases = [
        ("/api/setting/general", {"whitelists": HOST_ADDR, "proxy_whitelists": ""}),
        ("/api/setting/general", {"whitelists": "", "proxy_whitelists": OTHER_ADDR}),
        ("/api/setting/setting", {"port": str(port), "name": "p", "ip_enable": "1", "ip_mode": "1",
                                  "ip_whites": OTHER_ADDR}),
    ]
    for path, fields in cases:
        assert m.api(path, fields)["code"] == 0, (path, fields)
        assert scope(m) == ("local_network", False), fields
        assert through(other_machine, socks_there, target, "/listed") == (
            0, f"target GET /listed host=127.0.0.1:{target.port}"), fields
        # Emptied again: this computer only.
        empty = {"whitelists": "", "proxy_whitelists": ""} if path.endswith("general") else dict(fields, ip_enable="0")
        assert m.api(path, empty)["code"] == 0
        assert scope(m) == ("this_computer", False)
        assert through(other_machine, socks_there, target, "/unlisted")[0] != 0
