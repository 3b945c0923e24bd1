"""Processes as /proc shows them: trees, names, threads, mappings and memory,
and ending a process together with everything it started."""

import os
import re
import signal
import subprocess


def parent_map():
    """{pid: parent pid} of every process visible now."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as f:
                stat = f.read().decode("utf-8", "replace")
        except OSError:
            continue  # ended meanwhile
        # The name field may hold spaces and parentheses: split after the last ')'.
        parents[int(entry)] = int(stat[stat.rfind(")") + 2:].split()[1])
    return parents


def descendants(root):
    """Every process below root, children before their own children."""
    children = {}
    for pid, ppid in parent_map().items():
        children.setdefault(ppid, []).append(pid)
    found, stack = [], [root]
    while stack:
        for child in children.get(stack.pop(), []):
            found.append(child)
            stack.append(child)
    return found


def process_name(pid):
    """The process's name (comm); empty once it has gone."""
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def pid_alive(pid):
    """Whether pid names a process that has not ended (a zombie has)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(") ")[-1][:1] != "Z"
    except OSError:
        return False


def thread_names(pid):
    """The names of the process's threads; raises OSError if it has gone."""
    names = []
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as comm:
                names.append(comm.read().strip())
        except OSError:
            continue  # the thread ended meanwhile
    return names


def maps_any(pid, fragments):
    """Whether a mapping of the process names a file containing one of
    fragments; raises OSError if the process has gone."""
    with open(f"/proc/{pid}/maps") as maps:
        return any(fragment in line for line in maps for fragment in fragments)


def processes_mapping(fragments, exclude=()):
    """How many processes outside exclude map a file containing one of
    fragments."""
    exclude = set(exclude)
    count = 0
    for pid in parent_map():
        if pid in exclude:
            continue
        try:
            count += maps_any(pid, fragments)
        except OSError:
            pass
    return count


def memory_kib(pid):
    """{pss_kib, rss_kib, uss_kib} and where they came from ("source"). Without
    smaps_rollup all three are RSS; a process that has gone has zeros."""
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            text = f.read()
        field = lambda name: int(re.search(rf"^{name}:\s+(\d+) kB", text, re.M).group(1))
        return {"pss_kib": field("Pss"), "rss_kib": field("Rss"),
                "uss_kib": field("Private_Clean") + field("Private_Dirty"), "source": "smaps"}
    except (OSError, AttributeError):
        pass
    try:
        with open(f"/proc/{pid}/status") as f:
            match = re.search(r"^VmRSS:\s+(\d+) kB", f.read(), re.M)
        rss = int(match.group(1)) if match else 0  # kernel threads and zombies have none
        return {"pss_kib": rss, "rss_kib": rss, "uss_kib": rss, "source": "status"}
    except OSError:
        return {"pss_kib": 0, "rss_kib": 0, "uss_kib": 0, "source": "gone"}


def process_tree_memory(root):
    """Name and memory of root and of each of its descendants, root first."""
    return [{"pid": pid, "name": process_name(pid) or "?", **memory_kib(pid)}
            for pid in [root, *descendants(root)]]


def stop_process(proc, grace=5):
    """SIGTERM, then SIGKILL if proc (a Popen) has not ended within grace
    seconds; reaps it either way."""
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(grace)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def stop_tree(proc, grace=5):
    """Ends proc as stop_process does, then kills whatever it started."""
    # The family is listed first: once the root ends, its children are
    # re-parented and no longer found under it.
    family = descendants(proc.pid)
    stop_process(proc, grace)
    for pid in family:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
