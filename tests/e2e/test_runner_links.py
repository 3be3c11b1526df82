"""velkor-run and the libretro core are linked with the emulation core alone: no Qt and no SDL
library among their dynamic dependencies. The core has minizip linked in, so that it runs in a
front end on a system without the library."""
import os
import subprocess

from common import build_dir, check

for built in ("velkor-run", os.path.join("libretro", "velkor_libretro.so")):
    path = os.path.join(build_dir(), built)
    check(os.path.isfile(path), f"{path} is built")
    r = subprocess.run(["ldd", path], capture_output=True, text=True)
    check(r.returncode == 0, f"ldd {path}: {r.stderr!r}")
    libraries = [line.split()[0] for line in r.stdout.splitlines() if line.strip()]
    check(any(name.startswith("libz.so") for name in libraries), f"ldd lists the libraries of {built}: {libraries}")
    check(any("libminizip" in name for name in libraries) == (built == "velkor-run"),
          f"{built} and libminizip: {libraries}")
    foreign = [name for name in libraries if "qt" in name.lower() or "sdl" in name.lower()]
    check(not foreign, f"{built} needs {foreign}")
print("runner links: ok")
