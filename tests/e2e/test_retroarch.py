"""The libretro core in RetroArch, unattended: no X server (null video), settings in a config
file of the test's own, a bounded number of frames, the board's clock held fixed. The picture
at the end of --max-frames is what velkor-run --screenshot writes after as many frames; the
.srm written at exit is the demo's SRAM and is read back by the next run; RetroArch's save
states and run-ahead go through the core's serialization; a game without its files fails with the
missing-file lines in RetroArch's log. Skipped (status 77) only where RetroArch is not
installed."""
import atexit
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

from common import build_dir, check, fixed_clock, png_rows

RETROARCH = shutil.which("retroarch")
if not RETROARCH:
    print("SKIP: retroarch is not installed (scripts/deps.sh installs it)")
    sys.exit(77)

BUILD = build_dir()
CORE_DIR = os.path.join(BUILD, "libretro")
CORE = os.path.join(CORE_DIR, "velkor_libretro.so")
RUNNER = os.path.join(BUILD, "velkor-run")
DEMO_ROMS = os.path.join(BUILD, "demo-roms")
BIOS = os.path.join(DEMO_ROMS, "velkorbios", "mx27l1000.u14")
CLOCK = fixed_clock()
for path in (CORE, os.path.join(CORE_DIR, "velkor_libretro.info"), RUNNER, BIOS, CLOCK):
    check(os.path.isfile(path), f"{path} is built")
FRAMES = 120


def preload():
    """The fixed clock; for a sanitizer build of the core, its runtime first (RetroArch has none)."""
    libraries = subprocess.run(["ldd", CORE], capture_output=True, text=True).stdout.split("\n")
    runtime = [line.split("=>")[1].split()[0] for line in libraries if "libasan.so" in line and "=>" in line]
    return ":".join(runtime + [CLOCK])


ASAN = os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
ENV = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
ENV.update({"LD_PRELOAD": preload(), "TZ": "UTC", "DBUS_FATAL_WARNINGS": "0", "SDL_AUDIODRIVER": "dummy",
            # RetroArch's own allocations are not the core's to answer for.
            "ASAN_OPTIONS": ASAN + ":detect_leaks=0"})


def folder():
    d = tempfile.mkdtemp(prefix="velkor-retroarch-")
    atexit.register(shutil.rmtree, d, True)
    return d


def retroarch(d, content, frames, settings=None):
    """Runs RetroArch in folder d with the core and content (None: no content) for `frames`
    frames; the picture at the end goes to d/shot.png. Returns the completed process."""
    for sub in ("home", "system", "saves", "states", "shots"):
        os.makedirs(os.path.join(d, sub), exist_ok=True)
    config = {
        "video_driver": "null", "audio_driver": "sdl2", "input_driver": "null", "joypad_driver": "null",
        "video_vsync": "false", "audio_sync": "false", "video_gpu_screenshot": "false",
        "video_font_enable": "false", "log_verbosity": "true", "libretro_log_level": "0",
        "system_directory": os.path.join(d, "system"), "savefile_directory": os.path.join(d, "saves"),
        "savestate_directory": os.path.join(d, "states"), "screenshot_directory": os.path.join(d, "shots"),
        # Save states need the core's info file beside it.
        "libretro_directory": CORE_DIR, "libretro_info_path": CORE_DIR, "core_info_cache_enable": "false",
        "config_save_on_exit": "false", "savefiles_in_content_dir": "false",
        "savestate_file_compression": "false",
    }
    config.update(settings or {})
    cfg = os.path.join(d, "retroarch.cfg")
    with open(cfg, "w") as f:
        f.writelines(f'{key} = "{value}"\n' for key, value in config.items())
    args = [RETROARCH, "--config", cfg, "-L", CORE, f"--max-frames={frames}", "--max-frames-ss",
            "--max-frames-ss-path=" + os.path.join(d, "shot.png"), "-v"] + ([content] if content else [])
    env = dict(ENV, HOME=os.path.join(d, "home"))
    return subprocess.run(args, cwd=d, capture_output=True, text=True, timeout=300, env=env)


def velkor_run(frames):
    """velkor-run's picture and SRAM after `frames` frames of the demo in a fresh folder."""
    d = folder()
    with open(os.path.join(d, "Emulator.ini"), "w") as f:
        f.write("[Renderer]\nFrameskip=0\n")
    r = subprocess.run([RUNNER, "--frames", str(frames), "--screenshot", "ref.png", "--rom-dir", DEMO_ROMS,
                        "velkorbios"], cwd=d, capture_output=True, text=True, timeout=300,
                       env=dict(os.environ, LD_PRELOAD=CLOCK, TZ="UTC", ASAN_OPTIONS=ASAN))
    check(r.returncode == 0, f"velkor-run: {r.stderr!r}")
    with zipfile.ZipFile(os.path.join(d, "NVDATA", "velkorbios.DAT")) as z:
        return png_rows(os.path.join(d, "ref.png")), z.read("SRAM")


