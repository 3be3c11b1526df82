#!/usr/bin/env python3
"""Fails when an #include goes against the layers of the source tree, or when a file of the
emulation core library includes a Qt or SDL header.

The layers, each folder including only folders to its left (and itself):

    platform <- core <- cpu <- video, sound <- board <- debug <- session
             <- host <- app, runner, libretro, tools <- tests <- bench, fuzz

The core library is session/ and everything to its left; host/ (presenter, audio output,
input devices) is the front end's and never includes app/. A folder not listed here is not
checked. Run by the test command: scripts/check_layers.py [SOURCE_DIR]
"""
import os
import re
import sys

RANKS = {
    "platform": 0, "core": 1, "cpu": 2, "video": 3, "sound": 3, "board": 4, "debug": 5, "session": 6,
    "host": 7, "app": 8, "runner": 8, "libretro": 8, "tools": 8, "tests": 9, "bench": 10, "fuzz": 10,
}
CORE_RANK = RANKS["session"]
SOURCE_SUFFIXES = (".c", ".cpp", ".h")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
FOREIGN = re.compile(r"^(Q[A-Za-z]|Qt|SDL)")

# Back-edges allowed for now, "including file -> included header": none are left. An entry
# that no longer happens fails too, so the list can only shrink.
KNOWN_EDGES = set()


def violations(top):
    found = []
    for folder, rank in RANKS.items():
        for root, dirs, files in os.walk(os.path.join(top, folder)):
            dirs[:] = [d for d in dirs if not d.startswith(("build", "."))]
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(root, name)
                relative = os.path.relpath(path, top)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        bracket, header = m.groups()
                        if bracket == "<":
                            if rank <= CORE_RANK and FOREIGN.match(header):
                                found.append((relative, header, f"{relative}:{number}: the core library includes <{header}>"))
                            continue
                        target = header.split("/")[0]
                        if "/" not in header or target not in RANKS:
                            continue
                        if target != folder and RANKS[target] >= rank:
                            found.append((relative, header,
                                          f"{relative}:{number}: {folder}/ includes {header}, which is not to its left"))
    return found


def main():
    top = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    found = violations(top)
    seen = set()
    failed = False
    for including, header, message in found:
        edge = f"{including} -> {header}"
        seen.add(edge)
        if edge not in KNOWN_EDGES:
            print(message)
            failed = True
    for edge in sorted(KNOWN_EDGES - seen):
        print(f"{edge}: gone; take it off KNOWN_EDGES in scripts/check_layers.py")
        failed = True
    if failed:
        return 1
    print(f"layers: ok ({len(KNOWN_EDGES)} known edges left)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
