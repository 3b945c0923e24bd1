"""Shared helpers of the packaging tests: paths from the environment (set by
CMakeLists.txt), installing into a temporary prefix, reading desktop entries
and PNG sizes, and a fresh desktop environment for the XDG tools."""

import os
import re
import struct
import subprocess
import tempfile

SCHEME_MIME = "x-scheme-handler/kestrovane"


def env(name):
    # A missing setting is an error, not a skip: a skipped run passes unseen.
    value = os.environ.get(name)
    if not value:
        raise RuntimeError(f"{name} must be set (run the tests through ctest)")
    return value


BUILD_DIR = os.environ.get("KV_BUILD_DIR", "")
IDENTIFIER = os.environ.get("KV_IDENTIFIER", "")
DESKTOP_ID = IDENTIFIER + ".desktop"


def run(args, check=True, **kwargs):
    return subprocess.run(args, check=check, capture_output=True, text=True, timeout=300, **kwargs)


def install(build_dir, prefix, *extra):
    """`cmake --install` into prefix, then refresh the scheme-handler cache
    the way a package's maintainer script does."""
    run([env("KV_CMAKE"), "--install", build_dir, "--prefix", prefix, *extra])
    apps = os.path.join(prefix, "share", "applications")
    run(["update-desktop-database", apps])
    return apps


def fresh_desktop_env(root, data_dirs):
    """An environment whose only application folders are data_dirs: a new
    HOME with empty config and data homes, so no user default interferes."""
    home = os.path.join(root, "home")
    for sub in (".config", ".local/share", ".cache"):
        os.makedirs(os.path.join(home, sub), exist_ok=True)
    e = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
    e.update(HOME=home,
             XDG_CONFIG_HOME=os.path.join(home, ".config"),
             XDG_DATA_HOME=os.path.join(home, ".local/share"),
             XDG_CACHE_HOME=os.path.join(home, ".cache"),
             XDG_CONFIG_DIRS=os.path.join(root, "no-config"),
             XDG_DATA_DIRS=":".join(data_dirs),
             LC_ALL="C.UTF-8")
    e.pop("DESKTOP_SESSION", None)
    return e


def read_desktop_entry(path):
    """The [Desktop Entry] group as a dict of raw (still escaped) values."""
    entry, group = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                group = line
                continue
            if group == "[Desktop Entry]":
                key, _, value = line.partition("=")
                entry[key] = value
    return entry


def exec_argv(exec_value):
    """Exec's argument vector, read by the Desktop Entry rules independently
    of how it was written: string-level unescaping first, then arguments
    split at spaces, where a double-quoted argument may escape ", `, $ and
    \\ with a backslash; then %% back to %. Field codes stay as they are."""
    text = re.sub(r"\\(.)", lambda m: {"s": " ", "n": "\n", "t": "\t", "r": "\r"}.get(m[1], m[1]),
                  exec_value)
    args, i = [], 0
    while i < len(text):
        if text[i] == " ":
            i += 1
            continue
        if text[i] == '"':
            arg, i = "", i + 1
            while text[i] != '"':
                if text[i] == "\\" and text[i + 1] in '"`$\\':
                    i += 1
                arg += text[i]
                i += 1
            i += 1
        else:
            end = text.find(" ", i)
            end = len(text) if end < 0 else end
            arg, i = text[i:end], end
        args.append(arg.replace("%%", "%"))
    return args


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG")
    return struct.unpack(">II", head[16:24])


def temp_dir(test, prefix="kv-pkg-"):
    d = tempfile.TemporaryDirectory(prefix=prefix)
    test.addCleanup(d.cleanup)
    return d.name
