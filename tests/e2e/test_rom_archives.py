#!/usr/bin/env python3
"""ROM files against their CRC-32s, and the archive forms the zip format allows, through
velkor-run: an entry whose data do not match its own CRC-32 is refused with a line naming it; a
file that is not the romset's (by its CRC-32) loads with a line naming both CRC-32s, the demo
BIOS of the build with none; archive comments of any length, ZIP64 sizes in the central
directory, and two entries of one name (or of one CRC-32) of which the second is the right one.

Usage: test_rom_archives.py <velkor binary> <build dir>
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from common import BIOS_CRC, BIOS_SIZE, build_dir, check, error_lines, make_bios, with_crc, word  # noqa: E402

RUNNER = os.path.join(build_dir(), "velkor-run")
MISSING = ["Unable to load. FileName: mx27l1000.u14 Size: 131072 CRC: BEFF39A9",
           "There are missing files. Load aborted"]
MARKER = 0x5EC0DE42
# Writes its marker where the exit state shows it: the BIOS that ran is the one loaded.
BIOS = """
    .include "hw.inc"           ; the board's register names (written by the build)
    .org 0
    .word start
    .org 0x400
start:
    li r0, 0x%08X
    stw r0, [RAM]
spin:
    bra spin
""" % MARKER


def run(folder, *args):
    return subprocess.run([RUNNER, "--frames", "2", *args, "velkorbios"], cwd=folder, capture_output=True,
                          text=True, timeout=120)


def ran_the_bios(folder, what, expected_lines=()):
    """Loads velkorbios from ROMS/velkorbios.zip; the run must end well with these lines."""
    state = os.path.join(folder, "STATES", "velkorbios1.sta")
    if os.path.exists(state):
        os.remove(state)
    r = run(folder, "--exit-save-slot", "1")
    check((r.returncode, error_lines(r)) == (0, list(expected_lines)), "%s: status %d, %r" % (what, r.returncode,
                                                                                             r.stderr))
    with zipfile.ZipFile(state) as z:
        check(word(z.read("RAM"), 0) == MARKER, "%s: another BIOS ran" % what)


def write_zip(path, entries, comment=b"", method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(path, "w", method) as z:
        z.comment = comment
        for name, data in entries:
            z.writestr(name, data)


def zip64_sizes(path):
    """The archive rewritten with its central directory giving the sizes as 0xFFFFFFFF and the
    real ones in a ZIP64 extra field, as ZIP64 writers may do for any entry."""
    data = bytearray(open(path, "rb").read())
    end = data.rfind(b"PK\x05\x06")
    count, size, offset = struct.unpack_from("<HII", data, end + 10)
    directory, out = data[offset:offset + size], bytearray()
    at = 0
    for _ in range(count):
        header = bytearray(directory[at:at + 46])
        names, extras, comments = struct.unpack_from("<HHH", header, 28)
        compressed, uncompressed = struct.unpack_from("<II", header, 20)
        rest = directory[at + 46:at + 46 + names + extras + comments]
        zip64 = struct.pack("<HHQQ", 1, 16, uncompressed, compressed)
        struct.pack_into("<II", header, 20, 0xFFFFFFFF, 0xFFFFFFFF)
        struct.pack_into("<H", header, 30, extras + len(zip64))
        out += header + rest[:names] + zip64 + rest[names:]
        at += 46 + names + extras + comments
    struct.pack_into("<I", data, end + 12, len(out))
    with open(path, "wb") as f:
        f.write(data[:offset] + out + data[offset + size:])


def main():
    folder = tempfile.mkdtemp(prefix="velkor_rom_archives_")
    try:
        make_bios(folder, BIOS)
        plain = os.path.join(folder, "ROMS", "velkorbios", "mx27l1000.u14")
        image = open(plain, "rb").read()
        check(zlib.crc32(image) == BIOS_CRC, "the test BIOS has the romset's CRC-32")
        shutil.rmtree(os.path.dirname(plain))
        archive = os.path.join(folder, "ROMS", "velkorbios.zip")

        # Comments of every length the format allows.
        for length in (0, 65513, 65514, 65535):
            write_zip(archive, [("mx27l1000.u14", image)], comment=bytes([0x43]) * length)
            ran_the_bios(folder, "a comment of %d bytes" % length)

        # ZIP64 sizes in the central directory, deflated and stored.
        for method in (zipfile.ZIP_DEFLATED, zipfile.ZIP_STORED):
            write_zip(archive, [("readme.txt", b"hello"), ("mx27l1000.u14", image)], method=method)
            zip64_sizes(archive)
            ran_the_bios(folder, "ZIP64 sizes, method %d" % method)

        # Two entries of one name, the first of the wrong size: the second is the file, found by
        # its name (its CRC-32 is not the romset's, which the line says).
        other = with_crc(image[:-4], 0x12345678)
        write_zip(archive, [("MX27L1000.U14", b"short"), ("mx27l1000.u14", other)])
        ran_the_bios(folder, "two entries of one name",
                     ["ROMS/velkorbios.zip entry mx27l1000.u14 has CRC 12345678, expected BEFF39A9: loaded as it is"])
        # Two entries of the romset's CRC-32, the first of the wrong size.
        write_zip(archive, [("decoy", with_crc(bytes(60), BIOS_CRC)), ("bios.bin", image)])
        ran_the_bios(folder, "two entries of one CRC-32")

        # An entry whose data are not what its CRC-32 says (stored, so that nothing else
        # notices): zeros, or one byte flipped. Refused, with the line naming it, then missing.
        for what, damage in (("zeros", lambda d: bytes(len(d))),
                             ("one byte flipped", lambda d: d[:0x401] + bytes([d[0x401] ^ 0x10]) + d[0x402:])):
            write_zip(archive, [("mx27l1000.u14", image)], method=zipfile.ZIP_STORED)
            data = open(archive, "rb").read()
            at = data.index(image)
            with open(archive, "wb") as f:
                f.write(data[:at] + damage(image) + data[at + len(image):])
            r = run(folder)
            check((r.returncode, error_lines(r)) ==
                  (1, ["Unable to read ROMS/velkorbios.zip: entry mx27l1000.u14 is damaged"] + MISSING),
                  "an entry of %s: status %d, %r" % (what, r.returncode, r.stderr))
        os.remove(archive)

        # A plain file of the right name and size but another CRC-32 loads with one line; the
        # build's demo BIOS, our own, with none.
        os.makedirs(os.path.dirname(plain))
        with open(plain, "wb") as f:
            f.write(other)
        ran_the_bios(folder, "a BIOS of another CRC-32",
                     ["ROMS/velkorbios/mx27l1000.u14 has CRC 12345678, expected BEFF39A9: loaded as it is"])
        shutil.copy(os.path.join(build_dir(), "demo-roms", "velkorbios", "mx27l1000.u14"), plain)
        r = run(folder)
        check((r.returncode, error_lines(r)) == (0, []), "the demo BIOS: status %d, %r" % (r.returncode, r.stderr))
        check(len(open(plain, "rb").read()) == BIOS_SIZE, "the demo BIOS is a whole BIOS")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("rom archives: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
