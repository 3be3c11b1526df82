#!/usr/bin/env python3
"""velkor-run short of memory, under a limit on its address space: the rewind history gets
smaller (or rewind turns off) with one console line, and no allocation that fails ends a run
without its exit writes. Skipped in a sanitizer build, whose allocator reserves terabytes of
address space and ends the program itself when memory runs out.

Usage: test_memory.py <velkor binary> <build dir>
"""
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from common import build_dir, check, error_lines  # noqa: E402

RUNNER = os.path.join(build_dir(), "velkor-run")
DEMO_ROMS = os.path.join(build_dir(), "demo-roms")
MB = 1 << 20
SHORT = re.compile(r"^Memory is short: rewind now keeps at most (\d+) MB$")


def sanitized():
    cache = os.path.join(build_dir(), "CMakeCache.txt")
    return os.path.exists(cache) and "VELKOR_SANITIZE:BOOL=ON" in open(cache).read()


def run(folder, limit, frames, rewind=True, memory=4096):
    with open(os.path.join(folder, "Emulator.ini"), "w") as f:
        f.write("[Emulator]\nRewind=%d\nRewindMemory=%d\n" % (int(rewind), memory))
    for name in ("NVDATA/velkorbios.DAT", "STATES/velkorbios1.sta"):
        if os.path.exists(os.path.join(folder, name)):
            os.remove(os.path.join(folder, name))

    def limited():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

    return subprocess.run([RUNNER, "--rom-dir", DEMO_ROMS, "--frames", str(frames), "--exit-save-slot", "1",
                           "velkorbios"], cwd=folder, capture_output=True, text=True, timeout=600,
                          preexec_fn=limited)


EXIT_FILES = ("NVDATA/velkorbios.DAT", "STATES/velkorbios1.sta")


def written(folder):
    return all(os.path.isfile(os.path.join(folder, name)) for name in EXIT_FILES)


def smallest_limit(folder):
    """The smallest address space (to a megabyte) in which a run without rewind does it all."""
    low, high = 8 * MB, 512 * MB
    r = run(folder, high, 30, rewind=False)
    check(r.returncode == 0 and written(folder), "no run in %d MB: %r" % (high // MB, r.stderr))
    while high - low > MB:
        middle = (low + high) // 2
        r = run(folder, middle, 30, rewind=False)
        if r.returncode == 0 and written(folder) and not error_lines(r):
            high = middle
        else:
            low = middle
    return high


def main():
    if sanitized():
        print("SKIPPED: a sanitizer build")
        return 0
    folder = tempfile.mkdtemp(prefix="velkor_memory_")
    try:
        # A budget of 4096 MB in 700 MB: the history shrinks once, with one line, and the run
        # goes on to its end and its exit writes.
        frames = 24000
        r = run(folder, 700 * MB, frames)
        lines = error_lines(r)
        check(r.returncode == 0, "700 MB: status %d, %r" % (r.returncode, r.stderr))
        check(len(lines) == 1 and SHORT.match(lines[0]) and 64 <= int(SHORT.match(lines[0]).group(1)) < 700,
              "700 MB: console %r" % lines)
        check(r.stdout.startswith("velkor-run: %d frames in " % frames), "700 MB: %r" % r.stdout)
        check(written(folder), "700 MB: no NVRAM or exit state")

        # Room for the machine but not for two whole points of history: rewind is off.
        base = smallest_limit(folder)
        r = run(folder, base + 16 * MB, 100)
        check((r.returncode, error_lines(r)) == (0, ["Memory is short: rewind is off"]),
              "%d MB: status %d, %r" % ((base + 16 * MB) // MB, r.returncode, r.stderr))
        check(written(folder), "rewind off: no NVRAM or exit state")

        # From too little to load the romset up to room for a short history: whatever fails,
        # the program leaves in order with a status, never by a signal (1 after a line saying
        # why), and a romset that was loaded had its exit writes, each written or its failure
        # told (a state needs memory to be written too).
        for limit in range(base - 16 * MB, base + 96 * MB, 4 * MB):
            r = run(folder, limit, 40)
            lines, what = error_lines(r), "%d MB" % (limit // MB)
            check(r.returncode in (0, 1), "%s: ended by signal %d, %r" % (what, -r.returncode, r.stderr))
            check(r.returncode == 0 or any(l.startswith(("Out of memory: ", "Unable to write ")) for l in lines),
                  "%s: status 1, %r" % (what, lines))
            if "Out of memory: velkorbios not loaded" in lines:
                continue
            for name in EXIT_FILES:
                check(os.path.isfile(os.path.join(folder, name)) or "Unable to write %s: " % name in r.stderr,
                      "%s: loaded, but %s neither written nor its failure told: %r" % (what, name, lines))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("memory: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
