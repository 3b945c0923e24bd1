"""A private session for a run of the program: a virtual X display and a
session bus of its own, and fresh home and XDG folders as on a first start.

Run as a script, it runs its arguments in such a display and bus:
    python3 tests/support/kvsession.py COMMAND [ARGUMENT...]

The bus starts only the services named in SESSION_SERVICES, never the rest
of the machine's (a desktop's portal or notification daemon would otherwise
take the names a test's fakes own). A test that runs a real desktop service
starts it itself (machine_service_command).
"""

import configparser
import os
import shutil
import signal
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

# Running this file makes the session; the benchmarks prefix their runs with it.
SESSION_COMMAND = [sys.executable, os.path.abspath(__file__)]
# xvfb-run picks a free display number (-a); the screen is large enough for
# the program's default window and its menus.
DISPLAY_COMMAND = ["xvfb-run", "-a", "-s", "-screen 0 1920x1200x24"]
# What the bus may start on demand: the accessibility bus, which GTK asks
# for and the tests read the window's text through.
SESSION_SERVICES = ("org.a11y.Bus",)


def machine_service_file(name):
    """The machine's D-Bus service file for a well-known name, or None."""
    dirs = os.environ.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share"
    for folder in dirs.split(":"):
        path = os.path.join(folder, "dbus-1", "services", f"{name}.service")
        if os.path.isfile(path):
            return path
    return None


def machine_service_command(name):
    """The command the machine's service file for name runs, as a list, or
    None when the machine has no such service."""
    path = machine_service_file(name)
    if not path:
        return None
    entry = configparser.ConfigParser(interpolation=None)
    entry.read(path)
    command = entry.get("D-BUS Service", "Exec", fallback="").split()
    return command or None


def write_bus_config(folder):
    """A session bus configuration in folder whose only service directory
    holds the machine's files for SESSION_SERVICES; returns its path."""
    services = os.path.join(folder, "services")
    os.makedirs(services, exist_ok=True)
    for name in SESSION_SERVICES:
        source = machine_service_file(name)
        if source:
            os.symlink(source, os.path.join(services, f"{name}.service"))
    config = os.path.join(folder, "session.conf")
    with open(config, "w") as f:
        f.write(f"""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir={escape(folder)}</listen>
  <auth>EXTERNAL</auth>
  <servicedir>{escape(services)}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
""")
    return config


def run_session(command):
    """Runs command on a display and session bus of its own; its exit status.
    The folder of the bus is also the session's runtime folder: the
    accessibility bus's socket there is named after the display alone (in
    ~/.cache without such a folder), and sessions run at once with private
    /tmp folders all get display 99."""
    with tempfile.TemporaryDirectory(prefix="kv-session-") as folder:
        os.chmod(folder, 0o700)
        config = write_bus_config(folder)
        proc = subprocess.Popen([*DISPLAY_COMMAND, "dbus-run-session", f"--config-file={config}",
                                 "--", *command], env=dict(os.environ, XDG_RUNTIME_DIR=folder))

        # A stop asked of the session (CTest's time-out, Ctrl+C) reaches the run.
        def forward(signum, _frame):
            proc.send_signal(signum)

        for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(signum, forward)
        status = proc.wait()
        return status if status >= 0 else 128 - status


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


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__.strip())
    require_tools()
    sys.exit(run_session(sys.argv[1:]))
