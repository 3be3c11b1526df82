#!/usr/bin/env python3
"""End-to-end check of scripted input: a BIOS that counts coin interrupts into main RAM,
driven by --input, shows the count in the state saved at exit.

Usage: test_input.py <velkor binary> <build dir>
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402

BIOS_SIZE = 0x20000
COUNT_OFFSET = 0x100  # in main RAM, the "RAM" entry of a state archive

# Interrupt 12 (Player 1 Coin) only; the shared vector at address 8 counts and acknowledges.
COIN_COUNTER = """
    .org 0
    .word start
    .word 0
    .word irq
    .org 0x400
irq:
    push {r0}
    ldw r0, [0x02000100]
    addi r0, r0, 1
    stw r0, [0x02000100]
    movi r0, 12
    stb r0, [0x01800C04]        ; IntAck
    pop {r0}
    reti
start:
    setsp 0x02100000
    movi r0, 0x1000
    stw r0, [0x01800C08]        ; IntMask: the coin of player 1 alone
    setf 13                     ; interrupts on
spin:
    bra spin
"""


def assembler():
    for name in ("tools/velkor-as", "velkor-as"):
        path = os.path.join(common.build_dir(), name)
        if os.access(path, os.X_OK):
            return path
    return None


def make_bios(folder, velkor_as):
    source = os.path.join(folder, "coins.s")
    with open(source, "w") as f:
        f.write(COIN_COUNTER)
    image = os.path.join(folder, "ROMS", "velkorbios", "mx27l1000.u14")
    os.makedirs(os.path.dirname(image))
    proc = subprocess.run([velkor_as, "--size", str(BIOS_SIZE), source, "-o", image],
                          capture_output=True, text=True)
    common.check(proc.returncode == 0, "assembler failed: %s" % proc.stderr)


def coin_count(folder, script, frames):
    with open(os.path.join(folder, "keys.txt"), "w") as f:
        f.write(script)
    state = os.path.join(folder, "STATES", "velkorbios3.sta")
    if os.path.exists(state):
        os.remove(state)
    result = common.run(["--headless", "--unthrottled", "--frames", str(frames), "--input", "keys.txt",
                         "--exit-save-slot", "3", "velkorbios"], folder)
    common.check(result.returncode == 0, "run failed (%d): %s" % (result.returncode, result.stderr))
    common.check(os.path.isfile(state), "no state saved at exit")
    with zipfile.ZipFile(state) as z:
        common.check("RAM" in z.namelist(), "state has no RAM entry: %r" % z.namelist())
        with z.open("RAM") as ram:
            ram.read(COUNT_OFFSET)
            return struct.unpack("<I", ram.read(4))[0]


def main():
    velkor_as = assembler()
    if velkor_as is None:
        print("SKIPPED: the SE3208 assembler (velkor-as) is not in the build folder")
        return 0
    folder = tempfile.mkdtemp(prefix="velkor_input_e2e_")
    try:
        make_bios(folder, velkor_as)

        # Key 5 (0x06) pressed and released twice: two coins.
        count = coin_count(folder, "# two coins\n2 0x06 down\n3 0x06 up\n5 6 down\n6 6 up\n", 12)
        common.check(count == 2, "two presses counted %d coins" % count)

        # Held for many frames: one press, one coin.
        count = coin_count(folder, "2 6 down\n", 40)
        common.check(count == 1, "a held key counted %d coins" % count)

        # Nothing pressed: none.
        count = coin_count(folder, "# no events\n", 12)
        common.check(count == 0, "no presses counted %d coins" % count)

        # A malformed line stops the program before anything runs.
        with open(os.path.join(folder, "bad.txt"), "w") as f:
            f.write("2 6 down\n3 six up\n")
        result = common.run(["--headless", "--frames", "5", "--input", "bad.txt", "velkorbios"], folder)
        lines = common.error_lines(result)
        common.check(result.returncode == 2, "malformed script: exit status %d" % result.returncode)
        common.check(len(lines) == 1 and "bad.txt:2" in lines[0], "malformed script: console %r" % lines)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("input end-to-end: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
