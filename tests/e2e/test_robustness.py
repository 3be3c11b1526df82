#!/usr/bin/env python3
"""Hostile programs and files through both programs (velkor --headless and velkor-run): a DMA
loop and a huge drawing list still let frames end; a FIFO at any path the program reads is
refused without waiting; failed writes say so and set the exit status; a damaged state
changes nothing; a million-entry archive loads; a crash's temporary files go at the next
start; an NVRAM file that cannot be read is kept aside.

Every run has a generous timeout: it guards against a hang and measures nothing.

Usage: test_robustness.py <velkor binary> <build dir>
"""
import os
import resource
import shutil
import signal
import struct
import subprocess
import tempfile
import zipfile
import zlib

from common import build_dir, check, make_bios, program

RUNNER = os.path.join(build_dir(), "velkor-run")
HANG_GUARD = 300  # seconds; a run that takes this long is stuck

PRELUDE = """
    .include "hw.inc"           ; the board's register names (written by the build)
    .org 0
    .word start
    .word 0
    .word irq
    .org 0x400
"""

# Waits like a game; the idle detector ends each slice.
IDLE = PRELUDE + """
irq:
    reti
start:
    setsp RAM + 0x100000
wait:
    ldhu r0, [VREG_PENDING]
    bra wait
"""

# Counts frames and timer ticks in RAM, so that states differ from frame to frame.
COUNTING = PRELUDE + """
irq:
    push {r0, r1}
    ldw r1, [RAM + 4]
    addi r1, r1, 1
    stw r1, [RAM + 4]
    ldw r0, [INT_PENDING]       ; whatever is pending is acknowledged
    movi r1, 24
    stb r1, [INT_ACK]
    movi r1, 0
    stb r1, [INT_ACK]
    pop {r0, r1}
    reti
start:
    setsp RAM + 0x100000
    movi r0, 1 << 24 | 1 << 0
    stw r0, [INT_MASK]          ; end of frame, timer 0
    movi r0, 0x00000303
    stw r0, [TIMER0_CONTROL]    ; timer 0: enabled, periodic, prescale 3
    movi r0, 5000
    stw r0, [TIMER0_LIMIT]
    setf 13
loop:
    ldw r0, [RAM + 8]
    addi r0, r0, 1
    stw r0, [RAM + 8]
    bra loop
"""

# The hostile programs the guest-program fuzz target starts from: a DMA loop, and a list of
# 2,046 blended, tinted 1024x512 records queued again and again.
SEEDS = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "fuzz", "seeds")
DMA_LOOP = open(os.path.join(SEEDS, "guest_dma.s")).read()
HEAVY_LIST = open(os.path.join(SEEDS, "guest_list.s")).read()

def programs():
    yield "velkor", [program(), "--headless"]
    yield "velkor-run", [RUNNER]


def run(command, args, cwd, preexec_fn=None, env_extra=None):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", SDL_AUDIODRIVER="dummy",
               XDG_RUNTIME_DIR=os.path.join(cwd, ".runtime"))
    env.update(env_extra or {})
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    try:
        return subprocess.run(command + args, cwd=cwd, env=env, capture_output=True, text=True,
                              timeout=HANG_GUARD, preexec_fn=preexec_fn)
    except subprocess.TimeoutExpired:
        return subprocess.CompletedProcess(command + args, "hang", "", "still running after the hang guard")


def lines(result):
    """Console lines without the platform's own notices."""
    return [l for l in result.stderr.splitlines() if l and not l.startswith("QStandardPaths")]


def fresh(bios=IDLE):
    folder = tempfile.mkdtemp(prefix="velkor_robust_e2e_")
    make_bios(folder, bios)
    return folder


def state_file(folder, slot):
    return os.path.join(folder, "STATES", "velkorbios%d.sta" % slot)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def others(folder, kept):
    """Files below folder other than those named (paths relative to it)."""
    found = set()
    for root, _, names in os.walk(folder):
        for name in names:
            rel = os.path.relpath(os.path.join(root, name), folder)
            if not rel.startswith(("ROMS", "bios.s", ".runtime")) and rel not in kept:
                found.add(rel)
    return found


