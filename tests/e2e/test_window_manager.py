#!/usr/bin/env python3
"""The window under a window manager (openbox in Xvfb), as a player meets it: it opens where it
was left at every start (no creep by its title bar), centred when that place is off the
screen, and comes back there from full screen; a digit pressed with Left Ctrl stays out of the
game when Ctrl goes up first; a romset whose files are missing leaves the running game be; two
programs in one folder keep each other's settings.

Usage: test_window_manager.py <velkor binary> <build dir>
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
KEY_6, LEFT_CTRL, LEFT_ALT, ENTER, ESCAPE, F11 = 7 + 8, 29 + 8, 56 + 8, 28 + 8, 1 + 8, 87 + 8
COINS_2, PRESSES = 0x14, 0x90  # main RAM of the demo: coins of player 2, presses of any control


def ini(folder):
    path = os.path.join(folder, "Emulator.ini")
    return open(path).read().splitlines() if os.path.exists(path) else []


def run_once(env, display, folder, step=None):
    """One start of the demo: its window's place when it opened, then `step`, then closed."""
    program = xwindow.start(env, folder, "velkorbios")
    try:
        window = xwindow.find_window(env, "^%s$" % TITLE)
        time.sleep(0.8)  # placed by the window manager
        opened = xwindow.geometry(env, window)
        if step:
            step(window)
        xwindow.close_window(display, window)
        return opened, xwindow.finish(program, "run")
    finally:
        xwindow.stop(program)