def log_of(r):
    return r.stdout + r.stderr


def ran(r, what):
    check(r.returncode == 0, f"{what}: status {r.returncode}\n{log_of(r)[-3000:]}")
    # A core that could not be opened leaves RetroArch in its menu, with status 0 all the same.
    check("SET_PIXEL_FORMAT: RGB565" in log_of(r), f"{what}: the core did not run\n{log_of(r)[-3000:]}")


picture, sram = velkor_run(FRAMES)
check(sram[:8] == b"VBOT\x01\x00\x00\x00", f"velkor-run's SRAM starts {sram[:8]!r}")

# The demo from velkorbios.zip, and from the core itself without content.
d = folder()
content = os.path.join(d, "games", "velkorbios.zip")
os.makedirs(os.path.dirname(content))
with zipfile.ZipFile(content, "w", zipfile.ZIP_DEFLATED) as z:
    z.write(BIOS, "mx27l1000.u14")
r = retroarch(d, content, FRAMES, {"savestate_auto_save": "true"})
ran(r, "velkorbios.zip")
check(png_rows(os.path.join(d, "shot.png")) == picture, "velkorbios.zip: the picture is velkor-run's")
srm = os.path.join(d, "saves", "velkorbios.srm")
check(open(srm, "rb").read() == sram, "velkorbios.srm holds the demo's SRAM")

e = folder()
r = retroarch(e, None, FRAMES)
ran(r, "no content")
check(png_rows(os.path.join(e, "shot.png")) == picture, "no content: the picture is velkor-run's")
check(open(os.path.join(e, "saves", "Velkor.srm"), "rb").read() == sram, "Velkor.srm holds the demo's SRAM")

# The .srm is the board's SRAM at the next start: the demo's boot counter goes on.
r = retroarch(d, content, 5)
ran(r, "velkorbios.zip again")
check(open(srm, "rb").read()[:8] == b"VBOT\x02\x00\x00\x00", "the boot counter went on from the .srm")

# RetroArch saved a state through the core at exit: its block of core bytes is the core's.
state = open(os.path.join(d, "states", "velkorbios.state.auto"), "rb").read()
check(state[:8] == b"RASTATE\x01" and state[8:12] == b"MEM " and state[16:20] == b"VLRS",
      f"RetroArch's state file holds the core's state: {state[:24]!r}")

# Run-ahead saves and restores the core's state around every frame; the run still goes exactly
# as velkor-run's does, and the picture shown, which the screenshot takes after the last
# frame's restore, is the one two frames on.
e = folder()
r = retroarch(e, None, 60, {"run_ahead_enabled": "true", "run_ahead_frames": "2",
                            "run_ahead_secondary_instance": "false"})
ran(r, "run-ahead")
check("does not support save states" not in log_of(r), "run-ahead was on")
ahead, _ = velkor_run(62)
check(png_rows(os.path.join(e, "shot.png")) == ahead, "run-ahead: the picture is velkor-run's two frames on")

# A game without its files: the load fails, each missing file in the log.
f = folder()
game = os.path.join(f, "crysking.zip")
with zipfile.ZipFile(game, "w") as z:
    z.writestr("readme.txt", "no game here")
shutil.copy(content, os.path.join(f, "velkorbios.zip"))
r = retroarch(f, game, 10)
check(r.returncode == 1, f"crysking.zip without its files: status {r.returncode}")
log = log_of(r)
for line in ("Unable to load. FileName: bcsv0004f01.u1 Size: 16777216 CRC: 8FEFF120",
             "Unable to load. FileName: bcsv0004f02.u2 Size: 16777216 CRC: E799845",
             "Unable to load. FileName: bcsv0004f03.u3 Size: 16777216 CRC: 659E2D17",
             "There are missing files. Load aborted"):
    check("[libretro ERROR] " + line in log, f"{line!r} in RetroArch's log:\n{log[-3000:]}")
check("FileName: mx27l1000.u14" not in log, "the BIOS came from velkorbios.zip beside the game")
check("SET_MESSAGE: There are missing files. Load aborted" in log, "the failure is on screen")
print("retroarch: ok")
