"""velkor-as and velkor-dis read their command lines as velkor does: a value after '=' as well
as in the next argument, '--' ending the options; their messages and exit statuses stay theirs."""
import os
import subprocess
import tempfile

from common import build_dir, check

tools = os.path.join(build_dir(), "tools")


def tool(name, *args, cwd):
    return subprocess.run([os.path.join(tools, name), *args], cwd=cwd, capture_output=True, text=True,
                          timeout=60)


with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "a.s"), "w") as f:
        f.write("start: nop\n    bra start\n")

    images = []
    for form in (["--origin", "0x100", "--size", "8", "--pad", "0xff", "-o", "apart.bin"],
                 ["--origin=0x100", "--size=8", "--pad=0xff", "--output=joined.bin"]):
        r = tool("velkor-as", "a.s", *form, cwd=folder)
        check(r.returncode == 0, f"velkor-as {form}: {r.stderr}")
        with open(os.path.join(folder, form[-1].split("=")[-1]), "rb") as f:
            images.append(f.read())
    check(len(images[0]) == 8 and images[0] == images[1], f"the two forms assemble alike: {images}")

    listings = [tool("velkor-dis", *form, "apart.bin", cwd=folder)
                for form in (["--origin", "0x100", "--start", "0x102"], ["--origin=0x100", "--start=0x102"])]
    check(all(r.returncode == 0 for r in listings) and listings[0].stdout == listings[1].stdout
          and "bra 0x100" in listings[0].stdout, f"velkor-dis: {[r.stdout + r.stderr for r in listings]}")

    # The errors of each tool, as they always were.
    cases = [
        ("velkor-as", ["a.s", "-o", "x.bin", "--origin=zz"], 2, "velkor-as: bad value 'zz' for --origin"),
        ("velkor-as", ["a.s", "-o"], 2, "velkor-as: -o needs a value"),
        ("velkor-as", ["a.s", "-o", "x.bin", "--help=1"], 2, "velkor-as: unknown option '--help=1'"),
        ("velkor-as", ["--", "a.s", "-o", "x.bin"], 2, "velkor-as: only one source file may be given"),
        ("velkor-dis", ["--length=", "apart.bin"], 2, "velkor-dis: bad value '' for --length"),
        ("velkor-dis", ["apart.bin", "-"], 2, "velkor-dis: unknown option '-'"),
    ]
    for name, args, status, line in cases:
        r = tool(name, *args, cwd=folder)
        check(r.returncode == status and r.stderr.splitlines()[:1] == [line],
              f"{name} {args}: status {r.returncode}, {r.stderr!r}")
print("tools command line: ok")