def place(display, folder):
    env = xwindow.environment(display, folder)
    moved = {}

    def move(window):
        xwindow.xdo(env, "windowmove", "--sync", str(window), "300", "200")
        time.sleep(0.5)
        moved["at"] = xwindow.geometry(env, window)

    first, _ = run_once(env, display, folder, move)
    # Centred the first time.
    common.check(abs(first[0] + first[2] // 2 - 640) <= 40 and abs(first[1] + first[3] // 2 - 512) <= 60,
                 "the first window is not centred: %r" % (first,))
    seen = [run_once(env, display, folder)[0] for _ in range(3)]
    common.check(all(s[:2] == moved["at"][:2] for s in seen),
                 "the window does not open where it was left: left at %r, opened at %r" % (moved["at"], seen))

    # Full screen and back: the same place, and that is what Exit keeps.
    def full_and_back(window):
        xwindow.xdo(env, "windowfocus", "--sync", str(window))
        time.sleep(0.3)
        before = xwindow.geometry(env, window)
        xwindow.press_keys(display, [(LEFT_ALT, True), (ENTER, True), (ENTER, False), (LEFT_ALT, False)])
        time.sleep(1)
        common.check(xwindow.geometry(env, window)[2] == 1280, "Alt+Enter did not go full screen")
        xwindow.press_keys(display, [(ESCAPE, True), (ESCAPE, False)])
        time.sleep(1)
        after = xwindow.geometry(env, window)
        common.check(after[:2] == before[:2], "back from full screen at %r, not %r" % (after, before))

    run_once(env, display, folder, full_and_back)
    again, _ = run_once(env, display, folder)
    common.check(again[:2] == moved["at"][:2], "after full screen the next start opens at %r" % (again,))

    # A saved place above the screen's top is not used: the window opens centred.
    lines = [l for l in ini(folder) if not l.startswith(("WindowX", "WindowY"))]
    with open(os.path.join(folder, "Emulator.ini"), "w") as f:
        f.write("\n".join(lines + ["WindowX=-1", "WindowY=-22"]) + "\n")
    off, _ = run_once(env, display, folder)
    common.check(off[1] > 20 and abs(off[0] + off[2] // 2 - 640) <= 40, "an off-screen place was used: %r" % (off,))


def ctrl_digit(display, folder):
    """Left Ctrl down, 6 down, Ctrl up, 6 up: slot 6, no coin; then F11 twice saves slot 6."""
    env = xwindow.environment(display, folder)

    def keys(window):
        xwindow.xdo(env, "windowfocus", "--sync", str(window))
        time.sleep(0.3)
        xwindow.press_keys(display, [(LEFT_CTRL, True), (KEY_6, True), (LEFT_CTRL, False), (KEY_6, False),
                                     (F11, True), (F11, False), (F11, True), (F11, False)])
        time.sleep(0.5)

    run_once(env, display, folder, keys)
    state = os.path.join(folder, "STATES", "velkorbios6.sta")
    common.check(os.path.isfile(state), "Left Ctrl+6 did not select slot 6: %r" % os.listdir(os.path.join(folder, "STATES")))
    with zipfile.ZipFile(state) as z:
        ram = z.read("RAM")
    common.check(common.word(ram, COINS_2) == 0, "the 6 inserted a coin for player 2")
    common.check(common.word(ram, PRESSES) == 0, "the 6 pressed a control")


def missing_files(display, folder):
    """Recent Romsets > Crystal of the Kings, whose files are nowhere, while the demo runs: the
    question is answered yes, the load is given up with its box, and the demo plays on."""
    with open(os.path.join(folder, "Emulator.ini"), "w") as f:
        f.write("[Emulator]\nRecent1=crysking\n")
    env = xwindow.environment(display, folder)
    program = xwindow.start(env, folder, "velkorbios")
    try:
        window = xwindow.find_window(env, "^%s$" % TITLE)
        time.sleep(0.5)
        xwindow.xdo(env, "windowfocus", "--sync", str(window))
        # Emulator > Recent Romsets > its second item (the demo, loaded last, is the first), by
        # the keys of the open menu.
        xwindow.xdo(env, "mousemove", "--window", str(window), "20", "10", "click", "1")
        time.sleep(0.4)
        for key in ("Down", "Down", "Right", "Down", "Return"):
            xwindow.xdo(env, "key", key)
            time.sleep(0.3)
        question = xwindow.find_window(env, "^Load Rom$")
        xwindow.xdo(env, "windowfocus", "--sync", str(question))
        xwindow.xdo(env, "key", "alt+y")
        box = xwindow.find_window(env, "^Unable to load$")
        xwindow.xdo(env, "windowfocus", "--sync", str(box))
        xwindow.xdo(env, "key", "Return")
        time.sleep(0.5)
        common.check(xwindow.window_title(env, window) == TITLE, "the demo was unloaded: %r" % xwindow.window_title(env, window))
        xwindow.close_window(display, window)
        err = xwindow.finish(program, "missing files")
    finally:
        xwindow.stop(program)
    common.check("Unable to load. FileName: bcsv0004f01.u1" in err, "the missing files are not said: %r" % err)
    nvram = os.path.join(folder, "NVDATA", "velkorbios.DAT")
    common.check(os.path.isfile(nvram), "the demo did not run on to its exit")


def two_programs(display, folder):
    """A second program in the folder says so; each writes back only what it changed."""
    with open(os.path.join(folder, "Emulator.ini"), "w") as f:
        f.write("[Emulator]\nWindowScale=1\nFilter=crt\nWindowX=100\nWindowY=120\n")
    env = xwindow.environment(display, folder)
    first = xwindow.start(env, folder, "velkorbios")
    try:
        window = xwindow.find_window(env, "^%s$" % TITLE)
        time.sleep(0.8)
        second = xwindow.start(env, folder, "velkorbios")
        try:
            time.sleep(1.5)
            windows = xwindow.xdo(env, "search", "--onlyvisible", "--name", "^%s$" % TITLE).stdout.split()
            other = int([w for w in windows if int(w) != window][0])
            xwindow.xdo(env, "windowmove", "--sync", str(other), "500", "400")
            time.sleep(0.5)
            moved = xwindow.geometry(env, other)
            xwindow.close_window(display, other)
            err = xwindow.finish(second, "second program")
        finally:
            xwindow.stop(second)
        xwindow.close_window(display, window)
        xwindow.finish(first, "first program")
    finally:
        xwindow.stop(first)
    common.check("Another velkor uses this folder" in err, "the second program did not say so: %r" % err)
    lines = ini(folder)
    # The second was moved to 500,400 (as the window manager places a window moved there).
    common.check("WindowX=500" in lines and "WindowY=400" in lines,
                 "the first program, which did not move, wrote its place over the second's (%r): %r" % (moved, lines))
    common.check("Filter=crt" in lines and "WindowScale=1" in lines, "settings nobody changed were rewritten: %r" % lines)


def main():
    lacking = xwindow.missing() or (None if shutil.which("openbox") else "openbox")
    if lacking:
        print("SKIPPED: %s missing" % lacking)
        return 0
    with xwindow.server() as display, xwindow.window_manager(display):
        for test in (place, ctrl_digit, missing_files, two_programs):
            folder = tempfile.mkdtemp(prefix="velkor_wm_e2e_")
            try:
                test(display, folder)
            finally:
                shutil.rmtree(folder, ignore_errors=True)
    print("window manager end-to-end: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
