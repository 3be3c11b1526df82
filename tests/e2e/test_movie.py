#!/usr/bin/env python3
"""Input movies and the board's clock through the programs: a movie recorded in the window with
real key presses plays back in velkor-run to the same state and picture, and so does one
recorded from a state; a damaged, foreign or other-ROMs movie is refused with a line; a run
that leaves the recording is found; two runs with one --clock are byte for byte the same, in
any time zone and at any moment.

Usage: test_movie.py <velkor binary> <build dir>
"""
import io
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402
import xwindow  # noqa: E402

RUNNER = os.path.join(common.build_dir(), "velkor-run")
ROMS = os.path.join(common.build_dir(), "demo-roms")
KEY_5, KEY_LEFT = 6 + 8, 105 + 8  # X key codes: Player 1 Coin, Player 1 Left
COINS = 0x10  # main RAM of the demo: coins of player 1


def runner(args, cwd, env=None):
    return subprocess.run([RUNNER, "--rom-dir", ROMS] + args, cwd=cwd, capture_output=True, text=True,
                          timeout=300, env=env)


def files(folder, *names):
    return [open(os.path.join(folder, n), "rb").read() for n in names]


def ram_word(state, offset):
    with zipfile.ZipFile(state) as z:
        return common.word(z.read("RAM"), offset)


def rewritten(source, target, change):
    """The movie at source written to target with change(name, bytes) applied to each entry."""
    with zipfile.ZipFile(source) as z:
        entries = [(i.filename, change(i.filename, z.read(i.filename))) for i in z.infolist()]
    with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            z.writestr(name, data)


def window_recording(top):
    """velkor in a real X server records while keys are pressed; velkor-run plays it back."""
    missing = xwindow.missing()
    if missing:
        print("window recording skipped: no", missing)
        return
    rec, play = os.path.join(top, "rec"), os.path.join(top, "play")
    os.makedirs(rec)
    os.makedirs(play)
    with xwindow.server() as display:
        env = xwindow.environment(display, rec)
        program = subprocess.Popen([common.program(), "--rom-dir", ROMS, "--record-movie", "../window.vkm",
                                    "--frames", "420", "--exit-save-slot", "1", "--screenshot", "shot.png",
                                    "velkorbios"], cwd=rec, env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, text=True)
        try:
            window = xwindow.find_window(env, "^Velkor System Bios$")
            xwindow.focus(env, window)
            # The demo counts coins from the end of its start-up, which its first picture shows.
            common.check(xwindow.wait_for_picture(display, window), "the demo drew no picture")
            xwindow.press_keys(display, [(KEY_5, True), (KEY_5, False), (KEY_LEFT, True), (KEY_LEFT, False),
                                         (KEY_5, True), (KEY_5, False)], pause=0.25)
            _, err = program.communicate(timeout=120)
        finally:
            xwindow.stop(program)
    common.check(program.returncode == 0, "the recording window: status %d (%s)" % (program.returncode, err))
    state = os.path.join(rec, "STATES", "velkorbios1.sta")
    common.check(ram_word(state, COINS) == 2, "the two coins pressed in the window: %d" % ram_word(state, COINS))

    r = runner(["--play-movie", "../window.vkm", "--exit-save-slot", "1", "--screenshot", "shot.png"], play)
    common.check(r.returncode == 0 and "420 frames" in r.stdout, "playing it: %d %r %r" % (r.returncode, r.stdout,
                                                                                          r.stderr))
    common.check(files(play, "STATES/velkorbios1.sta", "shot.png") == files(rec, "STATES/velkorbios1.sta",
                                                                            "shot.png"),
                 "played back, the state and the picture are not the recording's")
    # The movie brought its own SRAM: the player's NVRAM is not replaced by it.
    common.check(not os.path.exists(os.path.join(play, "NVDATA", "velkorbios.DAT")), "the movie's SRAM was kept")


def from_a_state(top):
    """A movie recorded from a state plays back where that state is not."""
    rec, play = os.path.join(top, "srec"), os.path.join(top, "splay")
    os.makedirs(rec)
    os.makedirs(play)
    r = runner(["--frames", "90", "--exit-save-slot", "2", "velkorbios"], rec)
    common.check(r.returncode == 0, "the state: %r" % r.stderr)
    with open(os.path.join(rec, "keys.txt"), "w") as f:
        # A coin, Left held, then F3: the reset goes into the movie too.
        f.write("10 6 down\n12 6 up\n40 0xCB down\n80 0xCB up\n100 0x3D down\n102 0x3D up\n")
    args = ["--exit-save-slot", "3", "--screenshot", "shot.png", "--record-audio", "sound.wav"]
    r = runner(["--load-slot", "2", "--record-movie", "../state.vkm", "--input", "keys.txt", "--frames", "150"]
               + args + ["velkorbios"], rec)
    common.check(r.returncode == 0, "recording from the state: %r" % r.stderr)
    r = runner(["--play-movie", "../state.vkm"] + args, play)
    common.check(r.returncode == 0 and "150 frames" in r.stdout, "playing it: %r %r" % (r.stdout, r.stderr))
    names = ("STATES/velkorbios3.sta", "shot.png", "sound.wav")
    common.check(files(play, *names) == files(rec, *names), "the movie from a state played back otherwise")
    with zipfile.ZipFile(os.path.join(top, "state.vkm")) as z:
        frames = z.read("FRAMES")
    # F3 is down in the input update before frame 100 (index 99): the board is reset before it.
    common.check([f for f in range(150) if frames[f * 6 + 5]] == [99], "the reset's frame in the movie")
    # Ten minutes of it stay small.
    r = runner(["--input", "keys.txt", "--record-movie", "../ten.vkm", "--frames", "36000", "velkorbios"], rec)
    size = os.path.getsize(os.path.join(top, "ten.vkm"))
    common.check(r.returncode == 0 and size < 1 << 20, "a ten-minute movie: %d bytes" % size)
    print("a ten-minute movie of the demo: %d bytes" % size)


