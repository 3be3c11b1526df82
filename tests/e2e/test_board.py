"""The board runs a test BIOS: velkorbios with a program assembled by velkor-as at test time.
The saved state and the NVRAM file written at exit show what the program did."""
import os
import struct
import subprocess
import tempfile
import zipfile

from common import build_dir, check, run

BIOS = r"""
    .include "hw.inc"           ; the board's register names (written by the build)
    .org 0
    .word start
    .word 0
    .word irq                   ; shared interrupt vector
    .org 0x400
irq:                            ; end of frame: count frames in RAM
    push {r0, r1}
    ldw r1, [RAM + 4]
    addi r1, r1, 1
    stw r1, [RAM + 4]
    movi r0, 24
    stb r0, [INT_ACK]
    pop {r0, r1}
    reti
start:
    setsp RAM + 0x100000
    movi r0, 0xC0DE0001
    stw r0, [RAM]               ; marker
    ldw r0, [SRAM]              ; runs so far, kept in SRAM
    addi r0, r0, 1
    stw r0, [SRAM]
    stw r0, [RAM + 8]
    movi r0, 1 << 24
    stw r0, [INT_MASK]          ; end of frame
    setf 13
    movi r5, 0x1234ABCD
wait:
    ldhu r0, [VREG_PENDING]     ; waits like a game; the idle detector ends each slice
    bra wait
"""


def assembler():
    for sub in ("tools", "."):
        path = os.path.join(build_dir(), sub, "velkor-as")
        if os.path.exists(path):
            return path
    check(False, "velkor-as not found in the build folder")


def state_entries(path):
    check(os.path.exists(path), f"{path} was not written")
    with zipfile.ZipFile(path) as z:
        return {i.filename: z.read(i.filename) for i in z.infolist()}


with tempfile.TemporaryDirectory() as d:
    source = os.path.join(d, "bios.s")
    with open(source, "w") as f:
        f.write(BIOS)
    rom_folder = os.path.join(d, "ROMS", "velkorbios")
    os.makedirs(rom_folder)
    image = os.path.join(rom_folder, "mx27l1000.u14")
    a = subprocess.run([assembler(), "-I", os.path.join(build_dir(), "asm-include"), source, "-o", image, "--size",
                        "0x20000"], capture_output=True, text=True)
    check(a.returncode == 0, f"velkor-as failed: {a.stderr}")
    check(os.path.getsize(image) == 0x20000, "the BIOS image is 128 KB")

    r = run(["--headless", "--unthrottled", "--frames", "600", "--exit-save-slot", "0", "velkorbios"], d)
    check(r.returncode == 0, f"first run: status {r.returncode}, {r.stderr!r}")

    e = state_entries(os.path.join(d, "STATES", "velkorbios0.sta"))
    for name, size in (("RAM", 0x800000), ("SYSREGS", 0x5000), ("SE3208", 56), ("BANK", 1),
                       ("TIMCNT", 16), ("BACKRAM", 0x10000)):
        check(name in e and len(e[name]) == size, f"entry {name}: {len(e.get(name, b''))} bytes")
    marker, frames, runs = struct.unpack_from("<III", e["RAM"], 0)
    check(marker == 0xC0DE0001, f"RAM marker {marker:#x}")
    # The end-of-frame interrupt of frame k is taken in frame k + 1: 599 of 600.
    check(frames == 599, f"frame interrupts counted: {frames}")
    check(runs == 1, f"first run sees run number {runs}")
    int_mask, int_pending = struct.unpack_from("<II", e["SYSREGS"], 0xC08)
    check(int_mask == 0x01000000, f"IntMask {int_mask:#x}")
    check(int_pending == 0x01000000, f"IntPending {int_pending:#x} (frame 600's interrupt)")
    regs = struct.unpack("<14I", e["SE3208"])
    check(regs[5] == 0x1234ABCD, f"R5 {regs[5]:#x}")
    check(regs[9] & 0x2000, f"SR {regs[9]:#x}: interrupts enabled")
    check(0x400 <= regs[8] < 0x500, f"PC {regs[8]:#x} inside the program")

    nv = os.path.join(d, "NVDATA", "velkorbios.DAT")
    check(os.path.exists(nv), "the NVRAM file is written at exit")
    with zipfile.ZipFile(nv) as z:
        names = z.namelist()
        check(names == ["SRAM"], f"NVRAM entries {names}")
        sram = z.read("SRAM")
    check(len(sram) == 0x10000 and struct.unpack_from("<I", sram, 0)[0] == 1, "SRAM holds the run count")

    # The next run reads the NVRAM file back before its first frame.
    r = run(["--headless", "--unthrottled", "--frames", "3", "--exit-save-slot", "1", "velkorbios"], d)
    check(r.returncode == 0, f"second run: status {r.returncode}, {r.stderr!r}")
    e = state_entries(os.path.join(d, "STATES", "velkorbios1.sta"))
    runs = struct.unpack_from("<I", e["RAM"], 8)[0]
    check(runs == 2, f"second run sees run number {runs}")

print("board: ok")
