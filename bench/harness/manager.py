"""The program under test: started from the repository root with a temporary HOME, a data file
holding the ports under test (all chained to the benchmark's microsocks), a free API port and a
free monitoring port; its console output goes to a file of the run."""
import json
import os
import shutil
import urllib.parse
import urllib.request

from . import peers, procs


class Manager:
    def __init__(self, run, upstream_port, ports=1, name="manager", use_log_lines=None):
        self.run = run
        self.home = os.path.join(run.dir, f"home-{name}")
        shutil.rmtree(self.home, ignore_errors=True)
        self.data_dir = os.path.join(self.home, "Documents", "VeldaManageProxy")
        os.makedirs(os.path.join(self.data_dir, "logs"), exist_ok=True)
        self.ports = []
        for _ in range(ports):
            p, i = procs.free_port(), procs.free_port()
            self.ports.append((p, i))
        records = [{"port": p, "http_port": i, "name": f"bench{p}", "username": peers.UP_USER,
                    "password": peers.UP_PASS, "server": f"127.0.0.1:{upstream_port}",
                    "black_white": {}, "port_status": 0} for p, i in self.ports]
        with open(os.path.join(self.data_dir, "data.json"), "w") as f:
            json.dump({"proxy_lists": records}, f)
        if use_log_lines is not None:
            use_log_lines(os.path.join(self.data_dir, "logs", "use.log"))
        self.api_port, self.monitor_port = procs.free_port(), procs.free_port()
        env = {"HOME": self.home, "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
               "VOSTEK_OPEN_BROWSER": "0", "VOSTEK_STARTUP_PAUSE_MS": "0",
               "VOSTEK_MONITOR_PORT": str(self.monitor_port)}
        env.update(run.manager_env)
        self.proc = run.procs.start(name, [run.binary, "-api_port", str(self.api_port)], env=env,
                                    stdout_path=os.path.join(run.dir, f"{name}.console.txt"), cwd=run.repo)
        for p, _ in self.ports:
            procs.wait_port(p, proc=self.proc, timeout=90)
        try:  # the management API is not needed by every figure
            procs.wait_port(self.api_port, proc=self.proc, timeout=3)
            self.api_ok = True
        except TimeoutError:
            self.api_ok = False
        self.pid = self.proc.pid

    @property
    def port(self):
        return self.ports[0][0]

    @property
    def inspect_port(self):
        return self.ports[0][1]

    @property
    def use_log(self):
        return os.path.join(self.data_dir, "logs", "use.log")

    def api(self, path, fields=None, timeout=120):
        body = urllib.parse.urlencode(fields or {}).encode()
        req = urllib.request.Request(f"http://127.0.0.1:{self.api_port}{path}", data=body, method="POST",
                                     headers={"Content-Type": "application/x-www-form-urlencoded"})
        with urllib.request.urlopen(req, timeout=timeout) as r:
            return r.status, r.read()

    def stop(self):
        self.run.procs.stop(self.proc)
