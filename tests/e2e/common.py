"""Helpers for the end-to-end tests: run the built program in a fresh folder."""
import os
import struct
import subprocess
import sys
import tempfile
import zlib


def program():
    return os.path.abspath(sys.argv[1])


def build_dir():
    return os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else os.path.dirname(program())


def run(args, cwd, timeout=300, env_extra=None):
    env = dict(os.environ)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    env.setdefault("SDL_AUDIODRIVER", "dummy")
    env.setdefault("XDG_RUNTIME_DIR", tempfile.gettempdir())
    if env_extra:
        env.update(env_extra)
    return subprocess.run([program()] + args, cwd=cwd, capture_output=True, text=True,
                          timeout=timeout, env=env)


def fixed_clock():
    """The preload that fixes time() (fixed_clock.c): the board's serial clock reads the host's
    local time, and runs that must repeat byte for byte see one moment."""
    return os.path.join(build_dir(), "tests", "fixed_clock.so")


def fixed_clock_env():
    """The environment of such a run: the preload, UTC, and a sanitizer runtime that allows it."""
    return {"LD_PRELOAD": fixed_clock(), "TZ": "UTC",
            "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"}


def check(condition, message):
    if not condition:
        print("FAIL:", message)
        sys.exit(1)


def error_lines(result):
    """Standard error without the platform's own notices."""
    return [l for l in result.stderr.splitlines() if l and not l.startswith("QStandardPaths")]


# The default control codes of the 40 port entries, in table order; entry 9 is Player 1 Coin (key 5).
DEFAULT_CODES = [0x0C8, 0x0D0, 0x0CB, 0x0CD, 0x02C, 0x02D, 0x02E, 0x02F, 0x002, 0x006,
                 0x102, 0x103, 0x100, 0x101, 0x110, 0x120, 0x130, 0x140, 0x003, 0x007,
                 0x202, 0x203, 0x200, 0x201, 0x210, 0x220, 0x230, 0x240, 0x004,
                 0x302, 0x303, 0x300, 0x301, 0x310, 0x320, 0x330, 0x340, 0x005, 0x03B, 0x03C]

BIOS_SIZE = 0x20000


def word(data, offset):
    return struct.unpack_from("<I", data, offset)[0]


def assembler():
    """The built SE3208 assembler, or None when the build has none."""
    for name in ("tools/velkor-as", "velkor-as"):
        path = os.path.join(build_dir(), name)
        if os.access(path, os.X_OK):
            return path
    return None


def make_bios(folder, source_text, source_name="bios.s", velkor_as=None):
    """Assembles source_text into the velkorbios BIOS image under folder/ROMS; it may include
    the board's register names, hw.inc (written by the build)."""
    source = os.path.join(folder, source_name)
    with open(source, "w") as f:
        f.write(source_text)
    image = os.path.join(folder, "ROMS", "velkorbios", "mx27l1000.u14")
    os.makedirs(os.path.dirname(image), exist_ok=True)
    proc = subprocess.run([velkor_as or assembler(), "-I", os.path.join(build_dir(), "asm-include"),
                           "--size", str(BIOS_SIZE), source, "-o", image], capture_output=True, text=True)
    check(proc.returncode == 0, "assembler failed: %s" % proc.stderr)


def png_rows(path):
    """The 320x240 picture of a PNG with 8-bit RGB or RGBA pixels, as rows of (r, g, b)."""
    data = open(path, "rb").read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "%s is not a PNG" % path)
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack_from(">I4s", data, pos)
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack_from(">IIBB", body)
            check((width, height, depth) == (320, 240, 8) and colour in (2, 6), "PNG header %r" % body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, step = zlib.decompress(idat), 3 if colour == 2 else 4
    rows, previous = [], bytearray(320 * step)
    for y in range(240):
        line = raw[y * (1 + 320 * step):(y + 1) * (1 + 320 * step)]
        kind, cur = line[0], bytearray(line[1:])
        for i in range(len(cur)):
            a = cur[i - step] if i >= step else 0
            b, c = previous[i], previous[i - step] if i >= step else 0
            if kind == 1:
                cur[i] = (cur[i] + a) & 0xFF
            elif kind == 2:
                cur[i] = (cur[i] + b) & 0xFF
            elif kind == 3:
                cur[i] = (cur[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                cur[i] = (cur[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append([tuple(cur[x * step:x * step + 3]) for x in range(320)])
        previous = cur
    return rows
