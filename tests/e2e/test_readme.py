"""Each example of README.md marked as runnable (a line "<!-- runnable -->" before its indented
block) runs as written, from a fresh folder that has the build as build/: what a newcomer
types after ./run.sh or ./test.sh."""
import os
import re
import subprocess
import tempfile

from common import build_dir, check

README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")
text = open(README).read()
blocks = []
for match in re.finditer(r"^<!-- runnable -->\n+((?:    .*\n|\n)+)", text, re.M):
    lines = [line[4:] for line in match.group(1).rstrip("\n").split("\n")]
    blocks.append("\n".join(lines))
check(len(blocks) >= 2, f"README.md has {len(blocks)} runnable examples")

env = dict(os.environ, QT_QPA_PLATFORM="offscreen", SDL_AUDIODRIVER="dummy")
for block in blocks:
    with tempfile.TemporaryDirectory(prefix="velkor-readme-") as folder:
        os.symlink(build_dir(), os.path.join(folder, "build"))
        r = subprocess.run(["bash", "-euo", "pipefail", "-c", block], cwd=folder, env=env, capture_output=True,
                           text=True, timeout=300)
        check(r.returncode == 0, f"README example:\n{block}\nstatus {r.returncode}: {r.stdout[-2000:]}{r.stderr[-2000:]}")
print(f"readme: {len(blocks)} examples ok")
