"""Starting, watching and stopping the processes a benchmark run measures.

Every process is started through `Procs.start`, which notes its id in a file so that the shell
trap of bench/run.sh can end what is left if this program itself is killed. Everything listens
on 127.0.0.1 only."""
import os
import resource
import signal
import socket
import subprocess
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
PAGE_KIB = os.sysconf("SC_PAGE_SIZE") // 1024
OPEN_FILES = 20000


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port, host="127.0.0.1", timeout=15.0, proc=None):
    end = time.time() + timeout
    while time.time() < end:
        if proc is not None and proc.poll() is not None:
            raise RuntimeError(f"process {proc.args[0]} ended with {proc.returncode} before listening on {port}")
        try:
            with socket.create_connection((host, port), timeout=0.5):
                return
        except OSError:
            time.sleep(0.05)
    raise TimeoutError(f"nothing listens on {host}:{port}")


def cpu_seconds(pid):
    """User + system CPU seconds of one process so far (from /proc/<pid>/stat)."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # fields[0] is the state (field 3); utime and stime are fields 14 and 15.
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def machine_cpu_seconds():
    """Busy CPU seconds of the whole machine so far, all processors together (from /proc/stat)."""
    with open("/proc/stat") as f:
        fields = [int(x) for x in f.readline().split()[1:]]
    idle = fields[3] + fields[4]  # idle and iowait
    return (sum(fields[:8]) - idle) / CLOCK_TICKS


def rss_kib(pid):
    with open(f"/proc/{pid}/statm") as f:
        return int(f.read().split()[1]) * PAGE_KIB


def threads(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("Threads:"):
                return int(line.split()[1])
    return 0


def wait_cpu_quiet(pid, quiet=0.4, timeout=30.0, step=0.1):
    """Waits until the process has used no CPU for `quiet` seconds (its queued work is done)."""
    end = time.time() + timeout
    last, since = cpu_seconds(pid), time.time()
    while time.time() < end:
        time.sleep(step)
        now = cpu_seconds(pid)
        if now != last:
            last, since = now, time.time()
        elif time.time() - since >= quiet:
            return True
    return False


def load_average():
    with open("/proc/loadavg") as f:
        return f.read().split()[:3]


def _raise_open_files():
    resource.setrlimit(resource.RLIMIT_NOFILE, (OPEN_FILES, OPEN_FILES))


def raise_own_open_files():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    want = min(OPEN_FILES, hard) if hard != resource.RLIM_INFINITY else OPEN_FILES
    resource.setrlimit(resource.RLIMIT_NOFILE, (want, hard))


class Procs:
    """The processes of one run; `stop_all` ends every one still running, by its id."""

    def __init__(self, workdir, pidfile, env):
        self.workdir = workdir
        self.pidfile = pidfile
        self.env = env
        self.running = []

    def start(self, name, args, env=None, stdout_path=None, cwd=None):
        out = open(stdout_path or os.path.join(self.workdir, f"{name}.out"), "ab")
        err = out if stdout_path is None else open(os.path.join(self.workdir, f"{name}.err"), "ab")
        full_env = dict(self.env)
        full_env.update(env or {})
        p = subprocess.Popen(args, stdout=out, stderr=err, stdin=subprocess.DEVNULL, env=full_env,
                             cwd=cwd or self.workdir, preexec_fn=_raise_open_files)
        out.close()
        if err is not out:
            err.close()
        p.bench_name = name
        self.running.append(p)
        self._write_pidfile()
        return p

    def stop(self, p, sig=signal.SIGTERM, timeout=5.0):
        if p.poll() is None:
            try:
                p.send_signal(sig)
                p.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
            except ProcessLookupError:
                pass
        if p in self.running:
            self.running.remove(p)
        self._write_pidfile()

    def _write_pidfile(self):
        # Only processes still running are listed, so that the shell trap never signals an id
        # that has since gone to another process.
        with open(self.pidfile, "w") as f:
            f.write("".join(f"{q.pid}\n" for q in self.running))

    def stop_all(self):
        for p in list(reversed(self.running)):
            self.stop(p)
