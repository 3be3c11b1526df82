"""The command line and the settings file, seen from outside."""
import os
import shutil
import subprocess
import tempfile

from common import build_dir, check, error_lines, make_bios, png_rows, program, run

DEMO_ROM = open(os.path.join(build_dir(), "demo-roms", "velkorbios", "mx27l1000.u14"), "rb").read()
MISSING_BIOS = ["Unable to load. FileName: mx27l1000.u14 Size: 131072 CRC: BEFF39A9",
                "There are missing files. Load aborted"]
# A BIOS that draws nothing: its picture is one colour where the demo's has many.
IDLE_BIOS = ".org 0\n.word start\n.org 0x400\nstart:\n    bra start\n"


def put_bios(folder, data):
    os.makedirs(os.path.join(folder, "velkorbios"), exist_ok=True)
    with open(os.path.join(folder, "velkorbios", "mx27l1000.u14"), "wb") as f:
        f.write(data)


def colours(d, args):
    """The number of colours in the picture at exit of a 5-frame run of velkorbios."""
    r = run(["--headless", "--frames", "5", "--screenshot", "s.png"] + args, d)
    check(r.returncode == 0 and error_lines(r) == [], f"{args}: status {r.returncode}, {r.stderr!r}")
    return len({p for row in png_rows(os.path.join(d, "s.png")) for p in row})

with tempfile.TemporaryDirectory() as d:
    r = run(["--headless", "--frames", "5", "nosuchset"], d)
    check(r.returncode == 1, f"unknown romset: status {r.returncode}")
    check(error_lines(r) == ["Unable to find driver for nosuchset"], f"unknown romset: {r.stderr!r}")
    check(os.path.isdir(os.path.join(d, "NVDATA")), "NVDATA is created at start")

    r = run(["--bogus"], d)
    check(r.returncode == 2, f"--bogus: status {r.returncode}")
    lines = error_lines(r)
    check(len(lines) > 1 and "--bogus" in lines[0] and lines[1].startswith("usage:"),
          f"--bogus: {r.stderr!r}")
    for args in (["--frames", "x"], ["--load-slot", "12"], ["--frames"], ["a", "b"]):
        r = run(args, d)
        check(r.returncode == 2, f"{args}: status {r.returncode}")

    r = run(["--help"], d)
    check(r.returncode == 0 and "usage:" in r.stdout, "--help")
    r = run(["--version"], d)
    check(r.returncode == 0 and r.stdout.strip(), "--version")

    # With a frame count and nothing named, the program does not wait for the user.
    r = run(["--headless", "--frames", "3"], d)
    check(r.returncode == 1, f"no romset: status {r.returncode}")

with tempfile.TemporaryDirectory() as d:
    # Settings are read at start and written back at exit, keeping the other lines.
    ini = os.path.join(d, "Emulator.ini")
    with open(ini, "w") as f:
        f.write("; my comment\n[Renderer]\nFullMode=2\nSound=0\nFrameskip=4\nOther=keep\n"
                "[RomDirs]\nDir1=elsewhere\n")
    r = run(["--headless", "--frames", "2", "nosuchset"], d)
    text = open(ini).read()
    check(text == "; my comment\n[Renderer]\nFullMode=2\nSound=0\nFrameskip=4\nOther=keep\n"
                  "[RomDirs]\nDir1=elsewhere\n", f"settings rewritten: {text!r}")

with tempfile.TemporaryDirectory() as d:
    run(["--headless", "--frames", "2", "nosuchset"], d)
    text = open(os.path.join(d, "Emulator.ini")).read()
    check("[Renderer]" in text and "FullMode=-1" in text and "Sound=1" in text and "Frameskip=-1" in text,
          f"defaults written: {text!r}")

