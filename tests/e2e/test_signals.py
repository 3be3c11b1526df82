#!/usr/bin/env python3
"""Leaving when asked from outside: SIGTERM, SIGINT and SIGHUP to velkor-run, to velkor --headless
and to the window (under Xvfb, also while a dialog is open), and the window destroyed by another
program, all leave as closing the window does (NVRAM, the exit state, the screenshot, the
settings; velkor-run's speed line), then exit with 128 + the signal (0 for the destroyed
window). A second signal during that exit ends the program at once.

Usage: test_signals.py <velkor binary> <build dir>
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402
import xwindow  # noqa: E402

RUNNER = os.path.join(common.build_dir(), "velkor-run")
DEMO_ROMS = os.path.join(common.build_dir(), "demo-roms")
FRAME_BYTES = 744 * 4
EXIT_FILES = ["NVDATA/velkorbios.DAT", "STATES/velkorbios2.sta", "shot.png", "Emulator.ini"]


def start(command, folder, env=None):
    """A long run of the demo with every exit write asked for, recording its sound."""
    env = dict(env or os.environ, SDL_AUDIODRIVER="dummy")
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    env.setdefault("XDG_RUNTIME_DIR", folder)
    return subprocess.Popen(command + ["--rom-dir", DEMO_ROMS, "--frames", "1000000", "--exit-save-slot", "2",
                                       "--screenshot", "shot.png", "--record-audio", "rec.wav", "velkorbios"],
                            cwd=folder, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def wait_for_frames(program, folder, frames=10):
    """Until the recording holds that many frames: the run is under way."""
    path = os.path.join(folder, "rec.wav")
    deadline = time.time() + 120
    while time.time() < deadline and program.poll() is None:
        if os.path.exists(path) and os.path.getsize(path) >= 44 + frames * FRAME_BYTES:
            return
        time.sleep(0.05)
    common.check(False, "the run did not get under way (status %r)" % program.poll())


def finish(program, what):
    try:
        out, err = program.communicate(timeout=120)
    except subprocess.TimeoutExpired:
        program.kill()
        program.communicate()
        common.check(False, "%s: the program did not leave" % what)
    return program.returncode, out, err


def check_left_in_order(folder, what):
    for name in EXIT_FILES:
        common.check(os.path.isfile(os.path.join(folder, name)), "%s: no %s at exit" % (what, name))
    common.check(open(os.path.join(folder, "shot.png"), "rb").read(8) == b"\x89PNG\r\n\x1a\n",
                 "%s: the screenshot is no PNG" % what)
    wav = open(os.path.join(folder, "rec.wav"), "rb").read()
    common.check(common.word(wav, 40) == len(wav) - 44, "%s: the recording's header does not match its data" % what)


def headless_signals():
    for name, command in (("velkor-run", [RUNNER]), ("velkor --headless", [common.program(), "--headless"])):
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            what = "%s, %s" % (name, number.name)
            folder = tempfile.mkdtemp(prefix="velkor_signals_")
            try:
                program = start(command, folder)
                wait_for_frames(program, folder)
                program.send_signal(number)
                status, out, err = finish(program, what)
                common.check(status == 128 + number, "%s: status %d (%s)" % (what, status, err))
                check_left_in_order(folder, what)
                if command == [RUNNER]:
                    common.check(out.startswith("velkor-run: ") and " frames in " in out,
                                 "%s: no speed line: %r" % (what, out))
            finally:
                shutil.rmtree(folder, ignore_errors=True)


def second_signal_ends_at_once():
    # Both arrive while the program is stopped: the first handled asks for the orderly exit, the
    # second ends the program before any of it is written, with its own status.
    for name, command in (("velkor-run", [RUNNER]), ("velkor --headless", [common.program(), "--headless"])):
        folder = tempfile.mkdtemp(prefix="velkor_signals_twice_")
        try:
            program = start(command, folder)
            wait_for_frames(program, folder)
            program.send_signal(signal.SIGSTOP)
            program.send_signal(signal.SIGINT)
            program.send_signal(signal.SIGTERM)
            program.send_signal(signal.SIGCONT)
            status, _, err = finish(program, name + ", two signals")
            # Linux hands pending signals over lowest number first: SIGINT, then SIGTERM.
            common.check(status == 128 + signal.SIGTERM, "%s, two signals: status %d (%s)" % (name, status, err))
            for left in ("NVDATA/velkorbios.DAT", "STATES/velkorbios2.sta", "shot.png"):
                common.check(not os.path.exists(os.path.join(folder, left)),
                             "%s, two signals: %s was written after the second" % (name, left))
        finally:
            shutil.rmtree(folder, ignore_errors=True)


def open_options(env, window):
    """Emulator > Options... (the item above Exit)."""
    xwindow.choose_from_emulator_menu(env, window, 1)
    xwindow.find_window(env, "^Options$")


def window_cases():
    """(what, action on the window, expected status)."""
    def sigterm(env, program, window):
        program.send_signal(signal.SIGTERM)

    def sigint_in_dialog(env, program, window):
        open_options(env, window)
        program.send_signal(signal.SIGINT)

    def destroyed(env, program, window):
        common.check(xwindow.xdo(env, "windowclose", str(window)).returncode == 0, "xdotool windowclose failed")

    return (("window, SIGTERM", sigterm, 128 + signal.SIGTERM),
            ("window, SIGINT with the Options dialog open", sigint_in_dialog, 128 + signal.SIGINT),
            ("window destroyed from outside", destroyed, 0))


def window_signals():
    lacking = xwindow.missing()
    if lacking:
        print("window cases SKIPPED: %s missing" % lacking)
        return
    with xwindow.server() as display:
        for what, action, expected in window_cases():
            folder = tempfile.mkdtemp(prefix="velkor_signals_window_")
            try:
                env = xwindow.environment(display, folder)
                program = start([common.program()], folder, env)
                window = xwindow.find_window(env, "^Velkor System Bios$")
                wait_for_frames(program, folder)
                action(env, program, window)
                status, _, err = finish(program, what)
                common.check(status == expected, "%s: status %d (%s)" % (what, status, err))
                check_left_in_order(folder, what)
                ini = open(os.path.join(folder, "Emulator.ini")).read().splitlines()
                common.check("[Emulator]" in ini and "Recent1=velkorbios" in ini,
                             "%s: the window's settings were not written: %r" % (what, ini))
            finally:
                shutil.rmtree(folder, ignore_errors=True)


headless_signals()
second_signal_ends_at_once()
window_signals()
print("signals: ok")
