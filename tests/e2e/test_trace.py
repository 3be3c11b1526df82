"""--trace FILE: velkor-run and velkor write one line per executed instruction of the run's
frames, with a line at each frame's start and the instructions' loads and stores, the same
lines for the same run; --trace-frames keeps to some frames; the standard output (a pipe or a
file) takes a trace beside the program's own lines; a file that cannot be written has a line:
a FIFO that nothing reads is refused at once, and a pipe whose reader goes away ends the trace,
not the run, which leaves in order with status 1."""
import os
import re
import select
import shutil
import subprocess
import tempfile

from common import build_dir, check, error_lines, make_bios, run

# Counts down, then waits like a game: the sixteenth poll of a frame stops the processor for
# the rest of the frame (no interrupt is enabled that would let it go on).
BIOS = r"""
    .include "hw.inc"           ; the board's register names (written by the build)
    .org 0
    .word start
    .org 0x400
start:
    movi r1, 2
loop:
    subi r1, r1, 1
    bne loop
wait:
    ldhu r0, [VREG_PENDING]
    bra wait
"""

RUNNER = os.path.join(build_dir(), "velkor-run")
ACCESSES = r"( (load|store) [0-9a-f]{8}=([0-9a-f]{2}|[0-9a-f]{4}|[0-9a-f]{8}))*"
LINE = re.compile(r"^[0-9a-f]{8} [0-9a-f]{4}  \S.*$|^-------- ----  interrupt 0x[0-9a-f]{2,} +pc=[0-9a-f]{8} "
                  r"sr=[0-9a-f]{8} sp=[0-9a-f]{8}" + ACCESSES + "$|^frame [1-9][0-9]*$")
SPEED = re.compile(r"^velkor-run: 2 frames in .*x real time$")


def folder():
    d = tempfile.mkdtemp(prefix="velkor-trace-")
    make_bios(d, BIOS)
    return d


def runner(args, cwd):
    return subprocess.run([RUNNER] + args, cwd=cwd, capture_output=True, text=True, timeout=300)