with tempfile.TemporaryDirectory() as d:
    # --rom-dir: one more ROM folder, relative to the current folder like the DirN values.
    put_bios(os.path.join(d, "extra"), DEMO_ROM)
    for args, expected in ((["velkorbios"], (1, MISSING_BIOS)),
                           (["--rom-dir", "extra", "velkorbios"], (0, [])),
                           (["--rom-dir=" + os.path.join(d, "extra"), "velkorbios"], (0, []))):
        r = run(["--headless", "--frames", "2"] + args, d)
        check((r.returncode, error_lines(r)) == expected, f"{args}: status {r.returncode}, {r.stderr!r}")

    # It comes after ROMS and Dir1..Dir9: a BIOS there wins over the demo in the --rom-dir folder.
    with open(os.path.join(d, "Emulator.ini"), "w") as f:
        f.write("[Renderer]\nFrameskip=0\n")
    demo_colours = colours(d, ["--rom-dir", "extra", "velkorbios"])
    check(demo_colours > 20, f"the demo's picture has {demo_colours} colours")
    make_bios(d, IDLE_BIOS)  # ROMS/velkorbios
    check(colours(d, ["--rom-dir", "extra", "velkorbios"]) <= 2, "the demo was found before ROMS")
    shutil.move(os.path.join(d, "ROMS"), os.path.join(d, "mine"))
    with open(os.path.join(d, "Emulator.ini"), "a") as f:
        f.write("[RomDirs]\nDir9=mine\n")
    check(colours(d, ["--rom-dir", "extra", "velkorbios"]) <= 2, "the demo was found before Dir9")
    os.remove(os.path.join(d, "Emulator.ini"))

    # --default-romset: started when no romset is named; a named one wins.
    for args, expected in ((["--default-romset", "velkorbios"], (0, [])),
                           (["--default-romset", "velkorbios", "nosuchset"],
                            (1, ["Unable to find driver for nosuchset"])),
                           (["--default-romset=nosuchset", "velkorbios"], (0, []))):
        r = run(["--headless", "--frames", "2", "--rom-dir", "extra"] + args, d)
        check((r.returncode, error_lines(r)) == expected, f"{args}: status {r.returncode}, {r.stderr!r}")

    # A bad use of either: a line naming the option, the usage, status 2.
    for args in (["--rom-dir"], ["--rom-dir="], ["--rom-dir", ""], ["--default-romset"],
                 ["--default-romset="], ["--default-romset", ""]):
        r = run(["--headless", "--frames", "2"] + args, d)
        lines = error_lines(r)
        check(r.returncode == 2 and len(lines) > 1 and args[0].split("=")[0] in lines[0] and
              lines[1].startswith("usage:"), f"{args}: status {r.returncode}, {r.stderr!r}")

with tempfile.TemporaryDirectory() as d:
    # With --help or --version nothing starts, whatever the default romset.
    for info in ("--help", "--version"):
        r = run(["--default-romset", "velkorbios", info], d)
        check(r.returncode == 0 and r.stdout.strip() and error_lines(r) == [] and os.listdir(d) == [],
              f"{info} with a default romset: status {r.returncode}, {os.listdir(d)}, {r.stderr!r}")
    usage = run(["--help"], d).stdout
    check("--rom-dir DIR" in usage and "--default-romset NAME" in usage, f"usage: {usage!r}")

# Where no window can be opened (no display, or one that does not answer) velkor says in one
# line what to do, and ends with status 1 instead of Qt's abort.
with tempfile.TemporaryDirectory() as d:
    for display, named in ((None, "DISPLAY is not set"), (":97", "DISPLAY=:97")):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        if display:
            env["DISPLAY"] = display
        r = subprocess.run([program(), "--frames", "2", "velkorbios"], cwd=d, env=env, capture_output=True,
                           text=True, timeout=60)
        lines = error_lines(r)
        check(r.returncode == 1 and len(lines) == 1 and named in lines[0] and "velkor-run" in lines[0] and
              "--headless" in lines[0], f"display {display}: status {r.returncode}, {r.stderr!r}")

print("command line: ok")