def test_bounded_frames():
    """A DMA loop and a heavy list: 30 frames end, and the list's line comes once."""
    for bios, what in ((DMA_LOOP, "DMA loop"), (HEAVY_LIST, "heavy list")):
        for name, command in programs():
            folder = fresh(bios)
            try:
                r = run(command, ["--unthrottled", "--frames", "30", "velkorbios"], folder)
                check(r.returncode == 0, "%s, %s: status %r, %r" % (what, name, r.returncode, r.stderr))
                if name == "velkor-run":
                    check(r.stdout.startswith("velkor-run: 30 frames in "), "%s: %r" % (what, r.stdout))
                dropped = [l for l in lines(r) if l.startswith("A drawing list passed")]
                check(len(dropped) == (1 if bios is HEAVY_LIST else 0),
                      "%s, %s: console %r" % (what, name, lines(r)))
            finally:
                shutil.rmtree(folder, ignore_errors=True)


def test_fifos():
    """A FIFO at each path the program reads: refused at once with its line."""
    cases = [
        ("NVDATA/velkorbios.DAT", [],
         ["NVDATA/velkorbios.DAT is unreadable (not a regular file); kept as NVDATA/velkorbios.DAT.unreadable"], 0),
        ("STATES/velkorbios1.sta", ["--load-slot", "1", "--exit-save-slot", "1"],
         ["Unable to read STATES/velkorbios1.sta: not a regular file",
          "Unable to write STATES/velkorbios1.sta: not a regular file"], 1),
        ("CFG/velkorbios.input", [], ["Unable to read CFG/velkorbios.input: not a regular file"], 0),
        ("Emulator.ini", [], ["Unable to read Emulator.ini: not a regular file",
                              "Unable to write Emulator.ini: not a regular file"], 1),
        ("ROMS/velkorbios.zip", [], ["Unable to read ROMS/velkorbios.zip: not a regular file"], 0),
        ("keys.fifo", ["--input", "keys.fifo"],
         ["Unable to read the input script keys.fifo: not a regular file"], 2),
    ]
    for path, args, expected, status in cases:
        for name, command in programs():
            folder = fresh()
            try:
                os.makedirs(os.path.dirname(os.path.join(folder, path)), exist_ok=True)
                os.mkfifo(os.path.join(folder, path))
                r = run(command, ["--unthrottled", "--frames", "2"] + args + ["velkorbios"], folder)
                got = lines(r)
                if status == 2:
                    got = got[:1]  # the usage follows
                check(r.returncode == status and got == expected,
                      "FIFO at %s, %s: status %r, console %r" % (path, name, r.returncode, got))
            finally:
                shutil.rmtree(folder, ignore_errors=True)


def as_nobody(folder):
    """For root, who may write anywhere: the run as nobody, who owns the folder."""
    if os.geteuid() != 0:
        return None
    for root, dirs, names in os.walk(folder):
        for name in dirs + names:
            os.lchown(os.path.join(root, name), 65534, 65534)
    os.chown(folder, 65534, 65534)

    def drop():
        os.setgid(65534)
        os.setuid(65534)
    return drop


def full_disk():
    """A file size limit stands for a full disk: no file may pass 4 KB."""
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))


