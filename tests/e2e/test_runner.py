"""velkor-run against velkor --headless --unthrottled: given the same arguments in the same
kind of folder they write the same files, byte for byte, print the same console lines and end
with the same status; velkor-run adds one line of speed on standard output."""
import atexit
import os
import re
import shutil
import subprocess
import tempfile

from common import build_dir, check, error_lines, fixed_clock, fixed_clock_env, run

ROM_DIR = os.path.join(build_dir(), "demo-roms")
RUNNER = os.path.join(build_dir(), "velkor-run")
# Both programs see one fixed moment.
check(os.access(RUNNER, os.X_OK) and os.path.isfile(fixed_clock()),
      "velkor-run and the fixed clock are built")
FIXED = fixed_clock_env()


def folder():
    d = tempfile.mkdtemp(prefix="velkor-runner-")
    atexit.register(shutil.rmtree, d, True)
    with open(os.path.join(d, "Emulator.ini"), "w") as f:
        # Fixed frame skip 0: every frame is drawn, however fast either program runs.
        f.write("[Renderer]\nFrameskip=0\n")
    with open(os.path.join(d, "keys.txt"), "w") as f:
        # A coin, button 1 held for a while, a state slot chosen and saved with F11 twice.
        f.write("40 6 down\n44 6 up\n100 0x2c down\n160 0x2c up\n"
                "200 0x1d down\n201 4 down\n202 4 up\n203 0x1d up\n210 0x57 down\n211 0x57 up\n"
                "220 0x57 down\n221 0x57 up\n")
    return d


def runner(args, cwd, env_extra=None):
    env = dict(os.environ)
    env.update(env_extra or {})
    return subprocess.run([RUNNER] + args, cwd=cwd, capture_output=True, text=True, timeout=300, env=env)


def files(d):
    found = {}
    for root, _, names in os.walk(d):
        for name in names:
            path = os.path.join(root, name)
            found[os.path.relpath(path, d)] = open(path, "rb").read()
    return found


SPEED = re.compile(r"^velkor-run: (\d+) frames in \d+\.\d{3} s, \d+\.\d frames/s, \d+\.\d{2} x real time$")

args = ["--frames", "300", "--screenshot", "shot.png", "--record-audio", "sound.wav", "--exit-save-slot", "5",
        "--input", "keys.txt", "--rom-dir", ROM_DIR, "velkorbios"]
a, b = folder(), folder()
ra = run(["--headless", "--unthrottled"] + args, a, env_extra=FIXED)
rb = runner(args, b, env_extra=FIXED)
check(ra.returncode == 0 and rb.returncode == 0, f"status {ra.returncode} and {rb.returncode}: {rb.stderr!r}")
fa, fb = files(a), files(b)
expected = {"shot.png", "sound.wav", "keys.txt", "Emulator.ini", os.path.join("NVDATA", "velkorbios.DAT")} | {
    os.path.join("STATES", "velkorbios%d.%s" % (slot, kind)) for slot in (3, 5) for kind in ("sta", "png")}
check(set(fa) == expected, f"velkor wrote {sorted(fa)}")
check(set(fb) == set(fa), f"velkor-run wrote {sorted(fb)}, velkor {sorted(fa)}")
for name in sorted(fa):
    check(fa[name] == fb[name], f"{name} differs ({len(fa[name])} and {len(fb[name])} bytes)")
check(len(fa["sound.wav"]) == 44 + 300 * 744 * 4, f"300 frames of 744 samples: {len(fa['sound.wav'])} bytes")
check(error_lines(ra) == error_lines(rb) == [], f"console lines {ra.stderr!r} and {rb.stderr!r}")
lines = rb.stdout.splitlines()
check(len(lines) == 1 and SPEED.match(lines[0]) and SPEED.match(lines[0]).group(1) == "300",
      f"speed line {rb.stdout!r}")
check(ra.stdout == "", f"velkor printed {ra.stdout!r}")

# The same continued from the saved state in a second run of each folder.
more = ["--load-slot", "5", "--frames", "30", "--screenshot", "again.png", "--rom-dir", ROM_DIR, "velkorbios"]
ra = run(["--headless"] + more, a, env_extra=FIXED)
rb = runner(more, b, env_extra=FIXED)
check(ra.returncode == rb.returncode == 0, f"continued: status {ra.returncode} and {rb.returncode}")
fa, fb = files(a), files(b)
check(set(fa) == set(fb) and all(fa[n] == fb[n] for n in fa), "the continued runs wrote the same files")

# Failures: the same console lines and statuses.
for case in (["--frames", "5", "nosuchset"], ["--frames", "3"], ["--input", "absent.txt", "velkorbios"],
             ["--frames", "0"], ["--bogus"]):
    a, b = folder(), folder()
    ra, rb = run(["--headless"] + case, a), runner(case, b)
    check(ra.returncode == rb.returncode, f"{case}: status {ra.returncode} and {rb.returncode}")
    la = [line.replace("velkor:", "PROGRAM:").replace("usage: velkor ", "usage: PROGRAM ") for line in error_lines(ra)]
    lb = [line.replace("velkor-run:", "PROGRAM:").replace("usage: velkor-run ", "usage: PROGRAM ")
          for line in error_lines(rb)]
    check(la == lb, f"{case}: console lines {la} and {lb}")
    check(files(a) == files(b), f"{case}: files written")
# The speed line into a pipe nobody reads any more: a line on standard error, the run's
# writes and status as they are.
a = folder()
closed_read, write_end = os.pipe()
os.close(closed_read)
r = subprocess.run([RUNNER, "--rom-dir", ROM_DIR, "--frames", "3", "velkorbios"], cwd=a, stdout=write_end,
                   stderr=subprocess.PIPE, text=True, timeout=300)
os.close(write_end)
check(r.returncode == 0 and error_lines(r) == ["Unable to write the speed line: Broken pipe"],
      f"speed line into a closed pipe: status {r.returncode}, {r.stderr!r}")
check(os.path.isfile(os.path.join(a, "NVDATA", "velkorbios.DAT")), "speed line into a closed pipe: no NVRAM")
check(runner(["--version"], b).stdout == "velkor-run 1.2\n", "--version")
check(runner(["--help"], b).stdout.startswith("usage: velkor-run [options] [ROMSET]"), "--help")
print("runner: ok")
