#!/usr/bin/env bash
# Builds everything and runs every test: once in the -O2 build, then once more with
# AddressSanitizer and UndefinedBehaviorSanitizer. Exits non-zero on any failure. With
# VELKOR_WERROR=1 (as CI runs it) a compiler warning fails the build.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
VELKOR_WITH_TESTS=1 VELKOR_WITH_CLANG=1 VELKOR_WITH_RETROARCH=1 "$top/scripts/deps.sh"
jobs="$(nproc)"
werror="-DVELKOR_WERROR=$([ "${VELKOR_WERROR:-0}" = 1 ] && echo ON || echo OFF)"

cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKOR_TESTS=ON -DVELKOR_BENCH=ON \
  "$werror" >/dev/null
cmake --build "$top/build" -j "$jobs"
(cd "$top/build" && ctest --output-on-failure -j "$jobs")

cmake -S "$top" -B "$top/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKOR_SANITIZE=ON \
  -DVELKOR_TESTS=ON -DVELKOR_BENCH=OFF "$werror" >/dev/null
cmake --build "$top/build-asan" -j "$jobs"
(cd "$top/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs")

if [ -x "$top/scripts/fuzz.sh" ]; then
  "$top/scripts/fuzz.sh"
fi