def refusals(top):
    """What cannot be played is refused with a line; a run that leaves the recording is found."""
    d = os.path.join(top, "refuse")
    os.makedirs(d)
    movie = os.path.join(top, "state.vkm")
    data = open(movie, "rb").read()
    cases = []
    damaged = bytearray(data)
    damaged[len(data) // 2] ^= 0x55
    open(os.path.join(d, "damaged.vkm"), "wb").write(damaged)
    cases.append(("damaged.vkm", 2, "Unable to play the movie damaged.vkm: "))
    shutil.copy(os.path.join(top, "srec", "STATES", "velkorbios2.sta"), os.path.join(d, "state.sta"))
    cases.append(("state.sta", 2, "Unable to play the movie state.sta: it has no entry MOVIE"))
    open(os.path.join(d, "text.vkm"), "w").write("frame 1\n")
    cases.append(("text.vkm", 2, "Unable to play the movie text.vkm: not a zip archive"))
    for name, status, line in cases:
        r = runner(["--play-movie", name], d)
        lines = common.error_lines(r)
        common.check(r.returncode == status and lines and lines[0].startswith(line),
                     "%s: %d %r" % (name, r.returncode, r.stderr))
    # The same romset with another BIOS.
    common.make_bios(d, ".org 0\n.word start\n.org 0x400\nstart: bra start\n")
    r = runner(["--play-movie", movie], d)
    common.check(r.returncode == 1 and common.error_lines(r) == [
        "Unable to play the movie %s: it was recorded with other ROM files of velkorbios" % movie],
        "other ROMs: %d %r" % (r.returncode, r.stderr))

    # A coin that the recording did not have, at frame 70: the check after frame 120 sees it.
    def coin(name, entry):
        if name != "FRAMES":
            return entry
        entry = bytearray(entry)
        entry[69 * 6 + 4] &= ~0x10
        return bytes(entry)
    rewritten(movie, os.path.join(d, "desync.vkm"), coin)
    d2 = os.path.join(top, "desync")
    os.makedirs(d2)
    r = runner(["--play-movie", "../refuse/desync.vkm", "--exit-save-slot", "1"], d2)
    common.check(r.returncode == 1 and common.error_lines(r) == ["Movie desynced at frame 120"]
                 and "150 frames" in r.stdout, "a desync: %d %r %r" % (r.returncode, r.stdout, r.stderr))


def pinned_clock(top):
    """Two runs with one --clock, a second apart and in other time zones, write the same bytes;
    another --clock shows another picture."""
    outputs = []
    for n, (tz, clock) in enumerate((("UTC", "1999-12-31 23:59:58"), ("JST-9", "1999-12-31 23:59:58"),
                                     ("UTC", "2024-06-01 12:00:00"))):
        d = os.path.join(top, "clock%d" % n)
        os.makedirs(d)
        env = dict(os.environ, TZ=tz)
        r = runner(["--clock", clock, "--frames", "200", "--trace", "trace.txt", "--trace-frames", "150-151",
                    "--exit-save-slot", "1", "--screenshot", "shot.png", "--record-audio", "sound.wav",
                    "velkorbios"], d, env)
        common.check(r.returncode == 0, "--clock run %d: %r" % (n, r.stderr))
        outputs.append(files(d, "trace.txt", "shot.png", "sound.wav", "STATES/velkorbios1.sta",
                             "NVDATA/velkorbios.DAT"))
        time.sleep(1.1 if n == 0 else 0)
    common.check(outputs[0] == outputs[1], "the same --clock, another zone and second: other bytes")
    common.check(outputs[0][1] != outputs[2][1], "another --clock shows the same picture")
    r = runner(["--clock", "1999-02-29 00:00:00", "velkorbios"], top)
    common.check(r.returncode == 2 and "--clock" in r.stderr, "a date that is not: %d %r" % (r.returncode, r.stderr))


top = tempfile.mkdtemp(prefix="velkor-movie-")
try:
    window_recording(top)
    from_a_state(top)
    refusals(top)
    pinned_clock(top)
finally:
    shutil.rmtree(top, True)
