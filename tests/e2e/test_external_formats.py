"""The files the program reads and writes, seen from outside: ROM archives found by CRC-32 with
the parent's folder behind them, the flash bank of a state file, hotkeys that save and load
states, the control mapping file, the settings file and the WAV header of a run that is killed.

Usage: test_external_formats.py <velkor binary> <build dir>
"""
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zipfile
import zlib

from common import DEFAULT_CODES, build_dir, check, make_bios, png_rows, program, with_crc, word

BANK_SIZE = 0x1000000
COINS = 0x100  # RAM offsets the test BIOS writes
FLASH_WORD = 0x200

# Counts Player 1 Coin interrupts and keeps copying the first word of the flash window to RAM.
BIOS = """
    .include "hw.inc"           ; the board's register names (written by the build)
    .org 0
    .word start
    .word 0
    .word irq
    .org 0x400
irq:
    push {r0, er}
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
    stw r0, [INT_MASK]          ; Player 1 Coin
    setf 13
spin:
    ldw r0, [FLASH]
    stw r0, [RAM + 0x200]
    bra spin
"""

KEY_5, KEY_A, KEY_2, LEFT_CTRL, F10, F11 = 0x06, 0x1E, 0x03, 0x1D, 0x44, 0x57


def run(folder, *args, timeout=300):
    # No runtime folder in the environment, as in a plain shell: nothing but console lines may
    # appear on standard error.
    env = {k: v for k, v in os.environ.items() if k != "XDG_RUNTIME_DIR"}
    proc = subprocess.run([program(), "--headless", "--unthrottled", *args], cwd=folder, env=env,
                          capture_output=True, text=True, timeout=timeout)
    return proc.returncode, proc.stderr


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb" if isinstance(data, bytes) else "w") as f:
        f.write(data)


def entries(path):
    with zipfile.ZipFile(path) as z:
        return {i.filename: z.read(i.filename) for i in z.infolist()}


def flash_file(marker, crc):
    return with_crc(struct.pack("<I", marker) + bytes(BANK_SIZE - 8), crc)


def make_folder():
    folder = tempfile.mkdtemp(prefix="velkor_external_")
    make_bios(folder, BIOS)
    return folder


def scripted(folder, script, frames, *extra, romset="velkorbios", save=9):
    """Runs with an input script and saves state slot `save` at exit; returns its entries."""
    write(os.path.join(folder, "keys.txt"), script)
    state = os.path.join(folder, "STATES", "%s%d.sta" % (romset, save))
    if os.path.exists(state):
        os.remove(state)
    code, err = run(folder, "--frames", str(frames), "--input", "keys.txt", "--exit-save-slot", str(save),
                    *extra, romset)
    check(code == 0 and err == "", "scripted run: status %d, console %r" % (code, err))
    return entries(state)


def press(frame, *keys):
    """Keys down in the update before `frame`, up in the one after it."""
    return "".join("%d %#x down\n" % (frame, k) for k in keys) + \
        "".join("%d %#x up\n" % (frame + 1, k) for k in keys)


