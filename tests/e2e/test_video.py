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


def main():
    velkor = os.path.abspath(sys.argv[1])
    failures = []
    with tempfile.TemporaryDirectory() as work:
        # A BIOS image of zeros in a plain folder, for a loader that looks for the file.
        os.makedirs(os.path.join(work, "ROMS", "velkorbios"))
        with open(os.path.join(work, "ROMS", "velkorbios", "mx27l1000.u14"), "wb") as f:
            f.write(bytes(0x20000))
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", SDL_AUDIODRIVER="dummy")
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
            # Nothing queues drawing records in this run, so the picture stays black.
            lit = sum(1 for row in rows for p in row if p != (0, 0, 0))
            if lit:
                failures.append("%d pixels are not black" % lit)

        # An unwritable path is reported on standard error and does not change the exit status.
        bad = os.path.join(work, "missing", "shot.png")
        result = subprocess.run([velkor, "--headless", "--unthrottled", "--frames", "1", "--screenshot", bad,
                                 "velkorbios"], cwd=work, env=env, capture_output=True, text=True, timeout=120)
        if result.returncode != 0 or "screenshot" not in result.stderr:
            failures.append("unwritable screenshot: status %d, stderr %r" % (result.returncode, result.stderr))

    for f in failures:
        print("FAIL:", f)
    if failures:
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()
