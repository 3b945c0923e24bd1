#!/usr/bin/env python3
"""Checks that every file, folder and function a Markdown map names exists.

A name is a span in backticks of one of these forms (white space inside the
span, as where a line wraps, is ignored):
  `path/to/file.cpp`             the file exists
  `path/to/folder/`              the folder exists
  `path/to/file.cpp: name`       the file exists and defines or calls `name`
  `path/to/file.cpp: Type::name` ... and mentions `Type` as well
Other spans (identifiers, commands, event names) are prose and not checked.

Usage: check_map.py ROOT MAP.md [--expect NAME ...]
Without --expect it lists what is missing and fails when anything is. With
--expect it passes only when exactly the names given are reported missing,
which is how the check itself is tested.
"""
import argparse
import pathlib
import re
import sys

SPAN = re.compile(r"`([^`]+)`")
FILE = re.compile(r"^([\w.-]+(?:/[\w.-]+)+\.\w+)(?::\s*((?:[A-Za-z_]\w*::)*~?[A-Za-z_]\w*))?$")
FOLDER = re.compile(r"^[\w.-]+(?:/[\w.-]+)*/$")


def missing_names(root: pathlib.Path, text: str) -> list[str]:
    missing = []
    for raw in SPAN.findall(text):
        span = re.sub(r"\s+", " ", raw.strip()).replace(": ", ":", 1).replace(":", ": ", 1)
        if FOLDER.match(span):
            if not (root / span).is_dir():
                missing.append(span)
            continue
        match = FILE.match(span)
        if not match:
            continue
        path, function = match.group(1), match.group(2)
        file = root / path
        if not file.is_file():
            missing.append(span)
            continue
        if function is None:
            continue
        source = file.read_text(encoding="utf-8", errors="replace")
        *qualifiers, name = function.split("::")
        found = re.search(r"(?<![\w])" + re.escape(name) + r"\s*\(", source) is not None
        found = found and all(re.search(r"\b" + re.escape(q) + r"\b", source) for q in qualifiers)
        if not found:
            missing.append(span)
    return missing


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("root", type=pathlib.Path)
    parser.add_argument("map", type=pathlib.Path)
    parser.add_argument("--expect", nargs="*")
    args = parser.parse_args()
    missing = missing_names(args.root, args.map.read_text(encoding="utf-8"))
    for name in missing:
        print(f"{args.map.name}: names `{name}`, which does not exist", file=sys.stderr)
    if args.expect is not None:
        return 0 if missing == args.expect else 1
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
