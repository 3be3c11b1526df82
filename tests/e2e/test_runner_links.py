"""velkor-run is linked with the emulation core alone: no Qt and no SDL library among its
dynamic dependencies."""
import os
import subprocess

from common import build_dir, check

runner = os.path.join(build_dir(), "velkor-run")
check(os.access(runner, os.X_OK), f"{runner} is built")
r = subprocess.run(["ldd", runner], capture_output=True, text=True)
check(r.returncode == 0, f"ldd {runner}: {r.stderr!r}")
libraries = [line.split()[0] for line in r.stdout.splitlines() if line.strip()]
check(any("libminizip" in name for name in libraries), f"ldd lists its libraries: {libraries}")
foreign = [name for name in libraries if "qt" in name.lower() or "sdl" in name.lower()]
check(not foreign, f"velkor-run needs {foreign}")
print("runner links: ok")
