"""Waiting for something to become true, for tests and benchmarks alike."""

import time

DEFAULT_TIMEOUT = 20.0
# A wait that includes a cold start of the program and its web processes: on
# a busy machine that alone can take longer than a reaction of a running
# program should. Only a failing test waits this long.
STARTUP_TIMEOUT = 60.0


def wait_until(predicate, timeout=DEFAULT_TIMEOUT, interval=0.05, what="condition"):
    """Polls predicate until it returns something truthy and returns that
    value; raises TimeoutError once timeout seconds pass without one."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimeoutError(f"timed out after {timeout:.1f}s waiting for {what}")
        time.sleep(interval)
