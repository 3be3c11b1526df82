"""The built-in BIOS demo (romset velkorbios), run headless the way a user would see it:
the picture, the control panel, the coin counters, the boot counter in NVRAM, the sound and
a saved state continued in a new run."""
import atexit
import math
import os
import shutil
import struct
import tempfile
import wave
import zipfile

from common import build_dir, check, png_rows, run, word

ROM_DIR = os.path.join(build_dir(), "demo-roms")

# Fixed main-RAM addresses of the demo (demo/layout.inc), as offsets into the "RAM" chunk.
V_MAGIC, V_FRAMES, V_VBLANKS, V_TICKS = 0x00, 0x04, 0x08, 0x0C
V_COIN1, V_COIN2, V_BOOTS, V_DMA_IRQS = 0x10, 0x14, 0x18, 0x1C
V_DMA_OK, V_HELD, V_PRESSES = 0x27, 0x40, 0x90
DEMO_MAGIC = 0x4F4D4456

DIK_Z, DIK_5, DIK_6, DIK_F2 = 0x2C, 0x06, 0x07, 0x3C
CLOCK_ROWS = range(22, 34)  # the time and date line reads the host clock


def fresh_dir():
    d = tempfile.mkdtemp(prefix="velkor-demo-")
    atexit.register(shutil.rmtree, d, True)
    with open(os.path.join(d, "Emulator.ini"), "w") as f:
        # Fixed frame skip 0: every frame is drawn, however fast the machine runs.
        f.write("[Renderer]\nFrameskip=0\n")
    return d


def demo(d, frames, *extra):
    # The demo folder is passed as run.sh passes it, and the BIOS set started as its default.
    r = run(["--headless", "--unthrottled", "--frames", str(frames), "--rom-dir", ROM_DIR,
             "--default-romset", "velkorbios"] + list(extra), d)
    check(r.returncode == 0, f"demo run {extra}: status {r.returncode}, {r.stderr!r}")
    return r


def script(d, name, events):
    path = os.path.join(d, name)
    with open(path, "w") as f:
        f.write("# frame key state\n")
        for frame, key, state in events:
            f.write(f"{frame} {key:#x} {state}\n")
    return path


def widened(rgb24):
    """A 24-bit colour as the board stores it (RGB565) and the screenshot widens it."""
    r, g, b = rgb24 >> 19 & 31, rgb24 >> 10 & 63, rgb24 >> 3 & 31
    return (r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2)


def ram(d, slot):
    with zipfile.ZipFile(os.path.join(d, "STATES", f"velkorbios{slot}.sta")) as z:
        data = z.read("RAM")
    check(len(data) == 0x800000, "RAM chunk size")
    check(word(data, V_MAGIC) == DEMO_MAGIC, "the demo finished its start-up")
    return data


def box_pixel(rows, row, col):
    """A pixel of the panel box of the control at (row, col), clear of its letter."""
    return rows[184 + 12 * row + 5][30 + 16 * col + 11]