def test_failed_writes():
    """A state that cannot be written: its line, status 1, the old file kept, nothing beside it."""
    def states_file(folder):
        shutil.rmtree(os.path.join(folder, "STATES"))
        with open(os.path.join(folder, "STATES"), "w") as f:
            f.write("a file where the folder should be")
        return None

    def read_only(folder):
        os.chmod(os.path.join(folder, "STATES"), 0o555)
        return as_nobody(folder)

    cases = [
        ("full disk", lambda folder: full_disk, "File too large"),
        ("read-only STATES", read_only, "Permission denied"),
        ("STATES is a file", states_file, "Not a directory"),
    ]
    for what, spoil, reason in cases:
        for name, command in programs():
            folder = fresh()
            try:
                r = run(command, ["--unthrottled", "--frames", "1", "--exit-save-slot", "1", "velkorbios"], folder)
                check(r.returncode == 0, "%s, %s: the first save: %r" % (what, name, r.stderr))
                old = read(state_file(folder, 1))
                r = run(command, ["--unthrottled", "--frames", "2", "--exit-save-slot", "1", "velkorbios"], folder,
                        preexec_fn=spoil(folder))
                check(r.returncode == 1 and lines(r) == ["Unable to write STATES/velkorbios1.sta: " + reason],
                      "%s, %s: status %r, console %r" % (what, name, r.returncode, lines(r)))
                if os.path.isdir(os.path.join(folder, "STATES")):
                    check(read(state_file(folder, 1)) == old, "%s, %s: the old state was not kept" % (what, name))
                # The first save's picture stays beside the state it kept.
                left = others(folder, {"STATES/velkorbios1.sta", "STATES/velkorbios1.png", "NVDATA/velkorbios.DAT",
                                       "Emulator.ini", "STATES"})
                check(not left, "%s, %s: left behind %r" % (what, name, left))
            finally:
                subprocess.run(["chmod", "-R", "u+w", folder])
                shutil.rmtree(folder, ignore_errors=True)
    # NVRAM and settings at exit: each failure alone makes the status 1.
    for name, command in programs():
        folder = fresh()
        try:
            with open(os.path.join(folder, "NVDATA"), "w") as f:
                f.write("a file where the folder should be")
            r = run(command, ["--unthrottled", "--frames", "1", "velkorbios"], folder)
            check(r.returncode == 1 and lines(r) == ["Unable to write NVDATA/velkorbios.DAT: Not a directory"],
                  "NVRAM, %s: status %r, console %r" % (name, r.returncode, lines(r)))
            os.remove(os.path.join(folder, "NVDATA"))
            os.remove(os.path.join(folder, "Emulator.ini"))
            os.mkdir(os.path.join(folder, "Emulator.ini"))
            r = run(command, ["--unthrottled", "--frames", "1", "velkorbios"], folder)
            check(r.returncode == 1 and lines(r) == ["Unable to read Emulator.ini: not a regular file",
                                                     "Unable to write Emulator.ini: not a regular file"],
                  "settings, %s: status %r, console %r" % (name, r.returncode, lines(r)))
        finally:
            shutil.rmtree(folder, ignore_errors=True)


def bend_entry(path, entry):
    """Flips a byte half way through the compressed data of one entry, in place."""
    data = bytearray(read(path))
    with zipfile.ZipFile(path) as z:
        info = z.getinfo(entry)
    name_length, extra_length = struct.unpack_from("<HH", data, info.header_offset + 26)
    start = info.header_offset + 30 + name_length + extra_length
    data[start + info.compress_size // 2] ^= 0x5A
    with open(path, "wb") as f:
        f.write(data)


def test_damaged_state():
    """A damaged slot leaves the machine byte-identical: the state saved after it is the one of
    a run that loaded nothing."""
    for name, command in programs():
        plain, loaded = fresh(COUNTING), fresh(COUNTING)
        try:
            r = run(command, ["--unthrottled", "--frames", "3", "--exit-save-slot", "2", "velkorbios"], plain)
            check(r.returncode == 0, "%s: the plain run: %r" % (name, r.stderr))
            # A state of some other moment, its RAM entry then broken half way.
            r = run(command, ["--unthrottled", "--frames", "9", "--exit-save-slot", "5", "velkorbios"], loaded)
            check(r.returncode == 0, "%s: the run that makes the slot: %r" % (name, r.stderr))
            os.remove(os.path.join(loaded, "NVDATA", "velkorbios.DAT"))
            bend_entry(state_file(loaded, 5), "RAM")
            r = run(command, ["--unthrottled", "--frames", "3", "--load-slot", "5", "--exit-save-slot", "2",
                              "velkorbios"], loaded)
            check(r.returncode == 0 and lines(r) == ["Unable to read STATES/velkorbios5.sta: entry RAM is damaged"],
                  "%s: status %r, console %r" % (name, r.returncode, lines(r)))
            check(read(state_file(loaded, 2)) == read(state_file(plain, 2)),
                  "%s: the damaged slot changed the machine" % name)
        finally:
            shutil.rmtree(plain, ignore_errors=True)
            shutil.rmtree(loaded, ignore_errors=True)


def many_entry_zip(path, junk, items):
    """`junk` empty entries and then `items` (name, bytes), all stored, with zip64 records."""
    parts, directory, offset = [], [], 0
    for i in range(junk + len(items)):
        name, data = (b"junk%07d" % i, b"") if i < junk else (items[i - junk][0].encode(), items[i - junk][1])
        crc = zlib.crc32(data)
        local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0, crc, len(data), len(data), len(name), 0)
        parts += [local, name, data]
        directory.append(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 0, 0, 0, crc, len(data),
                                     len(data), len(name), 0, 0, 0, 0, 0, offset) + name)
        offset += len(local) + len(name) + len(data)
    central = b"".join(directory)
    count = len(directory)
    end64 = offset + len(central)
    with open(path, "wb") as f:
        f.write(b"".join(parts))
        f.write(central)
        f.write(struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count, len(central), offset))
        f.write(struct.pack("<IIQI", 0x07064B50, 0, end64, 1))
        f.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0))


