#!/usr/bin/env bash
# Builds the emulator and starts it in run/ (ROMS/, STATES/, NVDATA/, CFG/, Emulator.ini
# live there). Arguments go to the program, e.g. ./run.sh crysking. Without a romset it
# starts velkorbios: a real BIOS in ROMS/ or the Dir1..Dir9 folders if there is one, else the
# built-in demo, whose folder the program searches after those.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
"$top/scripts/deps.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
# Every program (velkor, velkor-run, the libretro core, velkor-as, velkor-dis), not the tests.
cmake --build "$top/build" --target programs
mkdir -p "$top/run"
cd "$top/run"
exec "$top/build/velkor" --rom-dir "$top/build/demo-roms" --default-romset velkorbios "$@"