def samples(path):
    with wave.open(path) as w:
        check((w.getnchannels(), w.getsampwidth(), w.getframerate()) == (2, 2, 44100), "WAV format")
        data = w.readframes(w.getnframes())
    values = struct.unpack("<%dh" % (len(data) // 2), data)
    return values[0::2], values[1::2]


def rms(values):
    return math.sqrt(sum(v * v for v in values) / max(1, len(values)))


ROM = os.path.join(ROM_DIR, "velkorbios", "mx27l1000.u14")
check(os.path.isfile(ROM) and os.path.getsize(ROM) == 0x20000, "the demo ROM is built, 128 KB")

# The picture: full of colour, and different on each of three consecutive frames.
shots = []
for frames in (60, 61, 62):
    d = fresh_dir()
    demo(d, frames, "--screenshot", "shot.png", "--exit-save-slot", "0")
    shots.append(png_rows(os.path.join(d, "shot.png")))
    state = ram(d, 0)
    check(word(state, V_FRAMES) >= frames - 2, f"frames built after {frames}: {word(state, V_FRAMES)}")
    check(abs(word(state, V_TICKS) - word(state, V_VBLANKS)) <= 1,
          f"one timer tick per frame: {word(state, V_TICKS)} ticks, {word(state, V_VBLANKS)} frames")
    check(state[V_DMA_OK] == 1 and word(state, V_DMA_IRQS) == 2, "both DMA copies done and signalled")
first = shots[0]
colours = {p for row in first for p in row}
dark = sum(1 for row in first for p in row if max(p) < 16)
check(len(colours) > 200, f"only {len(colours)} colours on screen")
check(dark < 320 * 240 // 10, f"{dark} black pixels")
for a, b in ((0, 1), (1, 2)):
    changed = sum(1 for y in range(240) for x in range(320) if shots[a][y][x] != shots[b][y][x])
    check(changed > 500, f"frames {60 + a} and {61 + a} differ in only {changed} pixels")

# Controls: player 1 button 1 (Z) and Test (F2) held light their boxes; two coins of
# player 1 and one of player 2 are counted by the coin interrupts.
LIT, UNLIT = widened(0xFFC020), widened(0x283050)
check(all(box_pixel(first, r, c) == UNLIT for r in range(4) for c in range(10)), "all boxes dark at rest")
d = fresh_dir()
keys = script(d, "keys.txt", [(40, DIK_5, "down"), (44, DIK_5, "up"), (70, DIK_5, "down"), (74, DIK_5, "up"),
                              (90, DIK_6, "down"), (93, DIK_6, "up"),
                              (100, DIK_Z, "down"), (110, DIK_F2, "down")])
demo(d, 130, "--input", keys, "--screenshot", "keys.png", "--exit-save-slot", "1")
rows, state = png_rows(os.path.join(d, "keys.png")), ram(d, 1)
held = [state[V_HELD + i] for i in range(40)]
check(held == [1 if i in (4, 39) else 0 for i in range(40)], f"held controls {held}")
check(box_pixel(rows, 0, 4) == LIT, f"player 1 button 1 box: {box_pixel(rows, 0, 4)}")
check(box_pixel(rows, 3, 9) == LIT, f"test box: {box_pixel(rows, 3, 9)}")
others = [(r, c) for r in range(4) for c in range(10) if (r, c) not in ((0, 4), (3, 9))]
check(all(box_pixel(rows, r, c) == UNLIT for r, c in others), "only the held boxes are lit")
check((word(state, V_COIN1), word(state, V_COIN2)) == (2, 1),
      f"coins {word(state, V_COIN1)}, {word(state, V_COIN2)}")
check(word(state, V_PRESSES) == 5, f"presses counted: {word(state, V_PRESSES)}")

# The boot counter is kept in SRAM, so it is one higher in the next run of the same folder.
d = fresh_dir()
demo(d, 10, "--exit-save-slot", "2")
boots1 = word(ram(d, 2), V_BOOTS)
check(os.path.isfile(os.path.join(d, "NVDATA", "velkorbios.DAT")), "NVRAM file written")
demo(d, 10, "--exit-save-slot", "2")
boots2 = word(ram(d, 2), V_BOOTS)
check((boots1, boots2) == (1, 2), f"boot counter {boots1} then {boots2}")
with zipfile.ZipFile(os.path.join(d, "NVDATA", "velkorbios.DAT")) as z:
    sram = z.read("SRAM")
check(sram[:8] == b"VBOT" + struct.pack("<I", 2), f"SRAM starts {sram[:8]!r}")

# Sound: the tune is not silent; holding Z adds its tone (a square of +-0x50 on channel 8 at
# left volume 0x70) to exactly the frames it is held, and nothing else changes.
quiet, loud = fresh_dir(), fresh_dir()
demo(quiet, 240, "--record-audio", "a.wav")
press = script(loud, "z.txt", [(120, DIK_Z, "down"), (180, DIK_Z, "up")])
demo(loud, 240, "--record-audio", "b.wav", "--input", press)
left_a, right_a = samples(os.path.join(quiet, "a.wav"))
left_b, right_b = samples(os.path.join(loud, "b.wav"))
check(len(left_a) == len(left_b) and len(left_a) % 240 == 0, f"recorded lengths {len(left_a)}, {len(left_b)}")
per_frame = len(left_a) // 240
check(rms(left_a) > 1000 and rms(right_a) > 1000,
      f"the tune is too quiet: {rms(left_a):.0f}, {rms(right_a):.0f}")
check(len(set(left_a)) > 1000, "the tune has many sample values")
before = slice(0, 118 * per_frame)
check(left_a[before] == left_b[before] and right_a[before] == right_b[before],
      "no difference before the press")
after = slice(183 * per_frame, None)
check(left_a[after] == left_b[after] and right_a[after] == right_b[after], "no difference after the release")
window = range(122 * per_frame, 178 * per_frame)
tone = 80 * 256 * 0x70 >> 8
diff = [left_b[i] - left_a[i] for i in window]
exact = sum(1 for v in diff if abs(v) == tone)
check(exact > 0.9 * len(diff), f"the tone is in {exact} of {len(diff)} samples while Z is held")
check(sum(1 for v in diff if v > 0) > 0.4 * len(diff) and sum(1 for v in diff if v < 0) > 0.4 * len(diff),
      "the tone swings both ways")
diff_right = [right_b[i] - right_a[i] for i in window]
check(sum(1 for v in diff_right if abs(v) == 80 * 256 * 0x40 >> 8) > 0.9 * len(diff_right),
      "the tone is quieter on the right")

# A state saved at frame 200 and loaded by a new run continues with the pictures the program
# shows at that frame when it runs straight through (the clock line aside).
saved, straight = fresh_dir(), fresh_dir()
demo(saved, 200, "--exit-save-slot", "3")
demo(saved, 40, "--load-slot", "3", "--screenshot", "loaded.png", "--exit-save-slot", "4",
     "--record-audio", "loaded.wav")
demo(straight, 240, "--screenshot", "straight.png", "--exit-save-slot", "4", "--record-audio", "straight.wav")
a, b = png_rows(os.path.join(saved, "loaded.png")), png_rows(os.path.join(straight, "straight.png"))
mismatch = [(x, y) for y in range(240) if y not in CLOCK_ROWS for x in range(320) if a[y][x] != b[y][x]]
check(not mismatch, f"{len(mismatch)} pixels differ after loading the state, first {mismatch[:3]}")
ra, rb = ram(saved, 4), ram(straight, 4)
for name, offset in (("frames", V_FRAMES), ("frame interrupts", V_VBLANKS), ("timer ticks", V_TICKS),
                     ("boots", V_BOOTS)):
    check(word(ra, offset) == word(rb, offset),
          f"{name}: {word(ra, offset)} after loading, {word(rb, offset)} straight")
loaded_sound = samples(os.path.join(saved, "loaded.wav"))
straight_sound = samples(os.path.join(straight, "straight.wav"))
check(len(loaded_sound[0]) * 6 == len(straight_sound[0]), "40 and 240 frames of sound recorded")
tail = len(straight_sound[0]) - len(loaded_sound[0])
check(loaded_sound[0] == straight_sound[0][tail:] and loaded_sound[1] == straight_sound[1][tail:],
      "the sound after loading is the sound of the same frames")
check(word(ra, V_VBLANKS) >= 239, f"frame interrupts after 240 frames: {word(ra, V_VBLANKS)}")

print("demo: ok")