def test_million_entries():
    """A ROM archive and a state of a million entries each load (under the hang guard)."""
    name, command = next(programs())
    plain, many = fresh(COUNTING), fresh(COUNTING)
    try:
        r = run(command, ["--unthrottled", "--frames", "3", "--exit-save-slot", "2", "velkorbios"], plain)
        check(r.returncode == 0, "the plain run: %r" % r.stderr)
        bios = read(os.path.join(many, "ROMS", "velkorbios", "mx27l1000.u14"))
        shutil.rmtree(os.path.join(many, "ROMS", "velkorbios"))
        many_entry_zip(os.path.join(many, "ROMS", "velkorbios.zip"), 1000000, [("MX27L1000.U14", bios)])
        with zipfile.ZipFile(state_file(plain, 2)) as z:
            entries = [(i.filename, z.read(i.filename)) for i in z.infolist()]
        os.makedirs(os.path.join(many, "STATES"))
        many_entry_zip(state_file(many, 7), 1000000, entries)
        # Loading slot 7 and running a frame is running a frame from slot 2.
        for folder in (plain, many):
            r = run(command, ["--unthrottled", "--frames", "1", "--load-slot", "7" if folder == many else "2",
                              "--exit-save-slot", "8", "velkorbios"], folder)
            check(r.returncode == 0 and lines(r) == [], "%s: status %r, console %r" % (folder, r.returncode, r.stderr))
        check(read(state_file(many, 8)) == read(state_file(plain, 8)), "the million-entry files loaded otherwise")
    finally:
        shutil.rmtree(plain, ignore_errors=True)
        shutil.rmtree(many, ignore_errors=True)


def test_crash_leftovers():
    """What a write cut short by a crash left goes at the next start, and nothing else does."""
    stale = ["STATES/velkorbios1.sta.tmpAb3dEf", "NVDATA/velkorbios.DAT.tmpQ1w2E3", "CFG/velkorbios.input.tmpZZZZZZ",
             "Emulator.ini.tmpAAAAAA", "Emulator.ini.tmp"]
    kept = ["STATES/velkorbios1.sta", "STATES/notes.txt", "shot.png.tmpAbCdEf"]
    for name, command in programs():
        folder = fresh()
        try:
            for path in stale + kept:
                os.makedirs(os.path.dirname(os.path.join(folder, path)) or folder, exist_ok=True)
                with open(os.path.join(folder, path), "w") as f:
                    f.write("x")
            r = run(command, ["--unthrottled", "--frames", "1", "velkorbios"], folder)
            check(r.returncode == 0, "%s: %r" % (name, r.stderr))
            check(not [p for p in stale if os.path.exists(os.path.join(folder, p))], "%s: stale files stayed" % name)
            check(all(os.path.exists(os.path.join(folder, p)) for p in kept), "%s: other files went" % name)
        finally:
            shutil.rmtree(folder, ignore_errors=True)


def test_unreadable_nvram():
    """An NVRAM file that cannot be read is kept aside, with a line, and a new one is written."""
    junk = bytes((i * 37 + 11) & 0xFF for i in range(65536))
    for name, command in programs():
        folder = fresh()
        try:
            nvram = os.path.join(folder, "NVDATA", "velkorbios.DAT")
            os.makedirs(os.path.dirname(nvram), exist_ok=True)
            with open(nvram, "wb") as f:
                f.write(junk)
            r = run(command, ["--unthrottled", "--frames", "1", "velkorbios"], folder)
            check(r.returncode == 0 and lines(r) == [
                "NVDATA/velkorbios.DAT is unreadable (not a zip archive); kept as NVDATA/velkorbios.DAT.unreadable"],
                "%s: status %r, console %r" % (name, r.returncode, lines(r)))
            check(read(nvram + ".unreadable") == junk, "%s: the unreadable file was not kept" % name)
            with zipfile.ZipFile(nvram) as z:
                check(z.namelist() == ["SRAM"] and len(z.read("SRAM")) == 65536, "%s: no new NVRAM file" % name)
        finally:
            shutil.rmtree(folder, ignore_errors=True)


for test in (test_bounded_frames, test_fifos, test_failed_writes, test_damaged_state, test_million_entries,
             test_crash_leftovers, test_unreadable_nvram):
    test()
print("robustness: ok")
