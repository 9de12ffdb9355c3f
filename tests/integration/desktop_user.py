"""Running the program as an ordinary desktop user. The tests usually run as root (CI); a user
without root's rights meets folders it may not write (a packaged browser's) and files it may not
read, so the tests that depend on who runs the program start it as this user: `nobody` (or
VOSTEK_TEST_USER) through setpriv, with a temporary HOME that the user owns. When the tests run
as an ordinary user already, that user is the one."""
import os
import pathlib
import pwd
import shutil
import subprocess

# Found once: the program may be started with a PATH that leaves it out.
SETPRIV = shutil.which("setpriv") or "/usr/bin/setpriv"


class DesktopUser:
    def __init__(self, name=None):
        self.switch = os.geteuid() == 0
        entry = pwd.getpwnam(name or os.environ.get("VOSTEK_TEST_USER") or "nobody") if self.switch \
            else pwd.getpwuid(os.geteuid())
        self.name, self.uid, self.gid = entry.pw_name, entry.pw_uid, entry.pw_gid

    def command(self, argv):
        """The argument vector that runs argv as this user (setpriv execs it: same pid)."""
        if not self.switch:
            return list(argv)
        return [SETPRIV, f"--reuid={self.uid}", f"--regid={self.gid}", "--clear-groups", "--"] + list(argv)

    def give(self, *paths):
        """Makes the folders (and everything in them) this user's."""
        if not self.switch:
            return
        for path in paths:
            path = pathlib.Path(path)
            os.chown(path, self.uid, self.gid)
            for root, dirs, files in os.walk(path):
                for n in dirs + files:
                    os.chown(os.path.join(root, n), self.uid, self.gid, follow_symlinks=False)

    def run(self, argv, **kwargs):
        return subprocess.run(self.command(argv), **kwargs)

    def owns(self, pid):
        return os.stat(f"/proc/{pid}").st_uid == self.uid

    def owns_path(self, path):
        return os.stat(path).st_uid == self.uid