a, b = folder(), folder()
try:
    ra = runner(["--frames", "2", "--trace", "trace.txt", "velkorbios"], a)
    check(ra.returncode == 0, f"velkor-run status {ra.returncode}: {ra.stderr!r}")
    lines = open(os.path.join(a, "trace.txt")).read().splitlines()
    check(lines[:10] == [
        "frame 1",
        "00000400 e902  movi r1, 2                       r1=00000002",
        "00000402 a289  subi r1, r1, 1                   r1=00000001",
        "00000404 d4fe  bne 0x402",
        "00000402 a289  subi r1, r1, 1                   r1=00000000 sr=00000040",
        "00000404 d4fe  bne 0x402",
        "00000406 40c0  ext 0xc0                         sr=00000840 er=000000c0",
        "00000408 400a  ext 0xa                          er=0030000a",
        "0000040a 3803  ldhu r0, [0x30000a6]             sr=00000040 load 030000a6=0000",
        "0000040c defc  bra 0x406",
    ], "first lines: " + repr(lines[:10]))
    check(all(LINE.match(l) for l in lines), "every line is an instruction or an interrupt entry: "
          + next((l for l in lines if not LINE.match(l)), ""))
    # Frame 1: its line, five lines, then sixteen polls of four lines but the last branch.
    # Frame 2: its line, the branch, then sixteen polls.
    frame2 = lines.index("frame 2")
    check(frame2 == 1 + 5 + 16 * 4 - 1 and len(lines) == frame2 + 1 + 16 * 4, f"{len(lines)} lines")

    for frames, wanted in (("2-2", lines[frame2:]), ("2", lines[frame2:]), ("1-5", lines)):
        r = runner(["--frames", "2", "--trace", "part.txt", "--trace-frames", frames, "velkorbios"], a)
        check(r.returncode == 0, f"--trace-frames {frames}: status {r.returncode}: {r.stderr!r}")
        part = open(os.path.join(a, "part.txt")).read().splitlines()
        check(part == wanted, f"--trace-frames {frames}: {len(part)} lines: {part[:2]!r}")
    for bad in (["--trace", "x.txt", "--trace-frames", v] for v in ("0-2", "3-2", "2-", "-2", "a", "1-b")):
        r = runner(bad + ["velkorbios"], a)
        check(r.returncode == 2 and "--trace-frames" in r.stderr, f"{bad}: {r.returncode} {r.stderr!r}")
    r = runner(["--trace-frames", "1-2", "velkorbios"], a)
    check(r.returncode == 2 and "needs --trace" in r.stderr, f"without --trace: {r.returncode} {r.stderr!r}")

    # The standard output as the trace: a pipe, a file, and a file that is appended to, which
    # keeps what it held; the speed line comes after the trace, whole.
    piped = subprocess.run([RUNNER, "--frames", "2", "--trace", "/dev/stdout", "velkorbios"], cwd=a,
                           capture_output=True, text=True, timeout=300)
    out = piped.stdout.splitlines()
    check(piped.returncode == 0 and out[:-1] == lines and SPEED.match(out[-1]),
          f"a trace into a pipe: {piped.returncode}, {len(out)} lines, last {out[-1:]!r}")
    for mode, before in (("w", ""), ("a", "what the file held\n")):
        path = os.path.join(a, "stdout.txt")
        with open(path, "w") as f:
            f.write(before)
        with open(path, mode) as f:
            r = subprocess.run([RUNNER, "--frames", "2", "--trace", "/dev/stdout", "velkorbios"], cwd=a,
                               stdout=f, stderr=subprocess.PIPE, text=True, timeout=300)
        text = open(path).read()
        check(r.returncode == 0 and text.startswith(before), f"mode {mode}: {r.returncode} {text[:40]!r}")
        out = text[len(before):].splitlines()
        check(out[:-1] == lines and SPEED.match(out[-1]), f"mode {mode}: {len(out)} lines, last {out[-1:]!r}")

    rb = run(["--headless", "--unthrottled", "--frames", "2", "--trace", "trace.txt", "velkorbios"], b)
    check(rb.returncode == 0, f"velkor status {rb.returncode}: {rb.stderr!r}")
    check(open(os.path.join(b, "trace.txt")).read() == "\n".join(lines) + "\n", "velkor writes the same trace")

    os.makedirs(os.path.join(a, "folder"))
    rc = runner(["--frames", "1", "--trace", "folder", "velkorbios"], a)
    check(rc.returncode == 0, f"a trace that cannot be written leaves the run as it is: {rc.returncode}")
    check(error_lines(rc) == ["Unable to write the trace folder: Is a directory"], repr(rc.stderr))

    os.mkfifo(os.path.join(a, "fifo"))
    for program, prefix in ((RUNNER, []), (None, ["--headless", "--unthrottled"])):
        args = prefix + ["--frames", "1", "--trace", "fifo", "velkorbios"]
        r = runner(args, a) if program else run(args, a, timeout=60)
        check(r.returncode == 0 and error_lines(r) == ["Unable to write the trace fifo: a FIFO with no reader"],
              f"{args}: status {r.returncode}, {r.stderr!r}")

    # The reader takes the first lines and goes away; the run goes on and leaves in order.
    for stale in ("NVDATA/velkorbios.DAT", "STATES/velkorbios1.sta"):
        if os.path.exists(os.path.join(a, stale)):
            os.remove(os.path.join(a, stale))
    reader = os.open(os.path.join(a, "fifo"), os.O_RDONLY | os.O_NONBLOCK)
    proc = subprocess.Popen([RUNNER, "--frames", "3000", "--trace", "fifo", "--exit-save-slot", "1", "velkorbios"],
                            cwd=a, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    ready, _, _ = select.select([reader], [], [], 120)
    check(ready and os.read(reader, 4096).startswith(b"frame 1\n00000400 e902  movi r1, 2"), "no trace in the FIFO")
    os.close(reader)
    out, err = proc.communicate(timeout=300)
    check(proc.returncode == 1 and err.splitlines() == ["Unable to write the trace fifo: Broken pipe"],
          f"reader gone: status {proc.returncode}, {err!r}")
    check(out.startswith("velkor-run: 3000 frames in "), f"reader gone: the run did not go on: {out!r}")
    for written in ("NVDATA/velkorbios.DAT", "STATES/velkorbios1.sta"):
        check(os.path.isfile(os.path.join(a, written)), f"reader gone: no {written}")
finally:
    shutil.rmtree(a, True)
    shutil.rmtree(b, True)
