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
import xwindow  # noqa: E402

# In main RAM, the "RAM" entry of a state archive: the coin count, then ports 0, 1 and 4
# ANDed over every read since the start (a bit that was ever pressed reads 0).
COUNT_OFFSET = 0x100
PORTS_OFFSET = 0x110

# Interrupt 12 (Player 1 Coin) only; the shared vector at address 8 counts and acknowledges.
COIN_COUNTER = """
    .include "hw.inc"           ; the board's register names (written by the build)
    .org 0
    .word start
    .word 0
    .word irq
    .org 0x400
irq:
    push {r0, er}               ; the interrupted code may be between EXT and its instruction
    ldw r0, [RAM + 0x100]
    addi r0, r0, 1
    stw r0, [RAM + 0x100]
    movi r0, 12
    stb r0, [INT_ACK]
    pop {r0, er}
    reti
start:
    setsp RAM + 0x100000
    movi r0, 1 << 12
    stw r0, [INT_MASK]          ; the coin of player 1 alone
    movi r1, RAM
    movi r2, 0xFF
    stw r2, [r1 + 0x110]
    stw r2, [r1 + 0x114]
    stw r2, [r1 + 0x118]
    setf 13                     ; interrupts on
spin:
    ldbu r3, [INPUT_PORTS]
    ldw r2, [r1 + 0x110]
    and r2, r2, r3
    stw r2, [r1 + 0x110]
    ldbu r3, [INPUT_PORTS + 2]
    ldw r2, [r1 + 0x114]
    and r2, r2, r3
    stw r2, [r1 + 0x114]
    ldbu r3, [INPUT_PORTS + 0x0A]
    ldw r2, [r1 + 0x118]
    and r2, r2, r3
    stw r2, [r1 + 0x118]
    bra spin
"""


def saved_ram(state):
    """The coin count and the three ANDed port bytes of a saved state."""
    with zipfile.ZipFile(state) as z:
        common.check("RAM" in z.namelist(), "state has no RAM entry: %r" % z.namelist())
        with z.open("RAM") as ram:
            ram.read(COUNT_OFFSET)
            block = ram.read(PORTS_OFFSET - COUNT_OFFSET + 12)
    count = struct.unpack_from("<I", block, 0)[0]
    ports = struct.unpack_from("<III", block, PORTS_OFFSET - COUNT_OFFSET)
    return count, ports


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
    return saved_ram(state)[0]


def window_keys(folder):
    """Real key events of the window under Xvfb: scan codes tell right Ctrl from left Ctrl and
    reach the ports through a mapping file; two presses of 5 give two coins."""
    lacking = xwindow.missing()
    if lacking:
        print("SKIPPED window keys: %s missing" % lacking)
        return
    codes = list(common.DEFAULT_CODES)
    codes[4] = 0x9D  # Player 1 Button 1: right Ctrl
    codes[5] = 0x1D  # Player 1 Button 2: left Ctrl
    os.makedirs(os.path.join(folder, "CFG"), exist_ok=True)
    with open(os.path.join(folder, "CFG", "velkorbios.input"), "wb") as f:
        f.write(struct.pack("<40I", *codes) + bytes(8))
    state = os.path.join(folder, "STATES", "velkorbios3.sta")
    if os.path.exists(state):
        os.remove(state)

    with xwindow.server("800x600x24") as display:
        env = xwindow.environment(display, folder)
        program = subprocess.Popen([common.program(), "--exit-save-slot", "3", "velkorbios"], cwd=folder, env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        try:
            # The title becomes the romset's description once the load sequence is through.
            window = xwindow.find_window(env, "^Velkor System Bios$")
            xwindow.focus(env, window)
            key5, right_ctrl, up = 6 + 8, 97 + 8, 103 + 8
            xwindow.press_keys(display, [(key5, True), (key5, False), (key5, True), (key5, False),
                                         (right_ctrl, True), (right_ctrl, False), (up, True), (up, False)])
            xwindow.close_window(display, window)
            xwindow.finish(program, "window run")
        finally:
            xwindow.stop(program)
    common.check(os.path.isfile(state), "window run: no state saved at exit")
    count, ports = saved_ram(state)
    common.check(count == 2, "window run: two presses of 5 counted %d coins" % count)
    common.check(ports[0] == 0xFE, "window run: port 0 was %#x, want 0xFE (right Ctrl only)" % ports[0])
    common.check(ports[1] == 0xFE, "window run: port 1 was %#x, want 0xFE (cursor up)" % ports[1])
    common.check(ports[2] == 0xEF, "window run: port 4 was %#x, want 0xEF (coin)" % ports[2])


def main():
    velkor_as = common.assembler()
    if velkor_as is None:
        print("SKIPPED: the SE3208 assembler (velkor-as) is not in the build folder")
        return 0
    folder = tempfile.mkdtemp(prefix="velkor_input_e2e_")
    try:
        common.make_bios(folder, COIN_COUNTER, "coins.s", velkor_as)

        # Key 5 (0x06) pressed and released twice: two coins.
        count = coin_count(folder, "# two coins\n2 0x06 down\n3 0x06 up\n5 6 down\n6 6 up\n", 12)
        common.check(count == 2, "two presses counted %d coins" % count)

        # Held for many frames: one press, one coin.
        count = coin_count(folder, "2 6 down\n", 40)
        common.check(count == 1, "a held key counted %d coins" % count)

        # Nothing pressed: none.
        count = coin_count(folder, "# no events\n", 12)
        common.check(count == 0, "no presses counted %d coins" % count)

        # The scripted presses reach the ports as well, and nothing else does.
        count, ports = saved_ram(os.path.join(folder, "STATES", "velkorbios3.sta"))
        common.check(ports == (0xFF, 0xFF, 0xFF), "no presses: ports ANDed to %r" % (ports,))

        # An event for frame F is in the update that precedes frame F: the load's update for
        # frame 1, the update after frame F-1 otherwise; the program sees it during frame F.
        for frame in (1, 3):
            for frames, pressed in ((frame - 1, False), (frame, True)):
                if frames == 0:
                    continue
                coin_count(folder, "%d 0x2C down\n" % frame, frames)
                _, ports = saved_ram(os.path.join(folder, "STATES", "velkorbios3.sta"))
                want = 0xFE if pressed else 0xFF
                common.check(ports[0] == want, "Z down at frame %d, %d frames run: port 0 ANDed to %#x, want %#x"
                             % (frame, frames, ports[0], want))

        # A malformed line stops the program before anything runs.
        with open(os.path.join(folder, "bad.txt"), "w") as f:
            f.write("2 6 down\n3 six up\n")
        result = common.run(["--headless", "--frames", "5", "--input", "bad.txt", "velkorbios"], folder)
        lines = common.error_lines(result)
        common.check(result.returncode == 2, "malformed script: exit status %d" % result.returncode)
        common.check(len(lines) > 1 and "bad.txt:2" in lines[0] and lines[1].startswith("usage:"),
                     "malformed script: console %r" % lines)

        window_keys(folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("input end-to-end: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
