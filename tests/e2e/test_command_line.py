"""The command line and the settings file, seen from outside."""
import os
import tempfile

from common import check, error_lines, run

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
    check("[Renderer]" in text and "FullMode=0" in text and "Sound=1" in text and "Frameskip=-1" in text,
          f"defaults written: {text!r}")

print("command line: ok")
