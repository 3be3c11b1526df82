#!/usr/bin/env bash
# Builds the emulator and starts it in run/ (ROMS/, STATES/, NVDATA/, CFG/, Emulator.ini
# live there). Arguments go to the program, e.g. ./run.sh crysking. Without a romset it
# starts velkorbios: a real BIOS in ROMS/ if there is one, else the built-in demo.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
"$top/scripts/deps.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build" --target velkor
mkdir -p "$top/run"
cd "$top/run"

# The demo BIOS is built into build/demo-roms. List that folder as a ROM folder of run/ in
# the highest free DirN of [RomDirs], so ROMS and the user's own folders are searched first;
# the user's lines and keys are never changed.
python3 - "$top/build/demo-roms" <<'PY'
import os, re, sys
demo = os.path.realpath(sys.argv[1])
path = "Emulator.ini"
text = open(path, newline="").read() if os.path.exists(path) else ""
eol = "\r\n" if "\r\n" in text else "\n"
lines = text.splitlines(keepends=True)
section, taken, end = None, set(), None  # end: index after the last line of [RomDirs]
for i, line in enumerate(lines):
    s = line.strip()
    m = re.match(r"^\[(.*)\]$", s)
    if m:
        section = m.group(1).strip().lower()
        if section == "romdirs":
            end = i + 1
        continue
    if section != "romdirs":
        continue
    if s and not s.startswith(";"):
        end = i + 1
    k = re.match(r"^dir([1-9])\s*=(.*)$", s, re.IGNORECASE)
    if k:
        taken.add(int(k.group(1)))
        value = k.group(2).strip()
        if value and os.path.realpath(value) == demo:
            sys.exit(0)
free = [n for n in range(9, 0, -1) if n not in taken]
if not free:
    print("run.sh: Dir1..Dir9 of [RomDirs] are all in use; the demo BIOS is not listed", file=sys.stderr)
    sys.exit(0)
entry = "Dir%d=%s%s" % (free[0], os.path.relpath(demo), eol)
if end is None:
    if lines and not lines[-1].endswith(("\n", "\r")):
        lines[-1] += eol
    lines += ["[RomDirs]" + eol, entry]
else:
    if not lines[end - 1].endswith(("\n", "\r")):
        lines[end - 1] += eol
    lines.insert(end, entry)
with open(path, "w", newline="") as f:
    f.write("".join(lines))
PY

# No romset named (and not just --help or --version): the BIOS set.
named=0 info=0 value=0
for a in "$@"; do
  if [ "$value" = 1 ]; then value=0; continue; fi
  case "$a" in
    --frames|--load-slot|--exit-save-slot|--screenshot|--record-audio|--input) value=1 ;;
    --help|-h|--version) info=1 ;;
    -?*) ;;
    *) named=1 ;;
  esac
done
if [ "$named" = 0 ] && [ "$info" = 0 ]; then
  set -- "$@" velkorbios
fi
exec "$top/build/velkor" "$@"
