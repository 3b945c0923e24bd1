"""A private session for a run of the program: a virtual X display and a
session bus of its own, and fresh home and XDG folders as on a first start.

Run as a script, it runs its arguments in such a display and bus:
    python3 tests/support/kvsession.py COMMAND [ARGUMENT...]
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile

# xvfb-run picks a free display number (-a); the screen is large enough for
# the program's default window and its menus.
SESSION_COMMAND = ["xvfb-run", "-a", "-s", "-screen 0 1920x1200x24", "dbus-run-session", "--"]


def missing_session_tools():
    return [tool for tool in ("xvfb-run", "dbus-run-session") if not shutil.which(tool)]


def require_tools():
    for tool in missing_session_tools():
        sys.exit(f"{tool} not found")


class XdgDirs:
    """Fresh home, data, config, cache and runtime folders under root (and
    the extra ones named), as a first start sees them."""

    def __init__(self, root, extra=()):
        self.root = root
        self.home = os.path.join(root, "home")
        self.data = os.path.join(root, "data")
        self.config = os.path.join(root, "config")
        self.cache = os.path.join(root, "cache")
        self.runtime = os.path.join(root, "runtime")
        for path in (self.home, self.data, self.config, self.cache, self.runtime,
                     *(os.path.join(root, name) for name in extra)):
            os.makedirs(path, mode=0o700, exist_ok=True)
        # The runtime folder must be private to the user, or GLib refuses it.
        os.chmod(self.runtime, 0o700)

    def environ(self):
        return {
            "HOME": self.home,
            "XDG_DATA_HOME": self.data,
            "XDG_CONFIG_HOME": self.config,
            "XDG_CACHE_HOME": self.cache,
            "XDG_RUNTIME_DIR": self.runtime,
        }


def fresh_env(root, extra=()):
    """A copy of this process's environment whose home and XDG folders are
    new, empty folders under root; extra names more folders to make there."""
    env = dict(os.environ)
    env.update(XdgDirs(root, extra).environ())
    return env


def run_session(command):
    """Runs command in the session and returns its exit status. The session
    has a runtime folder of its own: the accessibility bus's socket there is
    named after the display alone (in ~/.cache without such a folder), and
    sessions run at once with private /tmp folders all get display 99."""
    with tempfile.TemporaryDirectory(prefix="kvsession-") as runtime:
        os.chmod(runtime, 0o700)
        session = subprocess.Popen(SESSION_COMMAND + command,
                                   env=dict(os.environ, XDG_RUNTIME_DIR=runtime))

        def forward(signum, _frame):
            session.send_signal(signum)
        for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(signum, forward)
        return session.wait()


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__.strip())
    require_tools()
    status = run_session(sys.argv[1:])
    sys.exit(status if status >= 0 else 128 - status)
