#!/usr/bin/env python3
"""Checks that every include runs down the layout: the table below.

Usage: check-layout.py [SOURCE_DIR]

Each folder may include the folders its row names and nothing else, so that
includes run one way (platform/ at the bottom, exchange/ and records/ above
it, main.cpp at the top) and no front end (app/, cli/, board/) includes
another; the toolkit and the calls
that start processes or drive terminals stay in the folders that own them.
Prints each include that breaks the table and exits 1; exits 0 when there
is none.
"""
import os
import re
import sys

# What each folder's files may include (a folder, or one header of one);
# "main" is a file at the top. Tests and benchmarks may include anything.
ALLOWED = {
    "platform": ["platform"],
    "res": ["platform", "res"],
    "exchange": ["platform", "exchange"],
    # The records: the run database and the line's server, written through
    # the recorder interface that exchange/ declares.
    "records": ["platform", "exchange", "records"],
    "app": ["platform", "res", "exchange", "app"],
    "link": ["platform", "res", "exchange", "app", "link"],
    "transfer": ["platform", "res", "exchange", "app", "link", "transfer"],
    "cli": ["platform", "res", "exchange", "records", "app", "link", "transfer", "cli"],
    # The board takes the window program's settings and file-selection
    # helpers, nothing else of it.
    "board": ["platform", "exchange", "records", "board", "app/station_settings.h",
              "app/image_choice.h", "app/mappath.h"],
    "main": ["platform", "res", "exchange", "records", "app", "link", "transfer", "cli", "board"],
    "sim": ["sim", "link/crc16.h"],
    "packaging": ["platform", "res"],
    "tests": None,
    "bench": None,
}

# System headers that only some rooms may use: the toolkit, and the calls
# that start processes or drive terminals and serial lines.
SYSTEM = [
    (re.compile(r"Q[A-Za-z]*$|Qt[A-Za-z]*/"), ["platform", "board", "packaging"]),
    (re.compile(r"(spawn|poll|pty|termios|iconv|sys/wait|sys/ioctl)\.h$"),
     ["platform", "cli", "sim"]),
]

# Headers the build makes (the build folder is on the include path).
GENERATED = {"zorvan_version.h"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def sources(root):
    """The program's sources: every .h and .cpp but those of build folders."""
    found = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith((".", "build"))]
        found += [os.path.relpath(os.path.join(folder, f), root)
                  for f in files if f.endswith((".h", ".cpp"))]
    return found


def room(path):
    parts = path.split("/")
    return parts[0] if len(parts) > 1 else "main"


def target(root, source, name):
    """The include as a path from the top, or None when it names no file here."""
    beside = os.path.normpath(os.path.join(os.path.dirname(source), name))
    if os.path.isfile(os.path.join(root, beside)):
        return beside
    if os.path.isfile(os.path.join(root, name)):
        return os.path.normpath(name)
    return None


def allows(entries, path):
    return any(path == entry or path.startswith(entry + "/") for entry in entries)


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
    faults = []
    for source in sorted(sources(root)):
        here = room(source)
        if here not in ALLOWED:
            faults.append(f"{source}: the folder {here}/ has no row in the table")
            continue
        entries = ALLOWED[here]
        with open(os.path.join(root, source), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                kind, name = match.groups()
                where = f"{source}:{number}: {kind}{name}{'>' if kind == '<' else kind}"
                if kind == "<":
                    for pattern, rooms in SYSTEM:
                        if pattern.match(name) and entries is not None and here not in rooms:
                            faults.append(f"{where}: only {', '.join(rooms)} use this")
                    continue
                path = target(root, source, name)
                if path is None:
                    if name not in GENERATED:
                        faults.append(f"{where}: names no file of the tree")
                    continue
                if entries is not None and not allows(entries, path):
                    faults.append(f"{where}: {here}/ may not include {room(path)}/")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
