#!/usr/bin/env python3
"""--screenshot: the program run headless for a few frames writes the picture on screen as a
320x240 PNG. Usage: test_video.py VELKOR_BINARY BUILD_DIR"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib


def decode_png(data):
    """Returns (width, height, rows of (r, g, b) tuples) for 8-bit RGB or RGBA PNGs."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG signature"
    pos, idat, ihdr = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0]
        assert zlib.crc32(kind + body) & 0xFFFFFFFF == crc, "bad CRC in chunk %r" % kind
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = ihdr
    assert depth == 8 and colour in (2, 6) and interlace == 0, "unexpected PNG format %r" % (ihdr,)
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        filt = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if filt == 1:
                line[i] = (line[i] + a) & 0xFF
            elif filt == 2:
                line[i] = (line[i] + b) & 0xFF
            elif filt == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif filt == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        prev = line
    return width, height, rows


# A BIOS that queues three drawing records in the command ring (two fills and the end of the
# list) and moves the write index, then waits like a game.
BIOS = r"""
    .include "hw.inc"           ; the board's register names (written by the build)
    .org 0
    .word start
    .word 0
    .word 0
    .org 0x400
start:
    movi r1, TEXMEM
    movi r0, 0x00001110         ; draw, tint, set tint; left 0
    stw r0, [r1]
    movi r0, 0x009F0000         ; top 0, right 159
    stw r0, [r1 + 4]
    movi r0, 0x00000077         ; bottom 119
    stw r0, [r1 + 8]
    movi r0, 0x7C780000         ; tint green-blue 0x7C78
    stw r0, [r1 + 0x28]
    movi r0, 0x00000078         ; tint red 0x78: the fill is 0x7BEF
    stw r0, [r1 + 0x2C]
    movi r0, 0x00A01110         ; left 160
    stw r0, [r1 + 0x40]
    movi r0, 0x013F0078         ; top 120, right 319
    stw r0, [r1 + 0x44]
    movi r0, 0x000000EF         ; bottom 239
    stw r0, [r1 + 0x48]
    movi r0, 0x00FF0000         ; tint 0x0000FF: the fill is 0x001F
    stw r0, [r1 + 0x68]
    movi r0, 1                  ; end of list
    stw r0, [r1 + 0x80]
    movi r0, 3
    sth r0, [VREG_LIST_WRITE]
wait:
    ldhu r0, [VREG_PENDING]
    bra wait
"""


def assembler(build):
    for sub in ("tools", "."):
        path = os.path.join(build, sub, "velkor-as")
        if os.path.exists(path):
            return path
    return None


def main():
    velkor = os.path.abspath(sys.argv[1])
    build = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else os.path.dirname(velkor)
    failures = []
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", SDL_AUDIODRIVER="dummy",
                   XDG_RUNTIME_DIR=tempfile.gettempdir())
        rom_folder = os.path.join(work, "ROMS", "velkorbios")
        os.makedirs(rom_folder)
        image = os.path.join(rom_folder, "mx27l1000.u14")
        as_path = assembler(build)
        if not as_path:
            print("FAIL: velkor-as not found in", build)
            sys.exit(1)
        source = os.path.join(work, "bios.s")
        with open(source, "w") as f:
            f.write(BIOS)
        a = subprocess.run([as_path, "-I", os.path.join(build, "asm-include"), source, "-o", image, "--size", "0x20000"],
                           capture_output=True, text=True)
        if a.returncode != 0:
            print("FAIL: velkor-as:", a.stderr)
            sys.exit(1)
        # Every frame rendered, so the list drawn in frame 1 is on screen from frame 2 on.
        with open(os.path.join(work, "Emulator.ini"), "w") as f:
            f.write("[Renderer]\nFrameskip=0\n")

        shot = os.path.join(work, "shot.png")
        result = subprocess.run([velkor, "--headless", "--unthrottled", "--frames", "5", "--screenshot", shot,
                                 "velkorbios"], cwd=work, env=env, capture_output=True, text=True, timeout=120)
        if result.returncode != 0:
            failures.append("exit status %d, stderr: %s" % (result.returncode, result.stderr.strip()))
        elif not os.path.exists(shot):
            failures.append("no screenshot written")
        else:
            with open(shot, "rb") as f:
                width, height, rows = decode_png(f.read())
            if (width, height) != (320, 240):
                failures.append("screenshot is %dx%d, not 320x240" % (width, height))
            else:
                # 0x7BEF widens to (123, 125, 123) and 0x001F to (0, 0, 255) by bit replication.
                expect = {(0, 0): (123, 125, 123), (159, 119): (123, 125, 123), (160, 120): (0, 0, 255),
                          (319, 239): (0, 0, 255), (160, 0): (0, 0, 0), (0, 239): (0, 0, 0), (159, 120): (0, 0, 0)}
                for (x, y), rgb in expect.items():
                    if rows[y][x] != rgb:
                        failures.append("pixel (%d, %d) is %r, not %r" % (x, y, rows[y][x], rgb))
                counts = {}
                for row in rows:
                    for p in row:
                        counts[p] = counts.get(p, 0) + 1
                if counts.get((123, 125, 123)) != 160 * 120 or counts.get((0, 0, 255)) != 160 * 120:
                    failures.append("quadrant pixel counts %r" % counts)

        # An unwritable path is reported on standard error and does not change the exit status.
        bad = os.path.join(work, "missing", "shot.png")
        result = subprocess.run([velkor, "--headless", "--unthrottled", "--frames", "1", "--screenshot", bad,
                                 "velkorbios"], cwd=work, env=env, capture_output=True, text=True, timeout=120)
        if result.returncode != 0 or "Unable to write %s: " % bad not in result.stderr:
            failures.append("unwritable screenshot: status %d, stderr %r" % (result.returncode, result.stderr))

    for f in failures:
        print("FAIL:", f)
    if failures:
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()