def test_hotkeys_save_and_load_states(folder):
    states = os.path.join(folder, "STATES")
    # One F11 only asks; nothing is written (each state has its picture beside it).
    scripted(folder, press(1, F11), 4)
    check(sorted(os.listdir(states)) == ["velkorbios0.png", "velkorbios0.sta", "velkorbios9.png", "velkorbios9.sta"],
          "one F11 saved: %r" % os.listdir(states))
    # F11 twice saves the default slot 1; Left Ctrl+2 first selects slot 2.
    scripted(folder, press(1, F11) + press(3, F11), 6)
    check(os.path.isfile(os.path.join(states, "velkorbios1.sta")), "F11 twice did not save slot 1")
    scripted(folder, press(1, LEFT_CTRL, KEY_2) + press(3, F11) + press(5, F11), 8)
    check(os.path.isfile(os.path.join(states, "velkorbios2.sta")), "Ctrl+2, F11 twice did not save slot 2")
    # A message between the two presses cancels the confirmation.
    os.remove(os.path.join(states, "velkorbios1.sta"))
    scripted(folder, press(1, F11) + press(3, LEFT_CTRL, KEY_2) + press(5, F11), 8)
    check(not os.path.exists(os.path.join(states, "velkorbios1.sta")) and
          os.path.getsize(os.path.join(states, "velkorbios2.sta")) > 0, "F11, Ctrl+2, F11 saved a slot")

    # F10 twice loads slot 2, here holding 1234 coins; one F10 loads nothing.
    slot2 = os.path.join(states, "velkorbios2.sta")
    saved = entries(slot2)
    ram = bytearray(saved["RAM"])
    struct.pack_into("<I", ram, COINS, 1234)
    with zipfile.ZipFile(slot2, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in saved.items():
            z.writestr(name, bytes(ram) if name == "RAM" else data)
    e = scripted(folder, press(1, LEFT_CTRL, KEY_2) + press(3, F10), 6)
    check(word(e["RAM"], COINS) == 0, "one F10 loaded the state: %d coins" % word(e["RAM"], COINS))
    e = scripted(folder, press(1, LEFT_CTRL, KEY_2) + press(3, F10) + press(5, F10) + press(8, KEY_5), 12)
    check(word(e["RAM"], COINS) == 1235, "F10 twice, then a coin: %d coins" % word(e["RAM"], COINS))


def test_mapping_file(folder):
    mapping = os.path.join(folder, "CFG", "velkorbios.input")
    codes = list(DEFAULT_CODES)
    codes[9] = KEY_A  # Player 1 Coin on A
    body = struct.pack("<40I", *codes) + bytes(8)
    write(mapping, body)
    e = scripted(folder, press(2, KEY_A) + press(5, KEY_5), 8)
    check(word(e["RAM"], COINS) == 1, "mapped coin: %d coins, want 1 (A only)" % word(e["RAM"], COINS))
    check(open(mapping, "rb").read() == body, "the mapping file changed without the dialog")
    # Files of another size are ignored whole: the coin stays on key 5.
    for wrong in (body[:-1], body + bytes(4), struct.pack("<41I", *codes, 0) + bytes(8)):
        write(mapping, wrong)
        e = scripted(folder, press(2, KEY_A) + press(5, KEY_5), 8)
        check(word(e["RAM"], COINS) == 1, "%d-byte mapping file was read" % len(wrong))
        e = scripted(folder, press(2, KEY_A), 5)
        check(word(e["RAM"], COINS) == 0, "%d-byte mapping file was read" % len(wrong))
    os.remove(mapping)


def test_game_archive_by_crc_and_flash_bank_in_states(folder):
    # The game's files under other names in ROMS/crysking.zip, found by their CRC-32; the BIOS
    # is not in the archive and comes from the parent's folder.
    files = [(0xB0, 0x8FEFF120), (0xB1, 0x0E799845), (0xB2, 0x659E2D17)]
    with zipfile.ZipFile(os.path.join(folder, "ROMS", "crysking.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        for i, (marker, crc) in enumerate(files):
            z.writestr("renamed/part%d.bin" % (3 - i), flash_file(marker, crc))
    e = scripted(folder, "", 2, romset="crysking", save=0)
    check(word(e["RAM"], FLASH_WORD) == 0xB0 and e["BANK"] == b"\x00",
          "crysking: flash word %#x, bank %r" % (word(e["RAM"], FLASH_WORD), e["BANK"]))

    # A state naming bank 2 (in the low three bits of its byte) points the window at bank 2.
    slot = os.path.join(folder, "STATES", "crysking1.sta")
    with zipfile.ZipFile(slot, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in e.items():
            z.writestr(name, b"\x0a" if name == "BANK" else data)
    e = scripted(folder, "", 1, "--load-slot", "1", romset="crysking", save=2)
    check(word(e["RAM"], FLASH_WORD) == 0xB2, "after loading bank 2 the window shows %#x" % word(e["RAM"], FLASH_WORD))
    check(e["BANK"] == b"\x02", "bank saved as %r" % e["BANK"])
    os.remove(os.path.join(folder, "ROMS", "crysking.zip"))


def test_one_candidate_per_archive(folder):
    # The entry that has the CRC-32 has the wrong size: the archive offers no other candidate,
    # although an entry of the right name and size is there.
    archive = os.path.join(folder, "ROMS", "evosocc.zip")
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("decoy", with_crc(bytes(60), 0x2581A0EA))
        z.writestr("BCSV0001U01", bytes(BANK_SIZE))
    code, err = run(folder, "--frames", "1", "evosocc")
    check(code == 1 and err.splitlines() == [
        "Unable to load. FileName: bcsv0001u01 Size: 16777216 CRC: 2581A0EA",
        "Unable to load. FileName: bcsv0001u02 Size: 16777216 CRC: 47EF1794",
        "Unable to load. FileName: bcsv0001u03 Size: 16777216 CRC: F396A2EC",
        "There are missing files. Load aborted"], "evosocc: status %d, console %r" % (code, err))
    os.remove(archive)


def test_settings_file(folder):
    ini = os.path.join(folder, "Emulator.ini")
    # Keys keep their spelling; a value out of range stays as read; Sound is written as 0 or 1; an
    # empty Frameskip reads as its default, automatic.
    write(ini, "; kept\n[renderer]\nfullmode=7\nSOUND=5\nframeskip=\n\n[Other]\nx = y\n")
    code, err = run(folder, "--frames", "1", "velkorbios")
    check(code == 0 and err == "", "settings run: status %d, console %r" % (code, err))
    text = open(ini).read()
    check(text == "; kept\n[renderer]\nfullmode=7\nSOUND=1\nframeskip=-1\n\n[Other]\nx = y\n",
          "settings written back as %r" % text)
    # Sound off silences what is played, not the mix: the recording holds every frame, as with
    # the sound on.
    recordings = {}
    for sound in (0, 1):
        write(ini, "[Renderer]\nSound=%d\n" % sound)
        code, err = run(folder, "--frames", "3", "--record-audio", "sound.wav", "velkorbios")
        recordings[sound] = open(os.path.join(folder, "sound.wav"), "rb").read()
        check(code == 0, "sound %d: status %d, %r" % (sound, code, err))
    data = recordings[0]
    check(len(data) == 44 + 3 * 2976 and word(data, 4) == 36 + 3 * 2976 and word(data, 40) == 3 * 2976 and
          data == recordings[1], "sound off: recording of %d bytes, header %r" % (len(data), data[:48]))
    os.remove(ini)


def test_rom_folders(folder):
    ini = os.path.join(folder, "Emulator.ini")
    roms, other = os.path.join(folder, "ROMS"), os.path.join(folder, "elsewhere")
    os.rename(roms, other)
    missing = ["Unable to load. FileName: mx27l1000.u14 Size: 131072 CRC: BEFF39A9",
               "There are missing files. Load aborted"]
    try:
        # Keys past Dir9 are never read; an empty value is skipped; any later key is searched.
        for text, found in (("[romdirs]\ndir1=\nDir10=%s\n" % other, False),
                            ("[RomDirs]\nDir1=\nDIR3=%s\n" % other, True),
                            ("[RomDirs]\nDir9=elsewhere/\n", True)):
            write(ini, text)
            code, err = run(folder, "--frames", "1", "velkorbios")
            check((code, err.splitlines()) == ((0, []) if found else (1, missing)),
                  "%r: status %d, console %r" % (text, code, err))
        # A plain file shorter than the ROM fails the search at once: the full one in Dir9 is
        # not reached.
        write(os.path.join(folder, "ROMS", "velkorbios", "mx27l1000.u14"), bytes(100))
        code, err = run(folder, "--frames", "1", "velkorbios")
        check((code, err.splitlines()) == (1, missing), "short file in ROMS: status %d, console %r" % (code, err))
    finally:
        shutil.rmtree(roms, ignore_errors=True)
        os.rename(other, roms)
        os.remove(ini)


def test_recording_of_a_killed_run(folder):
    # The header follows every frame, so a run that never exits properly leaves a whole file.
    path = os.path.join(folder, "killed.wav")
    env = {k: v for k, v in os.environ.items() if k != "XDG_RUNTIME_DIR"}
    proc = subprocess.Popen([program(), "--headless", "--record-audio", path, "velkorbios"], cwd=folder, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.time() + 60
        # One frame more than the header is asked to count: the samples go ahead of the sizes.
        while time.time() < deadline and (not os.path.exists(path) or os.path.getsize(path) < 44 + 21 * 2976):
            time.sleep(0.05)
    finally:
        proc.send_signal(signal.SIGKILL)
        proc.wait()
    data = open(path, "rb").read()
    size = word(data, 40)
    check(data[:4] == b"RIFF" and data[8:16] == b"WAVEfmt " and data[36:40] == b"data",
          "killed run: header %r" % data[:44])
    # The kill may land inside a frame's update: its samples, or the first of the two sizes, ahead.
    check(size >= 20 * 2976 and size % 2976 == 0 and word(data, 4) in (36 + size, 36 + size + 2976) and
          0 <= len(data) - 44 - size <= 2976, "killed run: %d data bytes in the header, %d in the file" %
          (size, len(data) - 44))


def test_screenshot_of_skipped_frames():
    # The demo BIOS has its picture on screen from frame 3. With Frameskip=9 frames 1-3 and 5-13 are
    # skipped: the picture at exit is black before frame 4 and frame 4's picture after it.
    folder = tempfile.mkdtemp(prefix="velkor_external_shots_")
    try:
        demo = open(os.path.join(build_dir(), "demo-roms", "velkorbios", "mx27l1000.u14"), "rb").read()
        write(os.path.join(folder, "ROMS", "velkorbios", "mx27l1000.u14"), demo)
        write(os.path.join(folder, "Emulator.ini"), "[Renderer]\nFrameskip=9\n")
        shots = {}
        for frames in (3, 4, 7):
            shutil.rmtree(os.path.join(folder, "NVDATA"), ignore_errors=True)  # the boot counter
            code, err = run(folder, "--frames", str(frames), "--screenshot", "s.png", "velkorbios")
            check(code == 0 and err == "", "screenshot run: status %d, console %r" % (code, err))
            shots[frames] = png_rows(os.path.join(folder, "s.png"))
        check(all(p == (0, 0, 0) for row in shots[3] for p in row), "no frame rendered, yet the picture is not black")
        # Nothing running at all: status 1 at once, and the black screen as the picture.
        code, err = run(folder, "--frames", "5", "--screenshot", "idle.png")
        check(code == 1 and err == "", "idle run: status %d, console %r" % (code, err))
        check(all(p == (0, 0, 0) for row in png_rows(os.path.join(folder, "idle.png")) for p in row),
              "the idle picture is not black")
        check(len({p for row in shots[4] for p in row}) > 20, "frame 4's picture has hardly any colours")
        clock = range(22, 34)  # the demo's time line reads the host clock
        changed = [y for y in range(240) if y not in clock and shots[4][y] != shots[7][y]]
        check(not changed, "skipped frames changed the picture, rows %r" % changed[:10])
        # A switch to full screen (Left Alt+Enter) after the last frame makes the frame texture
        # anew; the picture is still the last rendered frame's.
        shutil.rmtree(os.path.join(folder, "NVDATA"), ignore_errors=True)
        write(os.path.join(folder, "keys.txt"), "8 0x38 down\n8 0x1c down\n")
        code, err = run(folder, "--frames", "7", "--input", "keys.txt", "--screenshot", "s.png", "velkorbios")
        check(code == 0 and err == "", "full-screen run: status %d, console %r" % (code, err))
        switched = png_rows(os.path.join(folder, "s.png"))
        changed = [y for y in range(240) if y not in clock and shots[7][y] != switched[y]]
        check(not changed, "the switch to full screen changed the picture, rows %r" % changed[:10])
        # RGB565 widened by bit replication: the low bits of each channel repeat its high bits.
        bad = {p for row in shots[4] for p in row
               if p[0] & 7 != p[0] >> 5 or p[1] & 3 != p[1] >> 6 or p[2] & 7 != p[2] >> 5}
        check(not bad, "pixels not widened by bit replication: %r" % sorted(bad)[:5])
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    folder = make_folder()
    try:
        # The romset name on the command line in other letter case names the same files.
        code, err = run(folder, "--frames", "1", "--exit-save-slot", "0", "VelkorBIOS")
        check(code == 0 and err == "", "VelkorBIOS: status %d, console %r" % (code, err))
        check(sorted(os.listdir(os.path.join(folder, "STATES"))) == ["velkorbios0.png", "velkorbios0.sta"] and
              os.listdir(os.path.join(folder, "NVDATA")) == ["velkorbios.DAT"],
              "files of VelkorBIOS: %r %r" % (os.listdir(os.path.join(folder, "STATES")),
                                              os.listdir(os.path.join(folder, "NVDATA"))))
        test_hotkeys_save_and_load_states(folder)
        test_mapping_file(folder)
        test_game_archive_by_crc_and_flash_bank_in_states(folder)
        test_one_candidate_per_archive(folder)
        test_settings_file(folder)
        test_rom_folders(folder)
        test_recording_of_a_killed_run(folder)
        test_screenshot_of_skipped_frames()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("external formats: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
