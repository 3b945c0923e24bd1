"""The local stand-in service (tools/standin): starting and stopping it, and
its control routes (/__requests, /__reports, /__reset, /__scenario)."""

import json
import os
import re
import select
import socket
import subprocess
import tempfile
import urllib.request

from kvproc import stop_process
from kvwait import DEFAULT_TIMEOUT, wait_until

# The program has this origin compiled in for development builds.
STANDIN_PORT = 47613
LOCAL_ORIGIN = f"http://127.0.0.1:{STANDIN_PORT}"


def is_page_request(path, query=None):
    """A request predicate: GET path, with exactly query if it is given."""
    def match(r):
        return r["method"] == "GET" and r["path"] == path and (query is None or r["query"] == query)
    return match


def is_load_report(page):
    """A report predicate: the load event of the stand-in's page named page."""
    return lambda r: r.get("kind") == "load" and r.get("page") == page


def port_in_use(port=STANDIN_PORT):
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", port)) == 0


class StandinClient:
    """The control routes of a stand-in already listening at origin."""

    def __init__(self, origin=LOCAL_ORIGIN, timeout=10):
        self.origin = origin
        self.timeout = timeout

    def url(self, path):
        return self.origin + path

    def call(self, method, path, body=None):
        request = urllib.request.Request(self.url(path), data=body, method=method)
        with urllib.request.urlopen(request, timeout=self.timeout) as response:
            return response.read()

    def requests(self):
        return json.loads(self.call("GET", "/__requests"))

    def reports(self):
        return json.loads(self.call("GET", "/__reports"))

    def reset(self):
        self.call("POST", "/__reset", b"")

    def set_scenario(self, script):
        self.call("PUT", "/__scenario", script.encode("utf-8"))

    def has_request(self, path, query=None):
        """Whether the stand-in has seen GET path (with exactly query, if given)."""
        return any(map(is_page_request(path, query), self.requests()))

    def wait_request(self, predicate, timeout=DEFAULT_TIMEOUT, after=0, what="a request"):
        """Waits for a recorded request (index >= after) that satisfies predicate."""
        return wait_until(lambda: _first(predicate, self.requests()[after:]), timeout, 0.05, what)

    def wait_report(self, predicate, timeout=DEFAULT_TIMEOUT, after=0, what="a report"):
        """Waits for a page report (index >= after) that satisfies predicate."""
        return wait_until(lambda: _first(predicate, self.reports()[after:]), timeout, 0.05, what)


def _first(predicate, records):
    return next((r for r in records if predicate(r)), None)


class StandinFailed(RuntimeError):
    """The stand-in did not report that it listens; line is what it said."""

    def __init__(self, line, stderr=""):
        super().__init__(f"stand-in did not start: {line!r} ({stderr})")
        self.line = line


class Standin(StandinClient):
    """A stand-in started on port (0: one the system picks), its standard
    error kept in log_path (default: standin.log in log_dir or the temporary
    folder); timeout bounds each control call. Raises StandinFailed unless it
    comes up listening there."""

    def __init__(self, binary, pages=None, port=STANDIN_PORT, log_dir=None, log_path=None,
                 timeout=10):
        self.log_path = log_path or os.path.join(log_dir or tempfile.gettempdir(), "standin.log")
        self._log = open(self.log_path, "wb")
        args = [binary, "--port", str(port)]
        if pages:
            args += ["--pages", pages]
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=self._log)
        line = self._read_ready_line()
        match = re.fullmatch(r"listening on (http://127\.0\.0\.1:(\d+))", line)
        if not match or (port and int(match.group(2)) != port):
            stderr = self._stderr()
            self.stop()
            raise StandinFailed(line, stderr)
        super().__init__(match.group(1), timeout)
        self.port = int(match.group(2))

    def _read_ready_line(self, timeout=10):
        ready, _, _ = select.select([self.proc.stdout], [], [], timeout)
        if not ready:
            return "(no line)"
        # The line comes in one flushed write; a stand-in that dies closes stdout.
        return self.proc.stdout.readline().decode("utf-8", "replace").strip()

    def _stderr(self):
        self._log.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace").strip()

    def stop(self):
        stop_process(self.proc)
        self.proc.stdout.close()
        self._log.close()
