#!/usr/bin/env python3
"""The window as a user meets it, in a real X server driven with xdotool and XTEST: Exit keeps
the NVRAM and the settings, Left Ctrl+3 selects a slot without pressing a control, a key tapped
inside one frame is seen, a wide window keeps the picture 4:3, and a failed load shows its
lines in the window.

Usage: test_window.py <velkor binary> <build dir>
"""
import os
import shutil
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402
import xwindow  # noqa: E402

TITLE = "Velkor System Bios"
# X key codes: the Linux key code + 8.
KEY_3, KEY_5, LEFT_CTRL, F11 = 4 + 8, 6 + 8, 29 + 8, 87 + 8
# Main RAM of the demo (its README): coins of player 1, presses of any control.
COINS, PRESSES = 0x10, 0x90


def ram_word(state, offset):
    with zipfile.ZipFile(state) as z:
        return common.word(z.read("RAM"), offset)


def boot_count(folder):
    with zipfile.ZipFile(os.path.join(folder, "NVDATA", "velkorbios.DAT")) as z:
        sram = z.read("SRAM")
    common.check(sram[:4] == b"VBOT", "the SRAM holds no boot counter")
    return common.word(sram, 4)


def keys_and_exit(display, folder):
    """One run: a coin tapped inside one frame, Left Ctrl with 5 and 3, a save to the slot
    selected, Pause tapped, then Exit from the menu."""
    env = xwindow.environment(display, folder)
    program = xwindow.start(env, folder, "velkorbios")
    try:
        window = xwindow.find_window(env, "^%s$" % TITLE)
        xwindow.focus(env, window)
        xwindow.xdo(env, "windowmove", str(window), "123", "77")
        # The demo serves the coins' interrupts from the end of its start-up, which its first
        # drawn frame shows; a coin before then is lost, as on the board.
        common.check(xwindow.wait_for_picture(display, window), "the demo drew no picture")
        xwindow.tap(display, KEY_5)
        time.sleep(0.3)
        # Left Ctrl+5 selects slot 5, then Left Ctrl+3 slot 3; neither presses its control.
        xwindow.press_keys(display, [(LEFT_CTRL, True), (KEY_5, True), (KEY_5, False), (KEY_3, True), (KEY_3, False),
                                     (LEFT_CTRL, False), (F11, True), (F11, False), (F11, True), (F11, False)])
        # xdotool's own tap of Pause: pressed and released at once.
        xwindow.xdo(env, "key", "Pause")
        common.check(xwindow.wait_for_title(env, window, TITLE + " - Paused"),
                     "a tapped Pause was lost: the title is %r" % xwindow.window_title(env, window))
        xwindow.choose_from_emulator_menu(env, window)
        xwindow.finish(program, "keys run")
    finally:
        xwindow.stop(program)

    states = os.path.join(folder, "STATES")
    common.check(os.path.isfile(os.path.join(states, "velkorbios3.sta")), "Left Ctrl+3 did not select slot 3")
    # Each saved slot has the picture of its screen beside it.
    common.check(sorted(os.listdir(states)) == ["velkorbios3.png", "velkorbios3.sta"], "saved slots: %r" % os.listdir(states))
    state = os.path.join(states, "velkorbios3.sta")
    common.check(ram_word(state, COINS) == 1, "coins %d: the tap counts one, Left Ctrl+5 none" % ram_word(state, COINS))
    common.check(ram_word(state, PRESSES) == 1,
                 "presses %d: Left Ctrl+3 pressed Player 3 Start" % ram_word(state, PRESSES))

    # Exit left as closing the window does: the NVRAM and the settings are written.
    common.check(boot_count(folder) == 1, "the first run's boot counter is %d" % boot_count(folder))
    ini = open(os.path.join(folder, "Emulator.ini")).read()
    for line in ("[Renderer]", "FullMode=-1", "[Emulator]", "WindowX=123", "WindowY=77", "Recent1=velkorbios"):
        common.check(line in ini.splitlines(), "Emulator.ini lacks %r after Exit: %r" % (line, ini))

    # The next run opens where the last one left, and counts the boot.
    program = xwindow.start(env, folder, "velkorbios")
    try:
        window = xwindow.find_window(env, "^%s$" % TITLE)
        geometry = xwindow.xdo(env, "getwindowgeometry", str(window)).stdout
        common.check("Position: 123,77" in geometry, "the window did not open at its last place: %r" % geometry)
        xwindow.choose_from_emulator_menu(env, window)
        xwindow.finish(program, "second run")
    finally:
        xwindow.stop(program)
    common.check(boot_count(folder) == 2, "the boot counter did not advance: %d" % boot_count(folder))


def picture_box(display, window):
    """The picture's place in the window: the box of pixels that are not black, below the menu."""
    w, h, rows = xwindow.window_pixels(display, window)
    top = next(y for y in range(h) if rows[y][1] == 0)  # the bar left of the picture starts below the menu
    xs = [x for x in range(w) if any(rows[y][x] for y in range(top, h, 3))]
    ys = [y for y in range(top, h) if any(rows[y][x] for x in range(0, w, 3))]
    return xs[0], ys[0], xs[-1] - xs[0] + 1, ys[-1] - ys[0] + 1, top


def wide_window(display, folder):
    env = xwindow.environment(display, folder)
    program = xwindow.start(env, folder, "velkorbios")
    try:
        window = xwindow.find_window(env, "^%s$" % TITLE)
        # The window opens centred: to the screen's corner first, so that all of it stays on screen.
        xwindow.xdo(env, "windowmove", "--sync", str(window), "0", "0")
        xwindow.xdo(env, "windowsize", "--sync", str(window), "1000", "400")
        time.sleep(0.5)  # a few frames drawn at the new size
        x, y, w, h, top = picture_box(display, window)
        view = 400 - top
        common.check(h == view and abs(w * 3 - h * 4) <= 4,
                     "the picture in a 1000x400 window is %dx%d at %d,%d (view height %d): not 4:3" % (w, h, x, y, view))
        common.check(abs(x - (1000 - w) // 2) <= 1, "the picture is not centred: x %d, width %d" % (x, w))
        xwindow.close_window(display, window)
        xwindow.finish(program, "wide window")
    finally:
        xwindow.stop(program)


def failed_load(display, folder):
    env = xwindow.environment(display, folder)
    program = xwindow.start(env, folder, "nosuchset")
    try:
        box = xwindow.find_window(env, "^Unable to load$")
        xwindow.find_window(env, "^Velkor System Emulator Log$")
        xwindow.focus(env, box)
        xwindow.xdo(env, "key", "Return")
        window = xwindow.find_window(env, "^Velkor System Emulator$")
        gone = xwindow.xdo(env, "search", "--onlyvisible", "--name", "^Unable to load$")
        common.check(not gone.stdout.split(), "Return did not close the box")
        xwindow.close_window(display, window)
        err = xwindow.finish(program, "failed load")
    finally:
        xwindow.stop(program)
    common.check("Unable to find driver for nosuchset" in err, "the line is not on standard error: %r" % err)


def main():
    lacking = xwindow.missing()
    if lacking:
        print("SKIPPED: %s missing" % lacking)
        return 0
    with xwindow.server() as display:
        for test in (keys_and_exit, wide_window, failed_load):
            folder = tempfile.mkdtemp(prefix="velkor_window_e2e_")
            try:
                test(display, folder)
            finally:
                shutil.rmtree(folder, ignore_errors=True)
    print("window end-to-end: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
