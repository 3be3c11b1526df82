"""Helpers for the end-to-end tests: run the built program in a fresh folder."""
import os
import subprocess
import sys
import tempfile


def program():
    return os.path.abspath(sys.argv[1])


def build_dir():
    return os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else os.path.dirname(program())


def run(args, cwd, timeout=300, env_extra=None):
    env = dict(os.environ)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    env.setdefault("SDL_AUDIODRIVER", "dummy")
    env.setdefault("XDG_RUNTIME_DIR", tempfile.gettempdir())
    if env_extra:
        env.update(env_extra)
    return subprocess.run([program()] + args, cwd=cwd, capture_output=True, text=True,
                          timeout=timeout, env=env)


def check(condition, message):
    if not condition:
        print("FAIL:", message)
        sys.exit(1)


def error_lines(result):
    """Standard error without the platform's own notices."""
    return [l for l in result.stderr.splitlines() if l and not l.startswith("QStandardPaths")]
