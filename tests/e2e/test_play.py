#!/usr/bin/env python3
"""The play features through --input and the headless program: fast-forward held on Tab runs
faster than real time with the sound card hearing silence, rewind held on Backquote plays on
exactly as the straight run from where it landed, F12 writes what --screenshot writes, F11
twice writes the slot's picture beside its state, and the volume leaves the recording alone.

Usage: test_play.py <velkor binary> <build dir>
"""
import atexit
import os
import shutil
import struct
import subprocess
import tempfile
import time

from common import build_dir, check, fixed_clock_env, run

ROM_DIR = os.path.join(build_dir(), "demo-roms")
RUNNER = os.path.join(build_dir(), "velkor-run")
FIXED = fixed_clock_env()
FRAME_BYTES = 744 * 4  # one mixed frame in the WAV: 744 stereo samples
TAB, GRAVE, F11, F12 = 0x0F, 0x29, 0x57, 0x58


def folder(settings="[Renderer]\nFrameskip=0\n"):
    d = tempfile.mkdtemp(prefix="velkor-play-")
    atexit.register(shutil.rmtree, d, True)
    with open(os.path.join(d, "Emulator.ini"), "w") as f:
        f.write(settings)
    return d


def runner(d, *args, script=None):
    if script is not None:
        with open(os.path.join(d, "keys.txt"), "w") as f:
            f.write(script)
        args = ("--input", "keys.txt") + args
    env = dict(os.environ, **FIXED)
    shutil.rmtree(os.path.join(d, "NVDATA"), ignore_errors=True)  # the demo counts its starts there
    result = subprocess.run([RUNNER, "--rom-dir", ROM_DIR] + list(args) + ["velkorbios"], cwd=d,
                            capture_output=True, text=True, timeout=300, env=env)
    check(result.returncode == 0, "velkor-run %r: status %d, %r" % (args, result.returncode, result.stderr))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def wav_frames(path):
    data = read(path)[44:]
    return [data[i:i + FRAME_BYTES] for i in range(0, len(data), FRAME_BYTES)]


def test_rewind_plays_on_as_the_straight_run():
    # A headless run keeps a rewind history only when the settings ask for one.
    d = folder("[Renderer]\nFrameskip=0\n[Emulator]\nRewind=1\n")
    runner(d, "--frames", "400", "--record-audio", "straight.wav")
    straight = wav_frames(os.path.join(d, "straight.wav"))
    # Backquote held through iterations 200 to 259; 140 more after it.
    runner(d, "--frames", "400", "--record-audio", "rewound.wav", "--screenshot", "rewound.png",
           script="200 %#x down\n260 %#x up\n" % (GRAVE, GRAVE))
    rewound = wav_frames(os.path.join(d, "rewound.wav"))
    check(rewound[:199] == straight[:199], "the frames before the rewind differ")
    # Rewinding mixes nothing: what follows is the straight run from the frame it landed on.
    played_on = rewound[199:]
    landed = [f for f in range(0, 199) if straight[f:f + len(played_on)] == played_on]
    check(len(landed) == 1 and 199 - 60 - 8 <= landed[0] <= 199 - 60,
          "after the rewind: no single frame of the straight run to play on from (%r)" % landed[:5])
    # 140 frames after the one it landed on: the straight run's picture of that frame.
    frame = landed[0] + 140 + 1
    runner(d, "--frames", str(frame), "--screenshot", "straight.png")
    check(read(os.path.join(d, "rewound.png")) == read(os.path.join(d, "straight.png")),
          "the picture after the rewind is not the straight run's of frame %d" % frame)


def test_a_headless_run_rewinds_only_when_the_settings_say_so():
    d = folder()
    runner(d, "--frames", "300", "--record-audio", "straight.wav")
    runner(d, "--frames", "300", "--record-audio", "held.wav", script="200 %#x down\n260 %#x up\n" % (GRAVE, GRAVE))
    check(read(os.path.join(d, "held.wav")) == read(os.path.join(d, "straight.wav")),
          "a headless run without Rewind=1 went back in time")


