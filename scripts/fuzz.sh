#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (CMake targets on the core library, VELKOR_FUZZ=ON)
# with clang and the address and undefined-behaviour sanitizers in build-fuzz/, and runs each
# for FUZZ_SECONDS (default 60). Fails on a crash, a leak or a sanitizer report; skips when
# clang is not installed.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${FUZZ_SECONDS:-60}"
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ not found, fuzz targets skipped"
  exit 0
fi
out="$top/build-fuzz"
targets=(fuzz_state_file fuzz_rom_archive)
echo "fuzz: building ${targets[*]}"
mkdir -p "$out"
if ! { CC=clang CXX=clang++ cmake -S "$top" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKOR_FUZZ=ON \
         -DVELKOR_BENCH=OFF && cmake --build "$out" --target "${targets[@]}" -j "$(nproc)"; } >"$out/build.log" 2>&1; then
  echo "fuzz: the build failed; $out/build.log:"
  tail -n 40 "$out/build.log"
  exit 1
fi

# Seeds: small valid archives of the shapes each target reads.
seeds="$out/seeds"
rm -rf "$seeds"
mkdir -p "$seeds/fuzz_state_file" "$seeds/fuzz_rom_archive"
python3 - "$seeds" <<'PY' || echo "fuzz: no seeds (python3 failed)"
import sys, zipfile
seeds = sys.argv[1]
def write(path, entries):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            z.writestr(name, data)
write(seeds + "/fuzz_state_file/full.zip", [("RAM", bytes(range(256)) * 16), ("sysregs", b"r" * 16),
      ("BANK", b"\x03"), ("SE3208", b"c" * 56), ("SRAM", b"s" * 300), ("extra", b"x")])
write(seeds + "/fuzz_state_file/short.zip", [("se3208", b"ab"), ("Ram", b"q" * 5000)])
write(seeds + "/fuzz_rom_archive/roms.zip", [("a.bin", b"A" * 64), ("x", b"B" * 1024), ("c", b""),
      ("DIR/D.ROM", b"d")])
PY

status=0
pids=()
for t in "${targets[@]}"; do
  corpus="$out/corpus/$t"
  mkdir -p "$corpus" "$out/artifacts"
  echo "fuzz: running $t for ${seconds}s"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$out/fuzz/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$out/artifacts/$t-" "$corpus" "$seeds/$t" >"$out/$t.log" 2>&1 &
  pids+=($!)
done
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  if wait "${pids[$i]}"; then
    echo "fuzz: $t ran clean ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$out/$t.log" | grep -o '[0-9]*$' || echo '?') runs)"
  else
    echo "fuzz: $t FAILED; log $out/$t.log:"
    tail -n 60 "$out/$t.log"
    status=1
  fi
done
exit "$status"
