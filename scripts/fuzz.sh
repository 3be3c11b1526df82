#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (CMake targets on the core library, VELKOR_FUZZ=ON)
# with clang and the address and undefined-behaviour sanitizers in build-fuzz/, and runs them
# all at once, each for FUZZ_SECONDS (default 90), so that the stage takes about that long
# after the build. Fails on a crash, a leak, a sanitizer report or a broken invariant; skips
# when clang is not installed.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${FUZZ_SECONDS:-90}"
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ not found, fuzz targets skipped"
  exit 0
fi
out="$top/build-fuzz"
targets=(fuzz_state_file fuzz_rom_archive fuzz_input_mapping fuzz_settings fuzz_input_script
         fuzz_state_contents fuzz_guest_program fuzz_movie_file fuzz_turbo_file fuzz_symbols)
echo "fuzz: building ${targets[*]}"
mkdir -p "$out"
if ! { CC=clang CXX=clang++ cmake -S "$top" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKOR_FUZZ=ON \
         -DVELKOR_BENCH=OFF && cmake --build "$out" --target "${targets[@]}" velkor-as hw_inc -j "$(nproc)"; } \
       >"$out/build.log" 2>&1; then
  echo "fuzz: the build failed; $out/build.log:"
  tail -n 40 "$out/build.log"
  exit 1
fi

# Seeds: small valid inputs of the shapes each target reads.
seeds="$out/seeds"
rm -rf "$seeds"
for t in "${targets[@]}"; do mkdir -p "$seeds/$t"; done
python3 - "$seeds" <<'PY' || echo "fuzz: no seeds (python3 failed)"
import struct, sys, zipfile
seeds = sys.argv[1]
def write(path, entries):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            z.writestr(name, data)
def put(path, data):
    with open(path, "wb") as f:
        f.write(data)
write(seeds + "/fuzz_state_file/full.zip", [("RAM", bytes(range(256)) * 16), ("sysregs", b"r" * 16),
      ("BANK", b"\x03"), ("SE3208", b"c" * 56), ("SRAM", b"s" * 300), ("extra", b"x")])
write(seeds + "/fuzz_state_file/short.zip", [("se3208", b"ab"), ("Ram", b"q" * 5000)])
write(seeds + "/fuzz_rom_archive/roms.zip", [("a.bin", b"A" * 64), ("x", b"B" * 1024), ("c", b""),
      ("DIR/D.ROM", b"d")])
# A table of 40 entries and its 168-byte file: keys, joystick buttons and directions, analog codes.
codes = [0x0C8, 0x0D0, 0x0CB, 0x0CD, 0x02C, 0x102, 0x110, 0x7F201203, 0x1F10, 0xFFFFFFFF] * 4
put(seeds + "/fuzz_input_mapping/table40", bytes([40]) + struct.pack("<40I", *codes) + bytes([1, 0, 1, 0, 0, 0, 0, 1]))
put(seeds + "/fuzz_input_mapping/table3", bytes([3]) + struct.pack("<3I", 0x1E, 0x301, 0x12345) + bytes(8))
put(seeds + "/fuzz_settings/ini", b"; settings\r\n[Renderer]\r\nFullMode=2\r\nSound = 0\r\nFrameskip=-1\r\n\r\n"
    b"[RomDirs]\nDir1=/media/roms\nDir2=\"quoted\"\n[renderer]\nFrameskip=3\n")
put(seeds + "/fuzz_input_script/keys", b"# coin, start\n40 6 down\n44 6 up\n100 0x2c down\n160 0x2C UP\n")
# State contents in chunk order: SE3208 (56), BANK (1), TIMCNT (16), VIDEOREGS (512),
# SOUNDREGS (2048), SYSREGS (20480), then texture memory with a few records.
se3208 = struct.pack("<14I", *([0] * 8 + [0x02000000, 0x2000, 0x02100000, 0, 0, 0]))
video = bytearray(512)
struct.pack_into("<HH", video, 0x80, 4, 0)
sound = bytearray(2048)
struct.pack_into("<HBBII", sound, 8, 0x1000, 0, 0x21, 0x80000000, 0x80001000)
struct.pack_into("<H", sound, 0x404, 0x8000)
sysregs = bytearray(20480)
struct.pack_into("<II", sysregs, 0xC08, 0xFFFFFFFF, 0)
struct.pack_into("<II", sysregs, 0x1400, 0x0103, 100)
records = bytearray(64 * 4)
for i in range(3):
    struct.pack_into("<HHHHH", records, 64 * i, 0x591A, 0, 0, 1023, 511)
struct.pack_into("<H", records, 64 * 3, 0x0081)
put(seeds + "/fuzz_state_contents/registers", se3208 + b"\x02" + bytes(16) + bytes(video) + bytes(sound)
    + bytes(sysregs) + bytes(records))
# A movie from power-on (120 frames, two hashes) and one from a snapshot; a turbo file; symbols.
def movie(frames, start, state):
    header = b"VELKORMV" + struct.pack("<6Iq", 1, frames, 2, 6, 60, start, 1798207509) + b"velkorbios".ljust(24, b"\0")
    write(seeds + "/fuzz_movie_file/start%d.vkm" % start,
          [("MOVIE", header), ("ROMS", struct.pack("<3I", 0, 0x20000, 0xBEFF39A9)), ("SRAM" if start == 0 else "SNAPSHOT", state),
           ("FRAMES", bytes(range(6)) * frames), ("HASHES", struct.pack("<Q", 0x0123456789ABCDEF) * (frames // 60))])
movie(120, 0, b"VBOT" + bytes(65532))
movie(3, 1, b"VBSN" + bytes(60))
put(seeds + "/fuzz_turbo_file/turbo", b"# Turbo controls\nrate 12\n4 0x2c\n5 29 # Z\nrate 40\n99 1\n")
put(seeds + "/fuzz_symbols/sym", b"start 0x2000 label\nloop 0x2010 label\nBASE 0x1800000 constant\nK 7\n\nalso 0x2000 label\n")
put(seeds + "/fuzz_state_contents/processor", struct.pack("<14I", *range(1, 15)) + b"\x07" + b"\xff" * 16)
PY
# Guest programs that store to the device registers, assembled from fuzz/seeds/.
for source in "$top"/fuzz/seeds/guest_*.s; do
  "$out/tools/velkor-as" -I "$out/asm-include" "$source" -o "$seeds/fuzz_guest_program/$(basename "${source%.s}")" ||
    echo "fuzz: $source did not assemble"
done

status=0
pids=()
for t in "${targets[@]}"; do
  corpus="$out/corpus/$t"
  mkdir -p "$corpus" "$out/artifacts"
  echo "fuzz: running $t for ${seconds}s"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$out/fuzz/$t" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$out/artifacts/$t-" "$corpus" "$seeds/$t" >"$out/$t.log" 2>&1 &
  pids+=($!)
done
# A figure of libFuzzer's final statistics in target $t's log.
stat() { grep -m1 -o "stat::$1: *[0-9]*" "$out/$t.log" | grep -o '[0-9]*$' || echo '?'; }
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  if wait "${pids[$i]}"; then
    echo "fuzz: $t ran clean ($(stat number_of_executed_units) runs, $(stat average_exec_per_sec) a second)"
  else
    echo "fuzz: $t FAILED; log $out/$t.log:"
    tail -n 60 "$out/$t.log"
    status=1
  fi
done
exit "$status"