def test_f12_and_f11_write_the_picture_on_screen():
    d = folder()
    # F12 in the update after frame 100, the last; F11 twice saves slot 1 after frame 60.
    runner(d, "--frames", "100", "--screenshot", "exit.png",
           script="101 %#x down\n" % F12)
    shot = os.path.join(d, "SCREENSHOTS", "velkorbios-20231114-221320.png")
    check(os.path.isfile(shot), "no screenshot: %r" % os.listdir(d))
    check(read(shot) == read(os.path.join(d, "exit.png")), "F12 wrote another picture than --screenshot")

    runner(d, "--frames", "60", "--screenshot", "at60.png")
    runner(d, "--frames", "70", script="58 %#x down\n59 %#x up\n61 %#x down\n" % (F11, F11, F11))
    picture = os.path.join(d, "STATES", "velkorbios1.png")
    check(os.path.isfile(os.path.join(d, "STATES", "velkorbios1.sta")) and os.path.isfile(picture),
          "F11 twice: %r" % os.listdir(os.path.join(d, "STATES")))
    check(read(picture) == read(os.path.join(d, "at60.png")), "the slot's picture is not the screen it saved")


def test_volume_leaves_the_recording_alone():
    loud, quiet = folder(), folder("[Renderer]\nFrameskip=0\n[Emulator]\nVolume=0\n")
    for d in (loud, quiet):
        result = run(["--headless", "--unthrottled", "--frames", "120", "--record-audio", "mix.wav",
                      "--rom-dir", ROM_DIR, "velkorbios"], d, env_extra=FIXED)
        check(result.returncode == 0, "volume run: status %d, %r" % (result.returncode, result.stderr))
    mix = read(os.path.join(loud, "mix.wav"))
    check(mix == read(os.path.join(quiet, "mix.wav")) and any(mix[44:]), "the volume changed the recording")
    check("Volume=0" in open(os.path.join(quiet, "Emulator.ini")).read(), "the volume setting was lost")


def samples(path):
    data = read(path)
    return struct.unpack("<%dh" % (len(data) // 2), data[:len(data) // 2 * 2])


def test_fast_forward_runs_faster_than_real_time_and_plays_silence():
    """The headless program paced by SDL's disk driver, which writes what it plays to a file."""
    d = folder()
    frames, held_from = 900, 300
    env = {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": os.path.join(d, "played.raw")}
    with open(os.path.join(d, "keys.txt"), "w") as f:
        f.write("%d %#x down\n" % (held_from, TAB))
    start = time.monotonic()
    result = run(["--frames", str(frames), "--input", "keys.txt", "--record-audio", "mix.wav",
                  "--rom-dir", ROM_DIR, "velkorbios"], d, env_extra=env)
    seconds = time.monotonic() - start
    check(result.returncode == 0, "fast run: status %d, %r" % (result.returncode, result.stderr))
    # Measured on the card's clock, which paces the frames before Tab: 300 frames at real
    # speed, then 600 in clearly less time than real speed takes.
    played = samples(os.path.join(d, "played.raw"))
    card_frames = len(played) / 2 / 744
    check(card_frames < held_from + 0.75 * (frames - held_from) + 30,
          "the card played %.0f frames' worth while 900 ran with Tab held from 300 (%.1f s)" % (card_frames, seconds))
    # On the wall clock: no faster than the 4x limit allows.
    check(seconds > held_from / 59.27 + 0.8 * (frames - held_from) / (4 * 60), "faster than the 4x limit: %.1f s" % seconds)
    # What the card played: the tune before Tab; while Tab was held (its last half second,
    # well after the five frames the streams hold), nothing.
    rate = 44100 * 2
    check(any(played[rate:4 * rate]), "the card played nothing before Tab")
    check(len(played) > (held_from * 744 + 0.7 * 44100) * 2 and not any(played[-rate // 2:]),
          "the card played sound while Tab was held")
    check(len(wav_frames(os.path.join(d, "mix.wav"))) == frames, "frames missing from the recording")


for test in (test_rewind_plays_on_as_the_straight_run, test_a_headless_run_rewinds_only_when_the_settings_say_so,
             test_f12_and_f11_write_the_picture_on_screen,
             test_volume_leaves_the_recording_alone, test_fast_forward_runs_faster_than_real_time_and_plays_silence):
    test()
print("ok")
